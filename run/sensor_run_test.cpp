// Whole runs on the fake platform and the scripted PLC: the order of a run,
// every early end before the PLC is reached, the routes to the PLC and the
// ends around the connection, the trace file of a diagnostic run and the
// document in each style, all compared whole.
#include "run/sensor_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "testing/documents.h"
#include "testing/run_rig.h"

namespace dravik {
namespace {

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
  return goodRunDocument(
      summary,
      {{"DB1:", "120"}, {"DB2: Recipe data", "64"}, {"DB30:", "4096"}});
}

const std::string kGoodStatistic =
    lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
           "Message.DB1_: DB1: (Bytes)", "Statistic.DB1_: 120", "",
           "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
           "Statistic.DB2__Recipe_data: 64", "", "Message.DB30_: DB30: (Bytes)",
           "Statistic.DB30_: 4096", "", ""});

const std::string kGoodContext =
    lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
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

// The trace of a good diagnostic run over data blocks 1, 2 and 30 whose
// second line, without its time, is `paramsLine`.
std::string goodTrace(const std::string& paramsLine) {
  return lines(
      {"12:34:56 VEY Dravik Ver 3.2 / 18.01.22", "12:34:56 " + paramsLine,
       "12:34:56 VEY IP=127.0.0.1,SPS=S7-300",
       "12:34:56 SPS Starting Connection...",
       "12:34:56 SPS Connection-Type: OP", "12:34:56 SPS Unit Connection: OK",
       "12:34:56 SPS Connected: 127.0.0.1 Rack=0, Slot=2",
       "12:34:56 PDU Requested = 480", "12:34:56 PDU Negotiated = 240",
       "12:34:56 PDU Date/Time: 05.03.24 14:07",
       "12:34:56 SPS List Blocks in AG: OK",
       "12:34:56 SPS List Blocks of Type: OK",
       "12:34:56 SPS Block-Info DB 1: OK", "12:34:56 SPS Block-Info DB 2: OK",
       "12:34:56 SPS Block-Info DB 30: OK",
       "12:34:56 SPS Ending Connection..."});
}

// A run on the fakes whose PLC holds data blocks 1, 2 and 30. Tables of
// cases take a fresh one per case.
class ThreeBlockRig : public RunRig {
 public:
  ThreeBlockRig() {
    shareJournal();
    client.blocksList.DBCount = 3;
    client.blockNumbers = {1, 2, 30};
    client.loadSizes = {{1, 120}, {2, 64}, {30, 4096}};
  }
};

class SensorRunTest : public ::testing::Test, public ThreeBlockRig {};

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
    ThreeBlockRig fresh;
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

  EXPECT_EQ(traceFile(), goodTrace("VEY Params: Press7.prf DB,"));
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
    ThreeBlockRig fresh;
    fresh.install("Context\r\n");
    const std::string profile =
        std::string("SPS-Profile: Press7.prf\r\n") + kSettings;
    for (const char* name :
         {"Press7.prf", "profiler.prf", "Profiler.Prf", "(Par)"}) {
      fresh.addFile(std::string("/inst/") + name, profile);
    }
    EXPECT_EQ(fresh.run(c.arguments), 0);
    if (c.traced) {
      EXPECT_EQ(fresh.traceFile(), goodTrace(c.paramsLine));
    } else {
      EXPECT_TRUE(fresh.platform.written.empty()) << c.arguments[0];
    }
  }
}

TEST_F(SensorRunTest, DiagnosticProfileWithoutProfileNameTracesTwoBlanks) {
  install("Xml\r\n");
  addFile("/inst/Profiler.Prf", kSettings);
  EXPECT_EQ(run({"Profiler.Prf", "DB,"}), 0);
  EXPECT_EQ(traceFile(), goodTrace("VEY Params:  DB,"));
}

TEST_F(SensorRunTest, RunWithoutTracingLeavesAnOldTraceAlone) {
  install("Xml\r\n");
  addFile("/inst/Press7.prf", kSettings);
  platform.written[kRigTracePath] =
      "10:00:00 VEY Dravik Ver 3.2 / 18.01.22\r\n";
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
  std::function<void(ThreeBlockRig&)> setUp;
  Arguments arguments;
  std::string console;
};

// Each case's run ends with its document and exit status 0, and makes no
// client, no trace and no wait.
void expectEarlyEnds(const std::vector<EarlyEndCase>& cases) {
  for (const EarlyEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeBlockRig fresh;
    c.setUp(fresh);
    EXPECT_EQ(fresh.run(c.arguments), 0);
    EXPECT_EQ(fresh.platform.console, c.console);
    EXPECT_TRUE(fresh.journal.empty());
    EXPECT_TRUE(fresh.platform.written.empty());
  }
}

