// Whole runs on the fake platform and the scripted PLC: the order of a run,
// every early end before the PLC is reached, the trace file of a diagnostic
// run and the document in each style, all compared whole.
#include "run/sensor_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_platform.h"
#include "plc/fake_plc_client.h"
#include "util/lines.h"

namespace dravik {
namespace {

using Arguments = std::vector<std::string>;

constexpr char kTracePath[] = "/inst/Profiler.Trc";

// Each text followed by CR LF.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

// The complete document of an error found before the document opens.
std::string xmlError(const std::string& text) {
  return crlf({"<Prtg>", "", "<Error>1</Error>", "<Text>" + text + "</Text>",
               "", "</Prtg>"});
}

constexpr char kSettings[] =
    "IP-Addr....: 127.0.0.1\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "SPS-ConTyp.: OP\r\n"
    "Description: Press line 7\r\n"
    "* DB2: Recipe data\r\n";

// The document of a good run over data blocks 1, 2 and 30 with the summary
// `summary`, in each style.
std::string goodXml(const std::string& summary) {
  return crlf({"",
               "<Prtg>",
               "",
               "<Text>" + summary + "</Text>",
               "",
               "<Result><Channel>DB1:</Channel>",
               "<Unit>Custom</Unit>",
               "<CustomUnit>Bytes</CustomUnit>",
               "<Value>120</Value></Result>",
               "",
               "<Result><Channel>DB2: Recipe data</Channel>",
               "<Unit>Custom</Unit>",
               "<CustomUnit>Bytes</CustomUnit>",
               "<Value>64</Value></Result>",
               "",
               "<Result><Channel>DB30:</Channel>",
               "<Unit>Custom</Unit>",
               "<CustomUnit>Bytes</CustomUnit>",
               "<Value>4096</Value></Result>",
               "",
               "</Prtg>",
               ""});
}

const std::string kGoodStatistic =
    crlf({"# (SPS) Press line 7: List Sizes Blocks for DB,",
          "Message.DB1_: DB1: (Bytes)", "Statistic.DB1_: 120", "",
          "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
          "Statistic.DB2__Recipe_data: 64", "", "Message.DB30_: DB30: (Bytes)",
          "Statistic.DB30_: 4096", "", ""});

const std::string kGoodContext =
    crlf({"# (SPS) Press line 7: List Sizes Blocks for DB,",
          "ConText.DB1_ 120, <DB1: (Bytes)>",
          "ConText.DB2__Recipe_data 64, <DB2: Recipe data (Bytes)>",
          "ConText.DB30_ 4096, <DB30: (Bytes)>", ""});

// The PLC calls of a good run over data blocks 1, 2 and 30.
const std::vector<std::string> kGoodRunCalls = {
    "Cli_Create",
    "Cli_SetConnectionType 2",
    "Cli_ConnectTo 127.0.0.1 0 2",
    "Cli_GetConnected",
    "Cli_GetPduLength",
    "Cli_GetPduLength",
    "Cli_GetPlcDateTime",
    "Cli_ListBlocks",
    "Cli_ListBlocksOfType 65 3",
    "Cli_GetAgBlockInfo 65 1",
    "Cli_GetAgBlockInfo 65 2",
    "Cli_GetAgBlockInfo 65 30",
    "Cli_Disconnect",
    "Cli_Destroy",
};

// The fakes of one run and helpers to set them up. Tables of cases take a
// fresh one per case.
class SensorBench {
 public:
  SensorBench() {
    // One journal shows the order of platform and PLC events.
    platform.journal = &journal;
    client.journal = &journal;
    // A PLC holding data blocks 1, 2 and 30.
    client.blocksList.DBCount = 3;
    client.blockNumbers = {1, 2, 30};
    client.loadSizes = {{1, 120}, {2, 64}, {30, 4096}};
  }
  SensorBench(const SensorBench&) = delete;
  SensorBench& operator=(const SensorBench&) = delete;

  void addFile(const std::string& path, const std::string& contents) {
    platform.files[path] = contents;
  }

  // Makes the working directory an installation of the given style text.
  void install(const std::string& style) {
    addFile("/inst/Dravik.Style", style);
  }

  int run(const Arguments& arguments) {
    return runSensor(arguments, platform, client);
  }

  std::string traceFile() const {
    auto found = platform.written.find(kTracePath);
    return found == platform.written.end() ? std::string() : found->second;
  }

