// End-to-end runs of the built program started as the monitoring plugin
// check_dravik (a symbolic link, or under Wine a copy check_dravik.exe of
// dravik.exe), against dravik-plcsim, dravik-hostile-plc and a port where
// nothing listens: the whole standard output (LF line ends) and the exit
// status a plugin monitor reads, 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
// The profiles are in the test's home folder, the trace and the change
// records in its state folder, both named by --home and --state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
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

const std::string kUsage =
    "check_dravik [-t SECONDS] [--home DIR] [--state DIR] PROFILE "
    "TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]";

// The status line of a usage error, and the plugin's exit status for it.
std::string usageError(const std::string& mistake) {
  return "DRAVIK UNKNOWN - " + mistake + "; usage: " + kUsage + "\n";
}

// What the plugin says of the simulator's data blocks 1, 2 and 30 of 100,
// 20 and 64 bytes (load sizes 192, 112 and 156).
const std::string kThreeBlocksData =
    "DB1=192B;;;0; DB2=112B;;;0; DB30=156B;;;0;";

class PluginEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(home_);
    fs::create_directory(state_);
  }

  // The press line's profile for the PLC at `port`, in the home folder.
  void writeProfile(const std::string& name, int port) {
    spill(home_ / name, pressLineProfile(port));
  }

  // --home and --state as the program names them, then `args`.
  std::vector<std::string> withFolders(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--home", launcher_.messagePath(home_),
                                    "--state", launcher_.messagePath(state_)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // Runs check_dravik with exactly `args`, in the test's folder.
  RunResult run(const std::vector<std::string>& args) {
    RunResult result = plugin_.run(args, dir_, kRunLimitSeconds);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // Runs check_dravik with --home, --state and `args`, and expects exactly
  // `output` and `status`.
  void expectRun(const std::vector<std::string>& args,
                 const std::string& output, int status) {
    RunResult result = run(withFolders(args));
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(result.exitStatus, status) << result.howItEnded();
  }

  std::unique_ptr<ToolProcess> startThreeBlocks(
      std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--db", "1:100", "--db",
                                     "2:20", "--db",  "30:64"};
    args.insert(args.end(), more.begin(), more.end());
    return startPlcSim(args);
  }

  const SensorLauncher launcher_ = SensorLauncher::fromEnvironment();
  const TempFolder folder_{"dravik-plugin-"};
  const fs::path& dir_ = folder_.path();
  const fs::path home_ = dir_ / "home";
  const fs::path state_ = dir_ / "state";
  const SensorLauncher plugin_ = launcher_.asPlugin(dir_);
};

TEST_F(PluginEndToEndTest, RunsAgainstTheSimulator) {
  auto plc = startThreeBlocks();
  writeProfile("Press7.prf", plc->port());
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"Press7.prf", "DB,"},
       "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes | " +
           kThreeBlocksData + "\n"},
      {{"-t", "20", "Press7.prf", "DB,"},
       "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes | " +
           kThreeBlocksData + "\n"},
      {{"Press7.prf", "DB,", "Blocks=2-30"},
       "DRAVIK OK - Press line 7: 2 DB blocks, 268 bytes | DB2=112B;;;0; "
       "DB30=156B;;;0;\n"},
      {{"Press7.prf", "FB,"},
       "DRAVIK OK - Press line 7: 0 FB blocks, 0 bytes\n"},
      {{"Press7.prf", "DB,NoChk", "Blocks=30"},
       "DRAVIK OK - Press line 7: 1 DB block, 156 bytes | DB30=156B;;;0;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    expectRun(c.args, c.output, 0);
  }
  // The trace file is written only when asked for, and nothing lands in the
  // home folder.
  EXPECT_TRUE(namesIn(state_).empty());
  EXPECT_EQ(namesIn(home_), std::set<std::string>{"Press7.prf"});
}

TEST_F(PluginEndToEndTest, NothingListensOnThePortIsCritical) {
  writeProfile("Press7.prf", freeLoopbackPort());
  expectRun({"Press7.prf", "DB,"},
            "DRAVIK CRITICAL - Press line 7: Unit Connection: SPS TCP : "
            "Connection refused\n"
            "Unit Connection: SPS TCP : Connection refused\n",
            2);
}

TEST_F(PluginEndToEndTest, RefusedBlockInformationIsAWarning) {
  auto plc = startHostilePlc({"--at", "info:2", "--do", "refuse"});
  writeProfile("Press7.prf", plc->port());
  expectRun({"Press7.prf", "DB,"},
            "DRAVIK WARNING - Press line 7: Block-Info DB 2: SPS CPU : Item "
            "not available | DB1=101B;;;0; DB30=130B;;;0;\n"
            "Block-Info DB 2: SPS CPU : Item not available\n",
            1);
}