// An installation of `style` with "Press7.prf" and the diagnostic profile
// standing for it.
std::function<void(ThreeBlockRig&)> installed(std::string style) {
  return [style](ThreeBlockRig& t) {
    t.install(style);
    t.addFile("/inst/Press7.prf", kSettings);
    t.addFile("/inst/Profiler.Prf",
              std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
  };
}

TEST_F(SensorRunTest, EarlyEndsWriteTheirDocumentAndNothingElse) {
  auto xmlInstallation = [](ThreeBlockRig& t) { t.install("Xml\r\n"); };
  const std::vector<EarlyEndCase> cases = {
      {"no installation, no root file",
       [](ThreeBlockRig&) {},
       {"Press7.prf", "DB,"},
       noRootFileDocument()},
      {"root without a drive",
       [](ThreeBlockRig& t) { t.addFile("/Prtg_Path.Txt", "Tools\\\r\n"); },
       {"Press7.prf", "DB,"},
       invalidRootDocument()},
      {"no candidate",
       [](ThreeBlockRig& t) { t.addFile("/Prtg_Path.Txt", "D:\\Tools\\"); },
       {"Press7.prf", "DB,"},
       noInstallationDocument()},
      {"missing profile",
       xmlInstallation,
       {"Press7.prf", "DB,"},
       earlyErrorDocument("Error 1006: Profile /inst/Press7.prf missing...")},
      {"no arguments",
       xmlInstallation,
       {},
       earlyErrorDocument("Error 1006: Profile /inst/ missing...")},
      {"profile is a directory",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.platform.directories.insert("/inst/Press7.prf");
       },
       {"Press7.prf", "DB,"},
       earlyErrorDocument("Error 1006: Profile /inst/Press7.prf missing...")},
      {"blanks in the profile's name",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", kSettings);
       },
       {" Press7.prf", "DB,"},
       earlyErrorDocument("Error 1006: Profile /inst/ Press7.prf missing...")},
      {"missing profile in Statistic",
       [](ThreeBlockRig& t) { t.install("Statistic\r\n"); },
       {"Press7.prf", "DB,"},
       "Error 1006: Profile /inst/Press7.prf missing...\r\n"},
      {"empty profile",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", "");
       },
       {"Press7.prf", "DB,"},
       earlyErrorDocument("Error 1007: Profile Parameters invalid...")},
      {"empty diagnostic profile in Context",
       [](ThreeBlockRig& t) {
         t.install("Context\r\n");
         t.addFile("/inst/Profiler.Prf", "");
       },
       {"Profiler.Prf", "DB,"},
       "Error 1007: Profile Parameters invalid...\r\n"},
      {"rack with a trailing blank",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf",
                   "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0 \r\n"
                   "SPS-Slot...: 2\r\n");
       },
       {"Press7.prf", "DB,"},
       earlyErrorDocument("Error 1007: Profile Parameters invalid...")},
  };
  expectEarlyEnds(cases);
}

// Alone, --help and --version (and -h, -V) are answered with the usage or
// the version, status 0, before anything is looked for; with anything
// more, or written otherwise, the arguments are the monitor's as ever.
TEST_F(SensorRunTest, HelpAndVersionAloneAreAnswered) {
  const std::string usage = sensorUsage();
  const struct {
    Arguments arguments;
    bool installed;
    std::string console;
  } cases[] = {
      {{"--help"}, false, usage},
      {{"-h"}, true, usage},
      {{"--version"}, false, "dravik 3.2\r\n"},
      {{"-V"}, true, "dravik 3.2\r\n"},
      // As before.
      {{"--help", "DB,"}, false, noRootFileDocument()},
      {{"--help", "DB,"}, true, missingProfileDocument("/inst/--help")},
      {{"-V", ""}, true, missingProfileDocument("/inst/-V")},
      {{"--version", "DB,", "Watch"},
       true,
       missingProfileDocument("/inst/--version")},
      {{"--HELP"}, true, missingProfileDocument("/inst/--HELP")},
      {{" -h"}, true, missingProfileDocument("/inst/ -h")},
      {{"-v"}, false, noRootFileDocument()},
      {{"--help=x"}, true, missingProfileDocument("/inst/--help=x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " and " +
                 std::to_string(c.arguments.size() - 1) + " more");
    ThreeBlockRig fresh;
    if (c.installed) fresh.install("Xml\r\n");
    EXPECT_EQ(fresh.run(c.arguments), 0);
    EXPECT_EQ(fresh.platform.console, c.console);
    EXPECT_TRUE(fresh.journal.empty());
  }
}

// An invalid block selection ends the run with Error 1009 once the profile
// has been read, before the trace starts; the errors of the installation
// and the profile come first.
TEST_F(SensorRunTest, InvalidBlockSelectionEndsTheRunAfterTheProfile) {
  const std::string invalid =
      earlyErrorDocument("Error 1009: Block selection invalid...");
  const std::vector<EarlyEndCase> cases = {
      {"empty list",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Blocks="},
       invalid},
      {"malformed list",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Blocks=1-49,"},
       invalid},
      {"number above 65535",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Blocks=65536"},
       invalid},
      {"backwards range",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Blocks=99-50"},
       invalid},
      {"second selecting argument",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Blocks=1-49", "Blocks=50-99"},
       invalid},
      {"in the block type",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,Blocks=1-49"},
       invalid},
      {"inside a later argument",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "#5 Blocks=1-49"},
       invalid},
      {"traced: no trace file",
       installed("Xml\r\n"),
       {"Profiler.Prf", "DB,", "Blocks=x"},
       invalid},
      {"in Statistic",
       installed("Statistic\r\n"),
       {"Press7.prf", "DB,", "Blocks="},
       "Error 1009: Block selection invalid...\r\n"},
      {"in Context, traced",
       installed("Context\r\n"),
       {"Profiler.Prf", "DB,", "", "", "Blocks=,"},
       "Error 1009: Block selection invalid...\r\n"},
      // What comes before it wins.
      {"no installation first",
       [](ThreeBlockRig&) {},
       {"Press7.prf", "DB,", "Blocks="},
       noRootFileDocument()},
      {"missing profile first",
       [](ThreeBlockRig& t) { t.install("Xml\r\n"); },
       {"Press7.prf", "DB,", "Blocks="},
       earlyErrorDocument("Error 1006: Profile /inst/Press7.prf missing...")},
      {"invalid profile first",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", "SPS-Rack...: 0\r\n");
       },
       {"Press7.prf", "DB,", "Blocks=1", "Blocks=2"},
       earlyErrorDocument("Error 1007: Profile Parameters invalid...")},
  };
  expectEarlyEnds(cases);
}

