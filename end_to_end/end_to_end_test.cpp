// End-to-end runs of the built sensor against dravik-plcsim, a real S7 server
// on a free loopback port: whole outputs byte for byte, in a temporary
// installation directory. The same cases run the native build, or dravik.exe
// under Wine when the environment names it (testing/sensor_launcher.h); both
// must give the same bytes, but for the paths inside messages.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/sensor_launcher.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

// A loopback port held by the test that takes one connection and resets it
// at once, then frees the port for a simulator.
class DroppingPort {
 public:
  DroppingPort() : listener_(listenOnLoopback(1, number_)) {}
  ~DroppingPort() { release(); }
  DroppingPort(const DroppingPort&) = delete;
  DroppingPort& operator=(const DroppingPort&) = delete;

  int number() const { return number_; }

  // Waits up to `seconds` for a connection, resets it and frees the port.
  // False when none came.
  bool dropFirstConnection(int seconds) {
    pollfd readable{listener_, POLLIN, 0};
    bool came = number_ > 0 && poll(&readable, 1, seconds * 1000) == 1;
    if (came) {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection >= 0) {
        linger reset{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(connection);
      }
      came = connection >= 0;
    }
    release();
    return came;
  }

 private:
  void release() {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

  int number_ = 0;
  int listener_ = -1;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { write("Dravik.Style", "Xml\r\n"); }

  void write(const std::string& name, const std::string& contents) {
    spill(dir_ / name, contents);
  }
  std::string read(const std::string& name) { return slurp(dir_ / name); }

  // A profile for an S7-300 at the simulator's port, describing block 2.
  std::string profile(int port, const std::string& extra = "") {
    return pressLineProfile(port, extra);
  }

  RunResult run(const std::vector<std::string>& args) {
    RunResult result = launcher_.run(args, dir_, kRunLimitSeconds);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    return result;
  }

  // Data blocks 1, 2 and 30 of 100, 20 and 64 bytes: Snap7's server reports
  // load sizes of 192, 112 and 156.
  std::unique_ptr<ToolProcess> startThreeBlocks() {
    return startPlcSim({"--db", "1:100", "--db", "2:20", "--db", "30:64"});
  }

  const SensorLauncher launcher_ = SensorLauncher::fromEnvironment();
  const TempFolder folder_{"dravik-e2e-"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(EndToEndTest, XmlDocumentOfThreeDataBlocks) {
  auto plc = startThreeBlocks();
  write("Press7.prf", profile(plc->port()));
  RunResult result = run({"Press7.prf", "DB,"});
  EXPECT_EQ(
      result.output,
      goodRunDocument(
          "(SPS) Press line 7: List Sizes Blocks for DB,",
          {{"DB1:", "192"}, {"DB2: Recipe data", "112"}, {"DB30:", "156"}}));
  EXPECT_FALSE(fs::exists(dir_ / kTraceFile));
}

TEST_F(EndToEndTest, StatisticAndContextStyles) {
  auto plc = startThreeBlocks();
  write("Press7.prf", profile(plc->port()));

  write("Dravik.Style", "Statistic\r\n");
  EXPECT_EQ(
      run({"Press7.prf", "DB,NoChk"}).output,
      lines({"# (SPS) Press line 7: Edit/Modify for DB,NoChk",
             "Message.DB1_: DB1: (Bytes)", "Statistic.DB1_: 192", "",
             "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
             "Statistic.DB2__Recipe_data: 112", "",
             "Message.DB30_: DB30: (Bytes)", "Statistic.DB30_: 156", "", ""}));

  write("Dravik.Style", "Context\r\n");
  EXPECT_EQ(run({"Press7.prf", "DB,"}).output,
            lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
                   "ConText.DB1_ 192, <DB1: (Bytes)>",
                   "ConText.DB2__Recipe_data 112, <DB2: Recipe data (Bytes)>",
                   "ConText.DB30_ 156, <DB30: (Bytes)>", ""}));
}

TEST_F(EndToEndTest, TraceOfADiagnosticRun) {
  auto plc = startThreeBlocks();
  write("Profiler.Prf", profile(plc->port(), "SPS-Profile: Press7.prf\r\n"));
  write("Press7.prf", profile(plc->port()));
  RunResult result = run({"Profiler.Prf", "DB,NoChk", "#5"});
  EXPECT_NE(result.output.find("<Value>156</Value></Result>"),
            std::string::npos);
  EXPECT_EQ(
      maskTimes(read(kTraceFile)),
      lines({"hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
             "hh:mm:ss VEY Params: Press7.prf DB,NoChk",
             "hh:mm:ss VEY IP=127.0.0.1,SPS=S7-300",
             "hh:mm:ss SPS Starting Connection...",
             "hh:mm:ss SPS Connection-Type: OP",
             "hh:mm:ss SPS Unit Connection: OK",
             "hh:mm:ss SPS Connected: 127.0.0.1 Rack=0, Slot=2",
             "hh:mm:ss PDU Requested = 480", "hh:mm:ss PDU Negotiated = 480",
             "hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
             "hh:mm:ss SPS List Blocks in AG: OK",
             "hh:mm:ss SPS List Blocks of Type: OK",
             "hh:mm:ss SPS Block-Info DB 1: OK",
             "hh:mm:ss SPS Block-Info DB 2: OK",
             "hh:mm:ss SPS Block-Info DB 30: OK",
             "hh:mm:ss SPS Ending Connection..."}));
}

TEST_F(EndToEndTest, LogoByTsaps) {
  auto plc = startThreeBlocks();
  write("Logo.prf",
        "IP-Addr....: 127.0.0.1\r\n"
        "SPS-Rack...: 0\r\n"
        "SPS-Slot...: 0\r\n"
        "SPS-Type...: LOGO!\r\n"
        "SPS-Local..: 01.00\r\n"
        "SPS-Remote.: 02.00\r\n"
        "SPS-Port...: " +
            std::to_string(plc->port()) +
            "\r\n"
            "SPS-Profile: Logo.prf\r\n"
            "Description: Pump house\r\n");
  write("Profiler.Prf", read("Logo.prf"));
  RunResult result = run({"Profiler.Prf", "DB,"});
  EXPECT_EQ(
      result.output,
      goodRunDocument("(SPS) Pump house: List Sizes Blocks for DB,",
                      {{"DB1:", "192"}, {"DB2:", "112"}, {"DB30:", "156"}}));
  std::string trace = maskTimes(read(kTraceFile));
  EXPECT_NE(trace.find(lines({"hh:mm:ss SPS Starting Connection...",
                              "hh:mm:ss SPS Unit Connection: OK",
                              "hh:mm:ss SPS Connected: 127.0.0.1, "
                              "LTsap=01.00, RTsap=02.00",
                              "hh:mm:ss PDU Requested = 480",
                              "hh:mm:ss PDU Negotiated = 480",
                              "hh:mm:ss SPS List Blocks in AG: OK"})),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("Connection-Type"), std::string::npos);
  EXPECT_EQ(trace.find("Date/Time"), std::string::npos);
}

TEST_F(EndToEndTest, NothingListensOnThePort) {
  write("Press7.prf", profile(freeLoopbackPort()));
  write("Profiler.Prf",
        profile(freeLoopbackPort(), "SPS-Profile: Press7.prf\r\n"));
  RunResult result = run({"Profiler.Prf", "DB,"});
  EXPECT_EQ(result.output,
            failedRunDocument("Unit Connection", "TCP : Connection refused"));
  EXPECT_EQ(maskTimes(read(kTraceFile)),
            lines({"hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
                   "hh:mm:ss VEY Params: Press7.prf DB,",
                   "hh:mm:ss VEY IP=127.0.0.1,SPS=S7-300",
                   "hh:mm:ss SPS Starting Connection...",
                   "hh:mm:ss SPS Connection-Type: OP",
                   "hh:mm:ss SPS Connection failed - Retry",
                   "hh:mm:ss SPS Unit Connection --> SPS TCP : Connection "
                   "refused",
                   "hh:mm:ss SPS Ending Connection..."}));
}

// A host that takes no TCP connection: the peer's queue is full, so the
// connect is never answered, as behind a firewall that drops port 102. Each
// attempt ends after Snap7's connect timeout of 750 ms, and dravik.exe gives
// the Linux build's text (before it connected without a ping, Windows waited
// about 21 s per attempt and said "Connection timed out").
TEST_F(EndToEndTest, PlcThatNeverCompletesTcp) {
  auto plc = startHostilePlc({"--at", "connect", "--do", "stall"});
  write("Press7.prf", profile(plc->port()));
  RunResult result = run({"Press7.prf", "DB,"});
  EXPECT_EQ(result.output,
            failedRunDocument("Unit Connection", "TCP : Unreachable peer"));
  // Not checked: for the firewall notes of the README.
  std::printf("[ e2e      ] two unanswered connects ended after %.0f ms\n",
              result.wallMs);
}

// The Windows cases run through scripts/wine-no-ping.sh (DRAVIK_WINE_NO_PING)
// as a user who may open no ICMP socket of either kind, so neither Wine nor
// anything else in the suite can ping: a dravik.exe that pinged before it
// connected would reach no PLC here, and the cases above show that it does.
TEST(WineWithoutPingTest, NoIcmpSocketCanBeOpened) {
  const char* noPing = std::getenv("DRAVIK_WINE_NO_PING");
  if (noPing == nullptr || std::string(noPing) != "yes") {
    GTEST_SKIP() << "runs under scripts/wine-no-ping.sh";
  }
  struct Kind {
    const char* name;
    int type;
    int error;  // what Linux answers this user
  };
  for (const Kind& kind :
       {Kind{"datagram", SOCK_DGRAM, EACCES}, Kind{"raw", SOCK_RAW, EPERM}}) {
    errno = 0;
    int icmp = socket(AF_INET, kind.type, IPPROTO_ICMP);
    int error = errno;
    if (icmp >= 0) close(icmp);
    EXPECT_EQ(icmp, -1) << kind.name;
    EXPECT_EQ(error, kind.error) << kind.name;
  }
}

// A PLC that is not up for the first attempt and is for the retry. The test
// holds the port itself at first and drops the sensor's first connection at
// once (a reset); only then does it start the simulator there, well within
// the wait before the retry. So the order is fixed, whatever the machine's
// speed.
TEST_F(EndToEndTest, PlcThatComesUpDuringTheRetryWait) {
  DroppingPort port;
  write("Profiler.Prf", profile(port.number(), "SPS-Profile: Press7.prf\r\n"));
  std::unique_ptr<ChildProcess> sensor =
      launcher_.start({"Profiler.Prf", "DB,"}, dir_);
  ASSERT_TRUE(port.dropFirstConnection(kRunLimitSeconds));
  auto plc = startPlcSim({"--port", std::to_string(port.number()), "--db",
                          "1:100", "--db", "2:20", "--db", "30:64"});
  RunResult result = sensor->finish(kRunLimitSeconds);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output.find("<Error>"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("<Value>156</Value></Result>"),
            std::string::npos);
  std::string trace = maskTimes(read(kTraceFile));
  EXPECT_NE(trace.find(lines({"hh:mm:ss SPS Connection-Type: OP",
                              "hh:mm:ss SPS Connection failed - Retry",
                              "hh:mm:ss SPS Unit Connection: OK"})),
            std::string::npos)
      << trace;
}

TEST_F(EndToEndTest, PlcWithoutDataBlocks) {
  auto plc = startPlcSim({});
  write("Press7.prf", profile(plc->port()));
  EXPECT_EQ(run({"Press7.prf", "DB,"}).output,
            goodRunDocument("(SPS) Press line 7: List Sizes Blocks for DB,"));
}

// The simulator serves data blocks only: other known types have none, and a
// type that is none of the seven reaches the library with no room for
// numbers, which it refuses.
TEST_F(EndToEndTest, OtherBlockTypes) {
  auto plc = startThreeBlocks();
  write("Press7.prf", profile(plc->port()));
  EXPECT_EQ(run({"Press7.prf", "SFB,"}).output,
            goodRunDocument("(SPS) Press line 7: List Sizes Blocks for SFB,"));
  EXPECT_EQ(
      run({"Press7.prf", "XY,"}).output,
      failedRunDocument("List Blocks of Type", "CLI : Invalid block size"));
}

TEST_F(EndToEndTest, ErrorsBeforeTheDocumentOpens) {
  EXPECT_EQ(
      run({"Missing.prf", "DB,"}).output,
      missingProfileDocument(launcher_.messagePath(dir_ / "Missing.prf")));
  write("Empty.prf", "");
  EXPECT_EQ(run({"Empty.prf", "DB,"}).output,
            earlyErrorDocument("Error 1007: Profile Parameters invalid..."));
  write("Dravik.Style", "Context\r\n");
  EXPECT_EQ(run({"Empty.prf", "DB,"}).output,
            lines({"Error 1007: Profile Parameters invalid..."}));
}

// One PLC split over sensors with one profile: each sensor's "Blocks="
// argument chooses its blocks, in the PLC's order.
struct SelectionRunCase {
  const char* label;
  std::string style;
  std::vector<std::string> args;
  std::string output;
};

TEST_F(EndToEndTest, BlockSelectionSplitsOnePlcOverSensors) {
  // Data blocks 30, 2, 1, 12 and 400 in this order, of 64, 20, 100, 8 and
  // 0 bytes; load sizes 92 bytes more.
  auto plc = startPlcSim({"--db", "30:64", "--db", "2:20", "--db", "1:100",
                          "--db", "12:8", "--db", "400:0"});
  write("Press7.prf", profile(plc->port()));
  const std::string summary = "(SPS) Press line 7: List Sizes Blocks for DB,";
  const SelectionRunCase cases[] = {
      {"first sensor",
       "Xml\r\n",
       {"Press7.prf", "DB,", "Blocks=1-12"},
       goodRunDocument(
           summary,
           {{"DB2: Recipe data", "112"}, {"DB1:", "192"}, {"DB12:", "100"}})},
      {"second sensor",
       "Xml\r\n",
       {"Press7.prf", "DB,", "Blocks=13-65535"},
       goodRunDocument(summary, {{"DB30:", "156"}, {"DB400:", "92"}})},
      {"numbers and ranges, some not held",
       "Xml\r\n",
       {"Press7.prf", "DB,", "Blocks=400,0-1,3-11,00030"},
       goodRunDocument(summary,
                       {{"DB30:", "156"}, {"DB1:", "192"}, {"DB400:", "92"}})},
      {"none held",
       "Xml\r\n",
       {"Press7.prf", "DB,", "Blocks=3-11"},
       goodRunDocument(summary)},
      {"Context, argument 4",
       "Context\r\n",
       {"Press7.prf", "DB,NoChk", "#7", "Blocks=2,30"},
       lines({"# (SPS) Press line 7: Edit/Modify for DB,NoChk",
              "ConText.DB30_ 156, <DB30: (Bytes)>",
              "ConText.DB2__Recipe_data 112, <DB2: Recipe data (Bytes)>", ""})},
      {"Statistic",
       "Statistic\r\n",
       {"Press7.prf", "DB,", "Blocks=2-400"},
       lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
              "Message.DB30_: DB30: (Bytes)", "Statistic.DB30_: 156", "",
              "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
              "Statistic.DB2__Recipe_data: 112", "",
              "Message.DB12_: DB12: (Bytes)", "Statistic.DB12_: 100", "",
              "Message.DB400_: DB400: (Bytes)", "Statistic.DB400_: 92", "",
              ""})},
  };
  for (const SelectionRunCase& c : cases) {
    SCOPED_TRACE(c.label);
    write("Dravik.Style", c.style);
    EXPECT_EQ(run(c.args).output, c.output);
  }
  EXPECT_FALSE(fs::exists(dir_ / kTraceFile));
}