// A block whose checksum changes between two simulators on one port: the
// run that finds it is CRITICAL and names it, and so is every run of its
// hold; the first run after the hour is OK.
TEST_F(PluginEndToEndTest, ChangedBlockUnderWatchIsCritical) {
  const std::string okData = "changed=0;;0;0; " + kThreeBlocksData + "\n";
  int port = 0;
  {
    auto plc = startThreeBlocks({"--info", "DB30:checksum=1A2B"});
    port = plc->port();
    writeProfile("Press7.prf", port);
    expectRun({"Press7.prf", "DB,", "Watch"},
              "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, change record "
              "started | " +
                  okData,
              0);
    expectRun({"Press7.prf", "DB,", "Watch"},
              "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, 0 changed | " +
                  okData,
              0);
  }
  auto plc = startThreeBlocks(
      {"--port", std::to_string(port), "--info", "DB30:checksum=3C4D"});
  const std::string critical =
      "DRAVIK CRITICAL - Press line 7: 3 DB blocks, 460 bytes, 1 changed | "
      "changed=1;;0;0; " +
      kThreeBlocksData +
      "\n"
      "DB30 (checksum 1A2B -> 3C4D)\n";
  expectRun({"Press7.prf", "DB,", "Watch"}, critical, 2);
  // Held: every check of the hour is CRITICAL, as the first.
  expectRun({"Press7.prf", "DB,", "Watch"}, critical, 2);
  const fs::path record = state_ / "check_Press7.prf.DB.watch";
  spill(record, backdateHolds(slurp(record), 3600));
  expectRun(
      {"Press7.prf", "DB,", "Watch"},
      "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, 0 changed | " + okData,
      0);
  // The plugin's record, in the state folder; a sensor's record of the same
  // arguments would be named without "check_".
  EXPECT_EQ(namesIn(state_),
            std::set<std::string>{"check_Press7.prf.DB.watch"});
}

// A record that cannot be read is started anew, and the check says that
// changes since its last good run cannot be shown: WARNING, not OK, for the
// hold's hour.
TEST_F(PluginEndToEndTest, ALostBaselineIsAWarning) {
  const std::string okData = "changed=0;;0;0; " + kThreeBlocksData + "\n";
  auto plc = startThreeBlocks({});
  writeProfile("Press7.prf", plc->port());
  spill(state_ / "check_Press7.prf.DB.watch",
        "dravik change record 1 Press7.prf DB all\r\nDB1 unr");
  const std::string lost =
      "record " + launcher_.messagePath(state_ / "check_Press7.prf.DB.watch") +
      " unreadable (no end line); changes since its last good run cannot be "
      "shown";
  const std::string warning =
      "DRAVIK WARNING - Press line 7: " + lost + " | " + okData + lost + "\n";
  expectRun({"Press7.prf", "DB,", "Watch"}, warning, 1);
  // The warning is held for the hour, like a change.
  expectRun({"Press7.prf", "DB,", "Watch"}, warning, 1);
  const fs::path record = state_ / "check_Press7.prf.DB.watch";
  spill(record, backdateHolds(slurp(record), 3600));
  expectRun(
      {"Press7.prf", "DB,", "Watch"},
      "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, 0 changed | " + okData,
      0);
}

// Under "Watch" a change stays CRITICAL for its hold, until --approve makes
// what the check's record saw its baseline; the next check is OK. A
// selection whose record does not exist is refused, UNKNOWN.
TEST_F(PluginEndToEndTest, ApprovedChangesAreNoLongerCritical) {
  const std::string okData = "changed=0;;0;0; " + kThreeBlocksData + "\n";
  const std::string critical =
      "DRAVIK CRITICAL - Press line 7: 3 DB blocks, 460 bytes, 1 changed | "
      "changed=1;;0;0; " +
      kThreeBlocksData + "\nDB30 (checksum 1A2B -> 3C4D)\n";
  int port = 0;
  {
    auto plc = startThreeBlocks({"--info", "DB30:checksum=1A2B"});
    port = plc->port();
    writeProfile("Press7.prf", port);
    expectRun({"Press7.prf", "DB,", "Watch"},
              "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, change record "
              "started | " +
                  okData,
              0);
  }
  auto plc = startThreeBlocks(
      {"--port", std::to_string(port), "--info", "DB30:checksum=3C4D"});
  expectRun({"Press7.prf", "DB,", "Watch"}, critical, 2);
  expectRun({"Press7.prf", "DB,", "Watch"}, critical, 2);
  const std::string record =
      launcher_.messagePath(state_ / "check_Press7.prf.DB.watch");
  expectRun({"--approve", "Press7.prf", "DB,"},
            "record " + record + "\napproved: DB30 (checksum 1A2B -> 3C4D)\n",
            0);
  expectRun(
      {"Press7.prf", "DB,", "Watch"},
      "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes, 0 changed | " + okData,
      0);
  expectRun({"--approve", "Press7.prf", "DB,", "Blocks=30"},
            "DRAVIK UNKNOWN - record " +
                launcher_.messagePath(state_ / "check_Press7.prf.DB.30.watch") +
                " missing\n",
            3);
  EXPECT_EQ(namesIn(state_),
            (std::set<std::string>{"check_Press7.prf.DB.watch",
                                   "check_Press7.prf.DB.watch.log"}));
}