// An invalid watch argument ends the run with Error 1012 where Error 1009
// would: once the profile has been read, before the trace starts; the
// errors of the installation, the profile and the selection come first.
TEST_F(SensorRunTest, InvalidWatchArgumentEndsTheRunAfterTheSelection) {
  const std::string invalid =
      earlyErrorDocument("Error 1012: Watch argument invalid...");
  const std::vector<EarlyEndCase> cases = {
      {"no minutes",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Watch="},
       invalid},
      {"a letter",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Watch=x"},
       invalid},
      {"beyond a week",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "watch=10081"},
       invalid},
      {"two watch arguments",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Watch", "WATCH"},
       invalid},
      {"traced: no trace file",
       installed("Xml\r\n"),
       {"Profiler.Prf", "DB,", "Watch=-5"},
       invalid},
      {"in Statistic",
       installed("Statistic\r\n"),
       {"Press7.prf", "DB,", "Watch="},
       "Error 1012: Watch argument invalid...\r\n"},
      {"in Context, traced",
       installed("Context\r\n"),
       {"Profiler.Prf", "DB,", "", "Watch=1", "watch=2"},
       "Error 1012: Watch argument invalid...\r\n"},
      // What comes before it wins.
      {"no installation first",
       [](ThreeBlockRig&) {},
       {"Press7.prf", "DB,", "Watch="},
       noRootFileDocument()},
      {"missing profile first",
       [](ThreeBlockRig& t) { t.install("Xml\r\n"); },
       {"Press7.prf", "DB,", "Watch="},
       earlyErrorDocument("Error 1006: Profile /inst/Press7.prf missing...")},
      {"invalid profile first",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", "SPS-Rack...: 0\r\n");
       },
       {"Press7.prf", "DB,", "Watch", "Watch"},
       earlyErrorDocument("Error 1007: Profile Parameters invalid...")},
      {"invalid selection first",
       installed("Xml\r\n"),
       {"Press7.prf", "DB,", "Watch=x", "Blocks="},
       earlyErrorDocument("Error 1009: Block selection invalid...")},
  };
  expectEarlyEnds(cases);
}

// A valid selection changes only which channels are written.
TEST_F(SensorRunTest, ValidBlockSelectionInEachStyle) {
  const StyleCase cases[] = {
      {"Xml\r\n",
       goodRunDocument("(SPS) Press line 7: List Sizes Blocks for DB,",
                       {{"DB2: Recipe data", "64"}, {"DB30:", "4096"}})},
      {"Statistic\r\n",
       lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
              "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
              "Statistic.DB2__Recipe_data: 64", "",
              "Message.DB30_: DB30: (Bytes)", "Statistic.DB30_: 4096", "",
              ""})},
      {"Context\r\n",
       lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
              "ConText.DB2__Recipe_data 64, <DB2: Recipe data (Bytes)>",
              "ConText.DB30_ 4096, <DB30: (Bytes)>", ""})},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.styleFile);
    ThreeBlockRig fresh;
    fresh.install(c.styleFile);
    fresh.addFile("/inst/Press7.prf", kSettings);
    EXPECT_EQ(fresh.run({"Press7.prf", "DB,", "Blocks=2-65535"}), 0);
    EXPECT_EQ(fresh.platform.console, c.document);
    Lines calls = kGoodRunCalls;
    std::erase(calls, "Cli_GetAgBlockInfo 65 1");
    EXPECT_EQ(fresh.journal, calls);
    EXPECT_TRUE(fresh.platform.written.empty());
  }
}