  FakePlatform platform;  // working directory "/inst", clock 12:34:56
  FakePlcClient client;
  std::vector<std::string> journal;
};

class SensorRunTest : public ::testing::Test, public SensorBench {};

struct StyleCase {
  std::string styleFile;
  std::string document;
};

TEST_F(SensorRunTest, GoodRunInEachStyle) {
  const StyleCase cases[] = {
      {"Xml\r\n", goodXml("(SPS) Press line 7: List Sizes Blocks for DB,")},
      {"Statistic\r\n", kGoodStatistic},
      {"Context\r\n", kGoodContext},
  };
  for (const StyleCase& c : cases) {
    SensorBench fresh;
    fresh.install(c.styleFile);
    fresh.addFile("/inst/Press7.prf", kSettings);
    EXPECT_EQ(fresh.run({"Press7.prf", "DB,"}), 0);
    EXPECT_EQ(fresh.platform.console, c.document) << c.styleFile;
    // Without the diagnostic profile there is no trace.
    EXPECT_EQ(fresh.journal, kGoodRunCalls) << c.styleFile;
    EXPECT_TRUE(fresh.platform.written.empty());
  }
}

TEST_F(SensorRunTest, TracedRunOverDataBlocks) {
  install("Xml\r\n");
  addFile("/inst/Profiler.Prf",
          std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
  EXPECT_EQ(run({"Profiler.Prf", "DB,"}), 0);

  EXPECT_EQ(
      traceFile(),
      crlf({"12:34:56 VEY Dravik Ver 3.2 / 18.01.22",
            "12:34:56 VEY Params: Press7.prf DB,",
            "12:34:56 VEY IP=127.0.0.1,SPS=S7-300",
            "12:34:56 SPS Starting Connection...",
            "12:34:56 SPS Connection-Type: OP",
            "12:34:56 SPS Unit Connection: OK",
            "12:34:56 SPS Connected: 127.0.0.1 Rack=0, Slot=2",
            "12:34:56 PDU Requested = 480", "12:34:56 PDU Negotiated = 240",
            "12:34:56 PDU Date/Time: 05.03.24 14:07",
            "12:34:56 SPS List Blocks in AG: OK",
            "12:34:56 SPS List Blocks of Type: OK",
            "12:34:56 SPS Block-Info DB 1: OK",
            "12:34:56 SPS Block-Info DB 2: OK",
            "12:34:56 SPS Block-Info DB 30: OK",
            "12:34:56 SPS Ending Connection..."}));
  // The trace changes nothing in the document.
  EXPECT_EQ(platform.console,
            goodXml("(SPS) Press line 7: List Sizes Blocks for DB,"));

  // The trace is created before the client and closed after its release.
  std::vector<std::string> expected = {"create /inst/Profiler.Trc"};
  expected.insert(expected.end(), kGoodRunCalls.begin(), kGoodRunCalls.end());
  expected.push_back("close /inst/Profiler.Trc");
  EXPECT_EQ(journal, expected);
  EXPECT_TRUE(platform.openFiles.empty());
}

struct TraceSwitchCase {
  Arguments arguments;
  bool traced;
  std::string paramsLine;  // trace line 2 without its time
};

TEST_F(SensorRunTest, DiagnosticProfileAnywhereInTheFirstFiveSwitchesTracing) {
  const TraceSwitchCase cases[] = {
      {{"Press7.prf", "DB,"}, false, ""},
      {{"profiler.prf", "DB,"}, false, ""},
      {{"Press7.prf", "DB,", "x", "y", "z", "Profiler.Prf"}, false, ""},
      {{"Press7.prf", "DB,", "Profiler.Prf"},
       true,
       "VEY Params: Press7.prf DB, Profiler.Prf"},
      {{"Profiler.Prf", "DB,NoChk", "#5"},
       true,
       "VEY Params: Press7.prf DB,NoChk"},
      {{"Profiler.Prf", "DB, (Press 7)"}, true, "VEY Params: Press7.prf DB,"},
      {{"(Par)", "DB,", "Profiler.Prf"}, true, "VEY Params: "},
  };
  for (const TraceSwitchCase& c : cases) {
    SensorBench fresh;
    fresh.install("Context\r\n");
    const std::string profile =
        std::string("SPS-Profile: Press7.prf\r\n") + kSettings;
    for (const char* name :
         {"Press7.prf", "profiler.prf", "Profiler.Prf", "(Par)"}) {
      fresh.addFile(std::string("/inst/") + name, profile);
    }
    EXPECT_EQ(fresh.run(c.arguments), 0);
    if (c.traced) {
      std::vector<std::string> lines = splitLines(fresh.traceFile());
      ASSERT_EQ(lines.size(), 16u) << c.paramsLine;
      EXPECT_EQ(lines[1], "12:34:56 " + c.paramsLine);
      EXPECT_EQ(lines.back(), "12:34:56 SPS Ending Connection...");
    } else {
      EXPECT_TRUE(fresh.platform.written.empty()) << c.arguments[0];
    }
  }
}

TEST_F(SensorRunTest, DiagnosticProfileWithoutProfileNameTracesTwoBlanks) {
  install("Xml\r\n");
  addFile("/inst/Profiler.Prf", kSettings);
  EXPECT_EQ(run({"Profiler.Prf", "DB,"}), 0);
  std::vector<std::string> lines = splitLines(traceFile());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "12:34:56 VEY Params:  DB,");
}

TEST_F(SensorRunTest, RunWithoutTracingLeavesAnOldTraceAlone) {
  install("Xml\r\n");
  addFile("/inst/Press7.prf", kSettings);
  platform.written[kTracePath] = "10:00:00 VEY Dravik Ver 3.2 / 18.01.22\r\n";
  EXPECT_EQ(run({"Press7.prf", "DB,NoChk"}), 0);
  EXPECT_EQ(traceFile(), "10:00:00 VEY Dravik Ver 3.2 / 18.01.22\r\n");
  EXPECT_EQ(journal, kGoodRunCalls);
  EXPECT_EQ(platform.console,
            goodXml("(SPS) Press line 7: Edit/Modify for DB,NoChk"));
}

// A run that ends before the PLC is reached: what it wrote and that it
// touched nothing else.
struct EarlyEndCase {
  std::string name;
  std::function<void(SensorBench&)> setUp;
  Arguments arguments;
  std::string console;
};

TEST_F(SensorRunTest, EarlyEndsWriteTheirDocumentAndNothingElse) {
  auto xmlInstallation = [](SensorBench& t) { t.install("Xml\r\n"); };
  const EarlyEndCase cases[] = {
      {"no installation, no root file",
       [](SensorBench&) {},
       {"Press7.prf", "DB,"},
       xmlError("Error 1002: File \"C:\\Prtg_Path.Txt\" not found")},
      {"root without a drive",
       [](SensorBench& t) { t.addFile("/Prtg_Path.Txt", "Tools\\\r\n"); },
       {"Press7.prf", "DB,"},
       xmlError("Error 1003: Invalid Path within Prtg_Path.Txt found")},
      {"no candidate",
       [](SensorBench& t) { t.addFile("/Prtg_Path.Txt", "D:\\Tools\\"); },
       {"Press7.prf", "DB,"},
       xmlError("Error 1004: Invalid Starting-Path -")},
      {"missing profile",
       xmlInstallation,
       {"Press7.prf", "DB,"},
       xmlError("Error 1006: Profile /inst/Press7.prf missing...")},
      {"no arguments",
       xmlInstallation,
       {},
       xmlError("Error 1006: Profile /inst/ missing...")},
      {"profile is a directory",
       [](SensorBench& t) {
         t.install("Xml\r\n");
         t.platform.directories.insert("/inst/Press7.prf");
       },
       {"Press7.prf", "DB,"},
       xmlError("Error 1006: Profile /inst/Press7.prf missing...")},
      {"blanks in the profile's name",
       [](SensorBench& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", kSettings);
       },
       {" Press7.prf", "DB,"},
       xmlError("Error 1006: Profile /inst/ Press7.prf missing...")},
      {"missing profile in Statistic",
       [](SensorBench& t) { t.install("Statistic\r\n"); },
       {"Press7.prf", "DB,"},
       "Error 1006: Profile /inst/Press7.prf missing...\r\n"},
      {"empty profile",
       [](SensorBench& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", "");
       },
       {"Press7.prf", "DB,"},
       xmlError("Error 1007: Profile Parameters invalid...")},
      {"empty diagnostic profile in Context",
       [](SensorBench& t) {
         t.install("Context\r\n");
         t.addFile("/inst/Profiler.Prf", "");
       },
       {"Profiler.Prf", "DB,"},
       "Error 1007: Profile Parameters invalid...\r\n"},
      {"rack with a trailing blank",
       [](SensorBench& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf",
                   "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0 \r\n"
                   "SPS-Slot...: 2\r\n");
       },
       {"Press7.prf", "DB,"},
       xmlError("Error 1007: Profile Parameters invalid...")},
  };
  for (const EarlyEndCase& c : cases) {
    SensorBench fresh;
    c.setUp(fresh);
    EXPECT_EQ(fresh.run(c.arguments), 0) << c.name;
    EXPECT_EQ(fresh.platform.console, c.console) << c.name;
    // No client, no trace, no wait.
    EXPECT_TRUE(fresh.journal.empty()) << c.name;
    EXPECT_TRUE(fresh.platform.written.empty()) << c.name;
  }
}

TEST_F(SensorRunTest, TraceFileThatCannotBeCreatedEndsTheRunQuietly) {
  for (const char* style : {"Xml\r\n", "Statistic\r\n"}) {
    SensorBench fresh;
    fresh.install(style);
    fresh.addFile("/inst/Profiler.Prf",
                  std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
    fresh.platform.directories.insert(kTracePath);
    EXPECT_EQ(fresh.run({"Profiler.Prf", "DB,"}), 0);
    EXPECT_EQ(fresh.platform.console, "* Trace-File failed...\r\n");
    EXPECT_EQ(fresh.journal, (std::vector<std::string>{
                                 "create /inst/Profiler.Trc", "sleep 1000"}));
  }
}

TEST_F(SensorRunTest, InstallationBelowTheMonitorRoot) {
  const std::string directory = "/Tools/Custom Sensors/ExeXml";
  platform.workingDirectory = "/tmp/elsewhere";
  addFile("/Prtg_Path.Txt", "C:\\\r\nD:\\Tools\r\n");
  addFile(directory + "/Dravik.Style", "");
  addFile(directory + "/Profiler.Prf",
          std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
  EXPECT_EQ(run({"Profiler.Prf", "DB,"}), 0);
  EXPECT_EQ(platform.console,
            goodXml("(SPS) Press line 7: List Sizes Blocks for DB,"));
  EXPECT_EQ(platform.written.count(directory + "/Profiler.Trc"), 1u);
  EXPECT_EQ(journal.front(), "create " + directory + "/Profiler.Trc");

  // The profile's path in Error 1006 is the candidate's.
  SensorBench missing;
  missing.platform.workingDirectory = "/tmp/elsewhere";
  missing.addFile("/Prtg_Path.Txt", "D:\\Tools");
  missing.addFile(directory + "/Dravik.Style", "Xml");
  EXPECT_EQ(missing.run({"Press7.prf", "DB,"}), 0);
  EXPECT_EQ(
      missing.platform.console,
      xmlError("Error 1006: Profile " + directory + "/Press7.prf missing..."));
}

TEST_F(SensorRunTest, ConnectionFailureStillClosesTheDocument) {
  install("Xml\r\n");
  addFile("/inst/Press7.prf", kSettings);
  client.script("Cli_ConnectTo", {111, 111});
  client.errorTexts[111] = " TCP : Connection refused";
  EXPECT_EQ(run({"Press7.prf", "DB,"}), 0);
  EXPECT_EQ(platform.console,
            crlf({"", "<Prtg>", "<Error>1</Error>",
                  "<Text>Unit Connection: SPS TCP : Connection refused</Text>",
                  "", "", "</Prtg>", ""}));
  // Nothing is surveyed; the client is still released.
  for (const std::string& call : journal) {
    EXPECT_NE(call, "Cli_ListBlocks");
  }
  EXPECT_EQ(journal.back(), "Cli_Destroy");
}

TEST_F(SensorRunTest, ClockFailureEndsTheRunInsideTheConnection) {
  install("Statistic\r\n");
  addFile("/inst/Profiler.Prf",
          std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
  client.clockRaises = true;
  EXPECT_EQ(run({"Profiler.Prf", "DB,"}), 0);
  EXPECT_EQ(platform.console,
            "# Error: Error 1008: SPS Date/Time failed...\r\n");
  std::vector<std::string> lines = splitLines(traceFile());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], "12:34:56 SPS Error 1008: SPS Date/Time failed...");
  EXPECT_EQ(lines[10], "12:34:56 SPS Ending Connection...");
  EXPECT_EQ(journal.back(), "close /inst/Profiler.Trc");
}

TEST_F(SensorRunTest, LogoRunReadsNoClock) {
  install("Context\r\n");
  addFile("/inst/Press7.prf",
          "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 0\r\n"
          "SPS-Type...: LOGO!\r\nSPS-Local..: 01.00\r\n"
          "SPS-Remote.: 02.00\r\nDescription: Logo\r\n");
  EXPECT_EQ(run({"Press7.prf", "DB,"}), 0);
  EXPECT_EQ(platform.console,
            crlf({"# (SPS) Logo: List Sizes Blocks for DB,",
                  "ConText.DB1_ 120, <DB1: (Bytes)>",
                  "ConText.DB2_ 64, <DB2: (Bytes)>",
                  "ConText.DB30_ 4096, <DB30: (Bytes)>", ""}));
  for (const std::string& call : journal) {
    EXPECT_NE(call, "Cli_GetPlcDateTime");
  }
}

}  // namespace
}  // namespace dravik