TEST_F(PluginEndToEndTest, UnknownWhenTheStateCannotBeLearnt) {
  // Nothing listens there: a check that reached for the PLC would be
  // CRITICAL.
  writeProfile("Press7.prf", freeLoopbackPort());
  const std::string missingProfile =
      "Error 1006: Profile " + launcher_.messagePath(home_ / "Missing.prf") +
      " missing...";
  const std::string nowhere = launcher_.messagePath(dir_ / "nowhere");
  struct Case {
    std::vector<std::string> args;  // the whole command line
    std::string output;
  };
  const Case cases[] = {
      {withFolders({"Missing.prf", "DB,"}),
       "DRAVIK UNKNOWN - " + missingProfile + "\n" + missingProfile + "\n"},
      {{"--home", nowhere, "Press7.prf", "DB,"},
       "DRAVIK UNKNOWN - Home folder " + nowhere + " missing\nHome folder " +
           nowhere + " missing\n"},
      {withFolders({}), usageError("no profile given")},
      {withFolders({"--bogus", "Press7.prf", "DB,"}),
       usageError("unknown option --bogus")},
      {withFolders({"-t", "0", "Press7.prf", "DB,"}),
       usageError("-t takes whole seconds from 1 to 3600")},
      {{"--home"}, usageError("--home takes a folder")},
      {withFolders({"Press7.prf", "DB"}),
       usageError("argument \"DB\": use TYPE, or TYPE,NoChk with TYPE one "
                  "of OB FB FC DB SFB SFC SDB")},
      {withFolders({"Press7.prf"}), usageError("no block type given")},
      {withFolders({"Press7.prf", "DB,", "watch"}),
       usageError("argument \"watch\": use Blocks=LIST, Watch or "
                  "Watch=MINUTES")},
      {withFolders({"Press7.prf", "DB,", "Watch=x"}),
       usageError("argument \"Watch=x\": use Watch or Watch=0 to 10080")},
      {withFolders({"Press7.prf", "DB,", "Blocks=1", "Blocks=2"}),
       usageError("argument \"Blocks=2\": use one Blocks=LIST only")},
      {{"--home", launcher_.messagePath(home_), "--state", nowhere,
        "Press7.prf", "DB,", "Watch"},
       "DRAVIK UNKNOWN - State folder " + nowhere + " missing\nState folder " +
           nowhere + " missing\n"},
      {{"-V"}, "check_dravik 3.2\n"},
      {{"--version"}, "check_dravik 3.2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult result = run(c.args);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exitStatus, 3) << result.howItEnded();
  }
}

TEST_F(PluginEndToEndTest, HelpIsUnknown) {
  const std::string help =
      "Usage: " + kUsage +
      "\n"
      "       check_dravik [-t SECONDS] [--home DIR] [--state DIR] "
      "[--warn-key-run-p] [--warn-protection-below LEVEL] PROFILE CPU, "
      "[Watch[=MINUTES]]\n"
      "       check_dravik [--home DIR] [--state DIR] --approve PROFILE "
      "TYPE,[NoChk] [Blocks=LIST]\n"
      "Reports the program blocks of one type of a Siemens S7 PLC as a\n"
      "monitoring plugin: exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 "
      "UNKNOWN.\n"
      "With CPU, it reports the station instead: the operating mode (STOP,\n"
      "HOLD or DEFECT CRITICAL, STARTUP WARNING), the key switch, the\n"
      "protection level and the CPU's identity; with Watch also what\n"
      "changed there (CRITICAL while held) and its new diagnostic events.\n"
      "  -t, --timeout SECONDS  time limit of the run, 1 to 3600 (default:\n"
      "                         the profile's SPS-MaxTime, else 50)\n"
      "  --home DIR             where the profiles are (default "
      "/etc/dravik)\n"
      "  --state DIR            where the trace file and the change records\n"
      "                         are written (default /var/lib/dravik)\n"
      "  --approve              approve, without the PLC, the changes held in\n"
      "                         the check's change record: they are no longer\n"
      "                         reported. Writes the record's path and each\n"
      "                         item approved, which its log (*.log) keeps;\n"
      "                         exit status 0, or 3 when refused. A Watch\n"
      "                         argument is accepted and ignored\n"
      "  --warn-key-run-p       CPU,: WARNING when the key switch is in RUN-P\n"
      "  --warn-protection-below LEVEL\n"
      "                         CPU,: WARNING when the valid protection\n"
      "                         level is below LEVEL (1 to 3)\n"
      "  -h, --help             this text\n"
      "  -V, --version          the version\n";
  for (const char* option : {"-h", "--help"}) {
    SCOPED_TRACE(option);
    RunResult result = run({option});
    EXPECT_EQ(result.output, help);
    EXPECT_EQ(result.exitStatus, 3) << result.howItEnded();
  }
}

}  // namespace
}  // namespace dravik