TEST_F(SensorRunTest, TraceFileThatCannotBeCreatedEndsTheRunQuietly) {
  for (const char* style : {"Xml\r\n", "Statistic\r\n"}) {
    ThreeBlockRig fresh;
    fresh.install(style);
    fresh.addFile("/inst/Profiler.Prf",
                  std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
    fresh.platform.directories.insert(kRigTracePath);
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
  EXPECT_EQ(platform.written[directory + "/Profiler.Trc"],
            goodTrace("VEY Params: Press7.prf DB,"));
  std::vector<std::string> expected = {"create " + directory + "/Profiler.Trc"};
  expected.insert(expected.end(), kGoodRunCalls.begin(), kGoodRunCalls.end());
  expected.push_back("close " + directory + "/Profiler.Trc");
  EXPECT_EQ(journal, expected);

  // The profile's path in Error 1006 is the candidate's.
  ThreeBlockRig missing;
  missing.platform.workingDirectory = "/tmp/elsewhere";
  missing.addFile("/Prtg_Path.Txt", "D:\\Tools");
  missing.addFile(directory + "/Dravik.Style", "Xml");
  EXPECT_EQ(missing.run({"Press7.prf", "DB,"}), 0);
  EXPECT_EQ(missing.platform.console,
            earlyErrorDocument("Error 1006: Profile " + directory +
                               "/Press7.prf missing..."));
}

// The settings of "Plant.prf": address, rack and slot alone.
constexpr char kPlantSettings[] =
    "IP-Addr....: 127.0.0.1\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n";

// The diagnostic profile naming "Plant.prf", with `extra` after the
// description.
std::string plantDiagnosticProfile(const std::string& extra) {
  return std::string("SPS-Profile: Plant.prf\r\n") + kPlantSettings +
         "Description: Press line 7\r\n" + extra;
}

void holdNoBlocks(ThreeBlockRig& t) {
  t.client.blocksList = {};
  t.client.blockNumbers.clear();
  t.client.loadSizes.clear();
}

// A whole run that reaches the PLC, for what the run decides around the
// connection: the route, the remote port, the retry, and the ends after a
// refused connection or a clock that cannot be read.
struct ConnectionRunCase {
  const char* label;
  std::function<void(ThreeBlockRig&)> setUp;
  Arguments arguments;
  std::string console;
  std::string trace;  // empty: no trace file is written
  Lines events;       // the journal without the lines written
  Lines closing;      // the journal's end, lines written included, where the
                      // order of the closing steps is the point
};

TEST_F(SensorRunTest, RunsAroundTheConnection) {
  // By rack and slot as a PG, up to the clock.
  const Lines rackConnection = {
      "Cli_SetConnectionType 1", "Cli_ConnectTo 127.0.0.1 0 2",
      "Cli_GetConnected",        "Cli_GetPduLength",
      "Cli_GetPduLength",        "Cli_GetPlcDateTime",
  };
  const Lines rackRoute = concat(
      {rackConnection, {"Cli_ListBlocks", "Cli_Disconnect", "Cli_Destroy"}});
  // No connection type, no wait, no clock.
  const Lines logoRoute = {
      "Cli_SetConnectionParams 127.0.0.1 0100 0200",
      "Cli_Connect",
      "Cli_GetPduLength",
      "Cli_GetPduLength",
      "Cli_ListBlocks",
      "Cli_Disconnect",
      "Cli_Destroy",
  };
  const std::string logoSettings =
      "SPS-Type...: LOGO!\r\nSPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n";
  // A run on "Plant.prf" with `extra` added, in Xml, on a PLC that holds no
  // block.
  auto plant = [](std::string extra) {
    return [extra](ThreeBlockRig& t) {
      t.install("Xml\r\n");
      t.addFile("/inst/Plant.prf", kPlantSettings + extra);
      holdNoBlocks(t);
    };
  };
  const std::string clockFailureXml = lines(
      {"", "<Prtg>", "<Error>1</Error>",
       "<Text>Error 1008: SPS Date/Time failed...</Text>", "", "</Prtg>"});
  const std::string clockFailureLine =
      "# Error: Error 1008: SPS Date/Time failed...\r\n";
  const Lines clockFailureCalls = concat(
      {{"Cli_Create"}, rackConnection, {"Cli_Disconnect", "Cli_Destroy"}});
  auto clockRaisesInStyle = [](std::string style) {
    return [style](ThreeBlockRig& t) {
      t.install(style);
      t.addFile("/inst/Plant.prf", kPlantSettings);
      t.client.clockRaises = true;
    };
  };

  const ConnectionRunCase cases[] = {
      {"refused twice: no survey, the document still closed, the client "
       "released",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Press7.prf", kSettings);
         t.client.script("Cli_ConnectTo", {111, 111});
         t.client.errorTexts[111] = " TCP : Connection refused";
       },
       {"Press7.prf", "DB,"},
       failedRunDocument("Unit Connection", "TCP : Connection refused"),
       "",
       {"Cli_Create", "Cli_SetConnectionType 2", "Cli_ConnectTo 127.0.0.1 0 2",
        "Cli_GetConnected", "sleep 2000", "window messages",
        "Cli_ConnectTo 127.0.0.1 0 2", "Cli_ErrorText 111", "Cli_Destroy"},
       {}},
      {"refused twice, traced: the retry and the failure in the trace",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Profiler.Prf",
                   plantDiagnosticProfile("SPS-Type...: S7-300\r\n"));
         t.client.script("Cli_ConnectTo", {0x0001006F, 0x0001006F});
         t.client.errorTexts[0x0001006F] = "ISO : Connection refused";
       },
       {"Profiler.Prf", "DB,"},
       failedRunDocument("Unit Connection", "ISO : Connection refused"),
       lines({"12:34:56 VEY Dravik Ver 3.2 / 18.01.22",
              "12:34:56 VEY Params: Plant.prf DB,",
              "12:34:56 VEY IP=127.0.0.1,SPS=S7-300",
              "12:34:56 SPS Starting Connection...",
              "12:34:56 SPS Connection-Type: PG",
              "12:34:56 SPS Connection failed - Retry",
              "12:34:56 SPS Unit Connection --> SPS ISO : Connection refused",
              "12:34:56 SPS Ending Connection..."}),
       {"create /inst/Profiler.Trc", "Cli_Create", "Cli_SetConnectionType 1",
        "Cli_ConnectTo 127.0.0.1 0 2", "Cli_GetConnected", "sleep 2000",
        "window messages", "Cli_ConnectTo 127.0.0.1 0 2", "Cli_ErrorText 65647",
        "Cli_Destroy", "close /inst/Profiler.Trc"},
       {}},
      {"clock raises, traced: the run ends in its closing order",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Profiler.Prf",
                   plantDiagnosticProfile("SPS-Type...: S7-300\r\n"));
         t.client.clockRaises = true;
       },
       {"Profiler.Prf", "DB,"},
       clockFailureXml,
       lines({"12:34:56 VEY Dravik Ver 3.2 / 18.01.22",
              "12:34:56 VEY Params: Plant.prf DB,",
              "12:34:56 VEY IP=127.0.0.1,SPS=S7-300",
              "12:34:56 SPS Starting Connection...",
              "12:34:56 SPS Connection-Type: PG",
              "12:34:56 SPS Unit Connection: OK",
              "12:34:56 SPS Connected: 127.0.0.1 Rack=0, Slot=2",
              "12:34:56 PDU Requested = 480", "12:34:56 PDU Negotiated = 240",
              "12:34:56 SPS Error 1008: SPS Date/Time failed...",
              "12:34:56 SPS Ending Connection..."}),
       concat({{"create /inst/Profiler.Trc"},
               clockFailureCalls,
               {"close /inst/Profiler.Trc"}}),
       {"Cli_GetPlcDateTime", "trace SPS Error 1008: SPS Date/Time failed...",
        "doc <Error>1</Error>",
        "doc <Text>Error 1008: SPS Date/Time failed...</Text>", "doc ",
        "doc </Prtg>", "Cli_Disconnect", "trace SPS Ending Connection...",
        "Cli_Destroy", "close /inst/Profiler.Trc"}},
      {"clock raises, traced, in Statistic",
       [](ThreeBlockRig& t) {
         t.install("Statistic\r\n");
         t.addFile("/inst/Profiler.Prf",
                   std::string("SPS-Profile: Press7.prf\r\n") + kSettings);
         t.client.clockRaises = true;
       },
       {"Profiler.Prf", "DB,"},
       clockFailureLine,
       lines({"12:34:56 VEY Dravik Ver 3.2 / 18.01.22",
              "12:34:56 VEY Params: Press7.prf DB,",
              "12:34:56 VEY IP=127.0.0.1,SPS=S7-300",
              "12:34:56 SPS Starting Connection...",
              "12:34:56 SPS Connection-Type: OP",
              "12:34:56 SPS Unit Connection: OK",
              "12:34:56 SPS Connected: 127.0.0.1 Rack=0, Slot=2",
              "12:34:56 PDU Requested = 480", "12:34:56 PDU Negotiated = 240",
              "12:34:56 SPS Error 1008: SPS Date/Time failed...",
              "12:34:56 SPS Ending Connection..."}),
       {"create /inst/Profiler.Trc", "Cli_Create", "Cli_SetConnectionType 2",
        "Cli_ConnectTo 127.0.0.1 0 2", "Cli_GetConnected", "Cli_GetPduLength",
        "Cli_GetPduLength", "Cli_GetPlcDateTime", "Cli_Disconnect",
        "Cli_Destroy", "close /inst/Profiler.Trc"},
       {}},
      {"clock raises in Statistic: one line",
       clockRaisesInStyle("Statistic\r\n"),
       {"Plant.prf", "DB,"},
       clockFailureLine,
       "",
       clockFailureCalls,
       {}},
      {"clock raises in Context: one line",
       clockRaisesInStyle("Context\r\n"),
       {"Plant.prf", "DB,"},
       clockFailureLine,
       "",
       clockFailureCalls,
       {}},
      {"LOGO!: no clock",
       [](ThreeBlockRig& t) {
         t.install("Context\r\n");
         t.addFile("/inst/Press7.prf",
                   "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n"
                   "SPS-Slot...: 0\r\nSPS-Type...: LOGO!\r\n"
                   "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n"
                   "Description: Logo\r\n");
       },
       {"Press7.prf", "DB,"},
       lines({"# (SPS) Logo: List Sizes Blocks for DB,",
              "ConText.DB1_ 120, <DB1: (Bytes)>",
              "ConText.DB2_ 64, <DB2: (Bytes)>",
              "ConText.DB30_ 4096, <DB30: (Bytes)>", ""}),
       "",
       {"Cli_Create", "Cli_SetConnectionParams 127.0.0.1 0100 0200",
        "Cli_Connect", "Cli_GetPduLength", "Cli_GetPduLength", "Cli_ListBlocks",
        "Cli_ListBlocksOfType 65 3", "Cli_GetAgBlockInfo 65 1",
        "Cli_GetAgBlockInfo 65 2", "Cli_GetAgBlockInfo 65 30", "Cli_Disconnect",
        "Cli_Destroy"},
       {}},
      {"LOGO!, traced: no connection type and no clock in the trace",
       [](ThreeBlockRig& t) {
         t.install("Xml\r\n");
         t.addFile("/inst/Profiler.Prf",
                   plantDiagnosticProfile("SPS-Type...: LOGO!\r\n"
                                          "SPS-Local..: 0a.ff\r\n"
                                          "SPS-Remote.: 02\r\n"));
         holdNoBlocks(t);
       },
       {"Profiler.Prf", "DB,"},
       goodRunDocument("(SPS) Press line 7: List Sizes Blocks for DB,"),
       lines({"12:34:56 VEY Dravik Ver 3.2 / 18.01.22",
              "12:34:56 VEY Params: Plant.prf DB,",
              "12:34:56 VEY IP=127.0.0.1,SPS=LOGO!",
              "12:34:56 SPS Starting Connection...",
              "12:34:56 SPS Unit Connection: OK",
              "12:34:56 SPS Connected: 127.0.0.1, LTsap=0a.ff, RTsap=02",
              "12:34:56 PDU Requested = 480", "12:34:56 PDU Negotiated = 240",
              "12:34:56 SPS List Blocks in AG: OK",
              "12:34:56 SPS List Blocks of Type: OK",
              "12:34:56 SPS Ending Connection..."}),
       {"create /inst/Profiler.Trc", "Cli_Create",
        "Cli_SetConnectionParams 127.0.0.1 0AFF 0200", "Cli_Connect",
        "Cli_GetPduLength", "Cli_GetPduLength", "Cli_ListBlocks",
        "Cli_Disconnect", "Cli_Destroy", "close /inst/Profiler.Trc"},
       {}},
      // The remote port, where the profile names one, is set before the
      // connection on both routes.
      {"rack and slot, no port",
       plant("SPS-Type...: S7-300\r\n"),
       {"Plant.prf", "DB,"},
       goodRunDocument("(SPS) : List Sizes Blocks for DB,"),
       "",
       concat({{"Cli_Create"}, rackRoute}),
       {}},
      {"rack and slot, port 1102",
       plant("SPS-Type...: S7-300\r\nSPS-Port...: 1102\r\n"),
       {"Plant.prf", "DB,"},
       goodRunDocument("(SPS) : List Sizes Blocks for DB,"),
       "",
       concat({{"Cli_Create", "Cli_SetParam 2 1102"}, rackRoute}),
       {}},
      {"no type, port 65535",
       plant("SPS-Port...: 65535\r\n"),
       {"Plant.prf", "DB,"},
       goodRunDocument("(SPS) : List Sizes Blocks for DB,"),
       "",
       concat({{"Cli_Create", "Cli_SetParam 2 65535"}, rackRoute}),
       {}},
      {"LOGO!, no port",
       plant(logoSettings),
       {"Plant.prf", "DB,"},
       goodRunDocument("(SPS) : List Sizes Blocks for DB,"),
       "",
       concat({{"Cli_Create"}, logoRoute}),
       {}},
      {"LOGO!, port 102",
       plant(logoSettings + "SPS-Port...: 102\r\n"),
       {"Plant.prf", "DB,"},
       goodRunDocument("(SPS) : List Sizes Blocks for DB,"),
       "",
       concat({{"Cli_Create", "Cli_SetParam 2 102"}, logoRoute}),
       {}},
  };
  for (const ConnectionRunCase& c : cases) {
    SCOPED_TRACE(c.label);
    ThreeBlockRig fresh;
    fresh.platform.journalLines = true;
    c.setUp(fresh);
    EXPECT_EQ(fresh.run(c.arguments), 0);
    EXPECT_EQ(fresh.platform.console, c.console);
    if (c.trace.empty()) {
      EXPECT_TRUE(fresh.platform.written.empty());
    } else {
      EXPECT_EQ(fresh.traceFile(), c.trace);
    }
    EXPECT_EQ(fresh.events(), c.events);
    if (!c.closing.empty()) {
      ASSERT_GE(fresh.journal.size(), c.closing.size());
      EXPECT_EQ(Lines(fresh.journal.end() -
                          static_cast<std::ptrdiff_t>(c.closing.size()),
                      fresh.journal.end()),
                c.closing);
    }
    EXPECT_TRUE(fresh.platform.openFiles.empty());
  }
}