// Statistic shows ten channels: those of the first ten selected blocks.
TEST_F(EndToEndTest, BlockSelectionInStatisticShowsTheFirstTenSelected) {
  std::vector<std::string> args;
  for (int number = 1; number <= 25; ++number) {
    args.insert(args.end(), {"--db", std::to_string(number) + ":10"});
  }
  auto plc = startPlcSim(args);
  write("Press7.prf", profile(plc->port()));
  write("Dravik.Style", "Statistic\r\n");
  std::string expected = "# (SPS) Press line 7: List Sizes Blocks for DB,\r\n";
  for (int number : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    std::string key = "DB" + std::to_string(number) + "_";
    std::string name = "DB" + std::to_string(number) + ":";
    if (number == 2) {
      key += "_Recipe_data";
      name += " Recipe data";
    }
    expected += "Message." + key + ": " + name + " (Bytes)\r\nStatistic." +
                key + ": 102\r\n\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(run({"Press7.prf", "DB,", "Blocks=2-20"}).output, expected);
}

TEST_F(EndToEndTest, BlockSelectionInTheTrace) {
  auto plc = startThreeBlocks();
  write("Profiler.Prf", profile(plc->port(), "SPS-Profile: Press7.prf\r\n"));
  write("Press7.prf", profile(plc->port()));
  EXPECT_EQ(run({"Profiler.Prf", "DB,", "Blocks=2-65535"}).output,
            goodRunDocument("(SPS) Press line 7: List Sizes Blocks for DB,",
                            {{"DB2: Recipe data", "112"}, {"DB30:", "156"}}));
  EXPECT_EQ(
      maskTimes(read(kTraceFile)),
      lines({"hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
             "hh:mm:ss VEY Params: Press7.prf DB, Blocks=2-65535",
             "hh:mm:ss VEY IP=127.0.0.1,SPS=S7-300",
             "hh:mm:ss SPS Starting Connection...",
             "hh:mm:ss SPS Connection-Type: OP",
             "hh:mm:ss SPS Unit Connection: OK",
             "hh:mm:ss SPS Connected: 127.0.0.1 Rack=0, Slot=2",
             "hh:mm:ss PDU Requested = 480", "hh:mm:ss PDU Negotiated = 480",
             "hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
             "hh:mm:ss SPS List Blocks in AG: OK",
             "hh:mm:ss SPS List Blocks of Type: OK",
             "hh:mm:ss SPS Block-Info DB 2: OK",
             "hh:mm:ss SPS Block-Info DB 30: OK",
             "hh:mm:ss SPS Ending Connection..."}));
}

// An invalid selection ends the run before the PLC is reached and before
// the trace starts; a missing or invalid profile is told first.
TEST_F(EndToEndTest, InvalidBlockSelection) {
  const std::string invalid =
      earlyErrorDocument("Error 1009: Block selection invalid...");
  write("Profiler.Prf", profile(freeLoopbackPort()));
  write("Empty.prf", "");
  const SelectionRunCase cases[] = {
      {"empty list", "Xml\r\n", {"Profiler.Prf", "DB,", "Blocks="}, invalid},
      {"above 65535",
       "Xml\r\n",
       {"Profiler.Prf", "DB,", "Blocks=1-65536"},
       invalid},
      {"a very long number",
       "Xml\r\n",
       {"Profiler.Prf", "DB,", "Blocks=" + std::string(1000, '9')},
       invalid},
      {"two selecting arguments",
       "Xml\r\n",
       {"Profiler.Prf", "DB,", "Blocks=1", "Blocks=2"},
       invalid},
      {"in the block type",
       "Xml\r\n",
       {"Profiler.Prf", "DB,Blocks=1"},
       invalid},
      {"in Context",
       "Context\r\n",
       {"Profiler.Prf", "DB,", "Blocks=1 2"},
       lines({"Error 1009: Block selection invalid..."})},
      {"missing profile first",
       "Xml\r\n",
       {"Missing.prf", "DB,", "Blocks="},
       missingProfileDocument(launcher_.messagePath(dir_ / "Missing.prf"))},
      {"invalid profile first",
       "Xml\r\n",
       {"Empty.prf", "DB,", "Blocks="},
       earlyErrorDocument("Error 1007: Profile Parameters invalid...")},
  };
  for (const SelectionRunCase& c : cases) {
    SCOPED_TRACE(c.label);
    write("Dravik.Style", c.style);
    EXPECT_EQ(run(c.args).output, c.output);
    EXPECT_FALSE(fs::exists(dir_ / kTraceFile));
  }
}

TEST_F(EndToEndTest, TraceFileThatCannotBeCreated) {
  write("Profiler.Prf", profile(freeLoopbackPort()));
  fs::create_directory(dir_ / kTraceFile);
  EXPECT_EQ(run({"Profiler.Prf", "DB,"}).output,
            lines({"* Trace-File failed..."}));
}

}  // namespace
}  // namespace dravik