// The time limit of "SPS-MaxTime: ": where the fake clock reaches the limit,
// and how the run ends there.
struct TimeLimitCase {
  const char* label;
  // The clock is set to `clockMs` when the PLC call logged as `call` runs
  // for the `occurrence`-th time.
  std::string call;
  int occurrence;
  int64_t clockMs;
  std::function<void(ThreeBlockRig&)> setUp;
  std::string console;
  Lines trace;   // without the time of day
  Lines events;  // platform and PLC events, without the lines written
};

TEST_F(SensorRunTest, TimeLimitEndsTheRunWhereverItRunsOut) {
  // A Snap7 timeout of a receive; its text never shows.
  constexpr int kLate = 0x000A274C;
  const std::string timeUp = "Error 1010: Time limit of 30 s reached...";
  const std::string summary = "(SPS) Press line 7: List Sizes Blocks for DB,";
  const Lines opening = {
      "VEY Dravik Ver 3.2 / 18.01.22", "VEY Params: Press7.prf DB,",
      "VEY IP=127.0.0.1,SPS=S7-300", "SPS Starting Connection...",
      "SPS Connection-Type: OP"};
  const Lines connected = {"SPS Unit Connection: OK",
                           "SPS Connected: 127.0.0.1 Rack=0, Slot=2",
                           "PDU Requested = 480", "PDU Negotiated = 240"};
  const Lines clock = {"PDU Date/Time: 05.03.24 14:07"};
  const Lines lists = {"SPS List Blocks in AG: OK",
                       "SPS List Blocks of Type: OK"};
  const Lines ending = {"SPS " + timeUp, "SPS Ending Connection..."};
  // The Xml document of a run that ends with Error 1010 before its summary.
  const std::string noSurvey =
      lines({"", "<Prtg>", "<Error>1</Error>", "<Text>" + timeUp + "</Text>",
             "", "", "</Prtg>", ""});
  const std::string errorXml =
      lines({"<Error>1</Error>", "<Text>" + timeUp + "</Text>", ""});
  const std::string surveyHead =
      lines({"", "<Prtg>", "", "<Text>" + summary + "</Text>"});
  const std::string closing = lines({"", "</Prtg>", ""});

  const Lines start = {"create /inst/Profiler.Trc",   "Cli_Create",
                       "Cli_SetParam 16 30000",       "Cli_SetConnectionType 2",
                       "Cli_ConnectTo 127.0.0.1 0 2", "Cli_GetConnected"};
  const Lines upToClock = concat(
      {start, {"Cli_GetPduLength", "Cli_GetPduLength", "Cli_GetPlcDateTime"}});
  const Lines upToLists =
      concat({upToClock, {"Cli_ListBlocks", "Cli_ListBlocksOfType 65 3"}});
  const Lines end = {"Cli_Disconnect", "Cli_Destroy",
                     "close /inst/Profiler.Trc"};
  const Lines unconnectedEnd = {"Cli_Destroy", "close /inst/Profiler.Trc"};
  auto nothing = [](ThreeBlockRig&) {};
  auto late = [kLate](std::string call) {
    return [kLate, call](ThreeBlockRig& t) { t.client.script(call, {kLate}); };
  };

  const TimeLimitCase cases[] = {
      {"before the connection: no request at all",
       "Cli_Create",
       1,
       30000,
       nothing,
       noSurvey,
       concat({opening, ending}),
       {"create /inst/Profiler.Trc", "Cli_Create", "Cli_SetConnectionType 2",
        "Cli_Destroy", "close /inst/Profiler.Trc"}},
      {"during the first attempt: no retry, 1010 for the connection",
       "Cli_ConnectTo 127.0.0.1 0 2", 1, 30000, late("Cli_ConnectTo"), noSurvey,
       concat({opening, ending}), concat({start, unconnectedEnd})},
      {"during the wait before the retry: the wait cut, no retry",
       "Cli_ConnectTo 127.0.0.1 0 2", 1, 29000,
       [](ThreeBlockRig& t) { t.client.script("Cli_ConnectTo", {111}); },
       noSurvey, concat({opening, ending}),
       concat({start, {"sleep 1000", "window messages"}, unconnectedEnd})},
      {"during the retry: its failure reported as 1010",
       "Cli_ConnectTo 127.0.0.1 0 2", 2, 30000,
       [kLate](ThreeBlockRig& t) {
         t.client.script("Cli_ConnectTo", {111, kLate});
       },
       noSurvey, concat({opening, {"SPS Connection failed - Retry"}, ending}),
       concat({start,
               {"sleep 2000", "window messages", "Cli_ConnectTo 127.0.0.1 0 2"},
               unconnectedEnd})},
      {"during the clock read: no clock line, no survey", "Cli_GetPlcDateTime",
       1, 30000, late("Cli_GetPlcDateTime"), noSurvey,
       concat({opening, connected, ending}), concat({upToClock, end})},
      {"during a clock read that raises: 1010, not 1008", "Cli_GetPlcDateTime",
       1, 30000, [](ThreeBlockRig& t) { t.client.clockRaises = true; },
       noSurvey, concat({opening, connected, ending}),
       concat({upToClock, end})},
      {"after a clock read that answered: the clock line, no survey",
       "Cli_GetPlcDateTime", 1, 30000, nothing, noSurvey,
       concat({opening, connected, clock, ending}), concat({upToClock, end})},
      {"during the block list: no summary", "Cli_ListBlocks", 1, 30000,
       late("Cli_ListBlocks"), noSurvey,
       concat({opening, connected, clock, ending}),
       concat({upToClock, {"Cli_ListBlocks"}, end})},
      {"during the list of the type: no summary", "Cli_ListBlocksOfType 65 3",
       1, 30000, late("Cli_ListBlocksOfType"), noSurvey,
       concat(
           {opening, connected, clock, {"SPS List Blocks in AG: OK"}, ending}),
       concat({upToLists, end})},
      {"after the list of the type answered: no summary, no block asked for",
       "Cli_ListBlocksOfType 65 3", 1, 30000, nothing, noSurvey,
       concat({opening, connected, clock, lists, ending}),
       concat({upToLists, end})},
      {"during block 2: block 1 reported, block 30 not asked for",
       "Cli_GetAgBlockInfo 65 2", 1, 30000,
       [kLate](ThreeBlockRig& t) {
         t.client.script("Cli_GetAgBlockInfo", {0, kLate});
       },
       surveyHead + xmlChannelLines({"DB1:", "120"}) + errorXml + closing,
       concat({opening,
               connected,
               clock,
               lists,
               {"SPS Block-Info DB 1: OK"},
               ending}),
       concat({upToLists,
               {"Cli_GetAgBlockInfo 65 1", "Cli_GetAgBlockInfo 65 2"},
               end})},
      {"after block 2 answered: blocks 1 and 2 reported, 30 not asked for",
       "Cli_GetAgBlockInfo 65 2", 1, 30000, nothing,
       surveyHead + xmlChannelLines({"DB1:", "120"}) +
           xmlChannelLines({"DB2: Recipe data", "64"}) + errorXml + closing,
       concat({opening,
               connected,
               clock,
               lists,
               {"SPS Block-Info DB 1: OK", "SPS Block-Info DB 2: OK"},
               ending}),
       concat({upToLists,
               {"Cli_GetAgBlockInfo 65 1", "Cli_GetAgBlockInfo 65 2"},
               end})},
      {"after the last request: the run is complete, no error",
       "Cli_GetAgBlockInfo 65 30", 1, 30000, nothing, goodXml(summary),
       concat({opening,
               connected,
               clock,
               lists,
               {"SPS Block-Info DB 1: OK", "SPS Block-Info DB 2: OK",
                "SPS Block-Info DB 30: OK", "SPS Ending Connection..."}}),
       concat({upToLists,
               {"Cli_GetAgBlockInfo 65 1", "Cli_GetAgBlockInfo 65 2",
                "Cli_GetAgBlockInfo 65 30"},
               end})},
      {"in Statistic, during block 2", "Cli_GetAgBlockInfo 65 2", 1, 30000,
       [kLate](ThreeBlockRig& t) {
         t.install("Statistic\r\n");
         t.client.script("Cli_GetAgBlockInfo", {0, kLate});
       },
       lines({"# " + summary, "Message.DB1_: DB1: (Bytes)",
              "Statistic.DB1_: 120", "", "# Error: " + timeUp, ""}),
       concat({opening,
               connected,
               clock,
               lists,
               {"SPS Block-Info DB 1: OK"},
               ending}),
       concat({upToLists,
               {"Cli_GetAgBlockInfo 65 1", "Cli_GetAgBlockInfo 65 2"},
               end})},
      {"an earlier failure stays: block 1 refused, time up during block 2",
       "Cli_GetAgBlockInfo 65 2", 1, 30000,
       [kLate](ThreeBlockRig& t) {
         t.client.script("Cli_GetAgBlockInfo", {0x00C00000, kLate});
         t.client.errorTexts[0x00C00000] = "CPU : Item not available";
       },
       surveyHead +
           lines({"<Error>1</Error>",
                  "<Text>Block-Info DB 1: SPS CPU : Item not available</Text>",
                  ""}) +
           errorXml + closing,
       concat({opening,
               connected,
               clock,
               lists,
               {"SPS Block-Info DB 1 --> SPS CPU : Item not available"},
               ending}),
       concat({upToLists,
               {"Cli_GetAgBlockInfo 65 1", "Cli_ErrorText 12582912",
                "Cli_GetAgBlockInfo 65 2"},
               end})},
      {"LOGO!, during its one attempt: 1010 for the connection",
       "Cli_Connect",
       1,
       30000,
       [kLate](ThreeBlockRig& t) {
         t.addFile("/inst/Profiler.Prf",
                   "SPS-Profile: Press7.prf\r\n"
                   "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n"
                   "SPS-Slot...: 2\r\nSPS-Type...: LOGO!\r\n"
                   "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n"
                   "SPS-MaxTime: 30\r\n");
         t.client.script("Cli_Connect", {kLate});
       },
       noSurvey,
       {"VEY Dravik Ver 3.2 / 18.01.22", "VEY Params: Press7.prf DB,",
        "VEY IP=127.0.0.1,SPS=LOGO!", "SPS Starting Connection...",
        "SPS " + timeUp, "SPS Ending Connection..."},
       {"create /inst/Profiler.Trc", "Cli_Create", "Cli_SetParam 16 30000",
        "Cli_SetConnectionParams 127.0.0.1 0100 0200", "Cli_Connect",
        "Cli_Destroy", "close /inst/Profiler.Trc"}},
      {"in Context, during the clock read", "Cli_GetPlcDateTime", 1, 30000,
       [kLate](ThreeBlockRig& t) {
         t.install("Context\r\n");
         t.client.script("Cli_GetPlcDateTime", {kLate});
       },
       lines({"# Error: " + timeUp, ""}), concat({opening, connected, ending}),
       concat({upToClock, end})},
  };
  for (const TimeLimitCase& c : cases) {
    SCOPED_TRACE(c.label);
    ThreeBlockRig fresh;
    fresh.install("Xml\r\n");
    fresh.addFile("/inst/Profiler.Prf",
                  std::string("SPS-Profile: Press7.prf\r\n") + kSettings +
                      "SPS-MaxTime: 30\r\n");
    c.setUp(fresh);
    int seen = 0;
    fresh.client.onCall = [&](const std::string& entry) {
      if (entry == c.call && ++seen == c.occurrence) {
        fresh.platform.monotonic = c.clockMs;
      }
    };
    EXPECT_EQ(fresh.run({"Profiler.Prf", "DB,"}), 0);
    EXPECT_EQ(fresh.platform.console, c.console);
    Lines trace;
    for (const std::string& line : c.trace) trace.push_back("12:34:56 " + line);
    std::string expectedTrace;
    for (const std::string& line : trace) expectedTrace += line + "\r\n";
    EXPECT_EQ(fresh.traceFile(), expectedTrace);
    EXPECT_EQ(fresh.events(), c.events);
    EXPECT_TRUE(fresh.platform.openFiles.empty());
  }
}

TEST_F(SensorRunTest, TimeLimitStillAsksForBlocksPastTheTenthInStatistic) {
  install("Statistic\r\n");
  addFile("/inst/Plant.prf", std::string(kPlantSettings) +
                                 "Description: Press line 7\r\n"
                                 "SPS-MaxTime: 30\r\n");
  client.blocksList.DBCount = 12;
  client.blockNumbers.clear();
  client.loadSizes.clear();
  for (int number = 1; number <= 12; ++number) {
    client.blockNumbers.push_back(static_cast<uint16_t>(number));
    client.loadSizes[number] = number * 10;
  }
  // The time runs out while block 11, which the monitor never sees, is
  // asked for.
  client.onCall = [&](const std::string& entry) {
    if (entry == "Cli_GetAgBlockInfo 65 11") platform.monotonic = 30000;
  };
  client.script("Cli_GetAgBlockInfo",
                {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x000A274C});
  EXPECT_EQ(run({"Plant.prf", "DB,"}), 0);

  std::string expected = "# (SPS) Press line 7: List Sizes Blocks for DB,\r\n";
  for (int number = 1; number <= 10; ++number) {
    std::string n = std::to_string(number);
    expected +=
        lines({"Message.DB" + n + "_: DB" + n + ": (Bytes)",
               "Statistic.DB" + n + "_: " + std::to_string(number * 10), ""});
  }
  expected += lines({"# Error: Error 1010: Time limit of 30 s reached...", ""});
  EXPECT_EQ(platform.console, expected);
  Lines calls = {"Cli_Create",
                 "Cli_SetParam 16 30000",
                 "Cli_SetConnectionType 1",
                 "Cli_ConnectTo 127.0.0.1 0 2",
                 "Cli_GetConnected",
                 "Cli_GetPduLength",
                 "Cli_GetPduLength",
                 "Cli_GetPlcDateTime",
                 "Cli_ListBlocks",
                 "Cli_ListBlocksOfType 65 12"};
  for (int number = 1; number <= 11; ++number) {
    calls.push_back("Cli_GetAgBlockInfo 65 " + std::to_string(number));
  }
  calls.push_back("Cli_Disconnect");
  calls.push_back("Cli_Destroy");
  EXPECT_EQ(journal, calls);
}

TEST_F(SensorRunTest, TimeLimitCountsFromTheStartGiven) {
  // A start read before the run: 30 s from 1000 ms end at 31000 ms.
  install("Xml\r\n");
  addFile("/inst/Press7.prf", std::string(kSettings) + "SPS-MaxTime: 30\r\n");
  platform.monotonic = 5000;
  client.onCall = [&](const std::string& entry) {
    if (entry == "Cli_GetAgBlockInfo 65 2") platform.monotonic = 30999;
    if (entry == "Cli_GetAgBlockInfo 65 30") platform.monotonic = 31000;
  };
  EXPECT_EQ(run({"Press7.prf", "DB,"}, 1000), 0);
  EXPECT_EQ(platform.console,
            goodXml("(SPS) Press line 7: List Sizes Blocks for DB,"));
  // What is left at the connection: 30000 - (5000 - 1000) ms.
  EXPECT_EQ(journal[1], "Cli_SetParam 16 26000");
}

}  // namespace
}  // namespace dravik
