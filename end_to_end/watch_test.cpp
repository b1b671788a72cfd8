// End-to-end runs of the change watch ("Watch"): the built sensor against
// dravik-plcsim, whose data block 10 changes its checksum, and nothing else,
// between runs, in a temporary installation directory. Documents, traces and
// change records are compared whole, byte for byte. The same cases run the
// native build, or dravik.exe under Wine when the environment names it
// (testing/sensor_launcher.h; cmake/WineSuite.cmake runs this suite there).
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/block_fingerprints.h"
#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/sensor_launcher.h"
#include "testing/tool_process.h"
#include "util/lines.h"
#include "util/text.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

// The record of the sensor "Press7.prf DB, Watch".
constexpr char kRecord[] = "Press7.prf.DB.watch";

constexpr char kSummary[] = "(SPS) Press line 7: List Sizes Blocks for DB,";

// DB10's checksum before and after its program changed.
constexpr char kOldChecksum[] = "1A2B";
constexpr char kNewChecksum[] = "3C4D";

// The record of data blocks 1 and 10 for argument 1 `profile`, DB10 with
// `checksum`: DB1 as Snap7's server describes a block of 120 bytes, DB10 as
// recipeFingerprint() but for the checksum.
std::string expectedRecord(const std::string& checksum,
                           const std::string& profile = "Press7.prf") {
  return lines({"dravik change record 1 " + profile + " DB all",
                "DB1 load size=212;MC7 size=120;local data=0;SBB length=20;"
                "checksum=0000;version=1;language=5;flags=1;code "
                "date=1999/11/18;interface date=1999/11/18;author=;family=;"
                "name=",
                "DB10 " + replaceAll(kRecipeFields, "checksum=1A2B",
                                     "checksum=" + checksum),
                "end 2"});
}

// The Xml document of a watched run over data blocks 1 and 10: the summary
// ending with `words` and `changed` changed blocks.
std::string expectedDocument(const std::string& words, int changed,
                             const std::string& error = "", bool fresh = true) {
  return watchedRunDocument(std::string(kSummary) + " - " + words, changed,
                            {{"DB1:", "212"}, {"DB10:", "1116"}}, error, fresh);
}

// The user an approval names in its log: the one this test runs as (under
// Wine, the Windows user Wine makes of it, who has the same name).
std::string approvingUser() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

const std::string kStarted = expectedDocument("change record started", 0);
const std::string kNoChange = expectedDocument("no change", 0);

class WatchEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { write("Dravik.Style", "Xml\r\n"); }

  void write(const std::string& name, const std::string& contents) {
    spill(dir_ / name, contents);
  }
  std::string read(const std::string& name) { return slurp(dir_ / name); }

  // Stops the PLC if it runs and starts it anew, holding DB1 of 120 bytes
  // (the server's own block information) and DB10 of 1024 bytes, whose
  // information is recipeFingerprint()'s but for `checksum`; the profile
  // and the diagnostic profile standing for it name the new port.
  void startPlc(const std::string& checksum) {
    plc_.reset();
    plc_ = startPlcSim(
        {"--db", "1:120", "--db", "10:1024", "--info",
         "DB10:checksum=" + checksum +
             ",load=1116,mc7=1024,local=0,sbb=20,version=1,language=5,"
             "flags=1,code-date=2026/12/14,interface-date=2026/12/14,"
             "author=ACME,name=RECIPE"});
    write("Press7.prf", pressLineProfile(plc_->port()));
    write("Profiler.Prf",
          pressLineProfile(plc_->port(), "SPS-Profile: Press7.prf\r\n"));
  }

  // Runs the sensor, which must end by itself with status 0.
  RunResult run(const std::vector<std::string>& args) {
    RunResult result = launcher_.run(args, dir_, kRunLimitSeconds);
    EXPECT_EQ(result.howItEnded(), "exit status 0");
    return result;
  }

  // The folder's entries other than the style file, the profiles and the
  // trace: the records and whatever a run left beside them.
  std::set<std::string> recordFiles() {
    std::set<std::string> names = namesIn(dir_);
    for (const char* known :
         {"Dravik.Style", "Press7.prf", "Profiler.Prf", kTraceFile}) {
      names.erase(known);
    }
    return names;
  }

  const SensorLauncher launcher_ = SensorLauncher::fromEnvironment();
  const TempFolder folder_{"dravik-watch-"};
  const fs::path& dir_ = folder_.path();
  std::unique_ptr<ToolProcess> plc_;
};

// "Watch=0" holds no change: each is reported by the run that finds it
// alone.
TEST_F(WatchEndToEndTest, SameSizeChecksumChangeIsReportedInTheNextRunOnly) {
  // Without a hold: reported by the run that finds it, and by no other.
  const std::vector<std::string> watch = {"Press7.prf", "DB,", "Watch=0"};
  startPlc(kOldChecksum);
  EXPECT_EQ(run(watch).output, kStarted);
  EXPECT_EQ(read(kRecord), expectedRecord(kOldChecksum));

  startPlc(kNewChecksum);
  EXPECT_EQ(run(watch).output,
            expectedDocument("changed: DB10 (checksum 1A2B -> 3C4D)", 1));
  EXPECT_EQ(read(kRecord), expectedRecord(kNewChecksum));

  EXPECT_EQ(run(watch).output, kNoChange);
  EXPECT_EQ(read(kRecord), expectedRecord(kNewChecksum));
  EXPECT_EQ(recordFiles(), std::set<std::string>{kRecord});
  EXPECT_FALSE(fs::exists(dir_ / kTraceFile));
}

// "Watch" holds a change for an hour: every run reports it, the change
// trigger's tag only the first, and the record keeps it with the time it
// was first seen. A record whose hold began an hour ago releases it.
TEST_F(WatchEndToEndTest, AChangeIsHeldUntilItsHourHasPassed) {
  const std::vector<std::string> watch = {"Profiler.Prf", "DB,", "Watch"};
  const std::string changed = "changed: DB10 (checksum 1A2B -> 3C4D)";
  const std::string record = "Profiler.Prf.DB.watch";
  startPlc(kOldChecksum);
  EXPECT_EQ(run(watch).output, kStarted);
  startPlc(kNewChecksum);
  EXPECT_EQ(run(watch).output, expectedDocument(changed, 1));
  const std::string held =
      lines({"dravik change record 2 Profiler.Prf DB all",
             splitLines(expectedRecord(kOldChecksum, "Profiler.Prf"))[1],
             "DB10 " + std::string(kRecipeFields),
             "held DB10 since=YYYY-MM-DDThh:mm:ssZ " +
                 replaceAll(kRecipeFields, "checksum=1A2B", "checksum=3C4D"),
             "end 3"});
  EXPECT_EQ(maskUtcTimes(read(record)), held);
  EXPECT_EQ(run(watch).output, expectedDocument(changed, 1, "", false));
  EXPECT_TRUE(maskTimes(maskUtcTimes(read(kTraceFile)))
                  .find("hh:mm:ss VEY Held since YYYY-MM-DDThh:mm:ssZ: DB10 "
                        "(checksum 1A2B -> 3C4D)\r\nhh:mm:ss VEY Record "
                        "unchanged: Profiler.Prf.DB.watch\r\n") !=
              std::string::npos)
      << read(kTraceFile);
  EXPECT_EQ(maskUtcTimes(read(record)), held);

  // Held for 59 minutes: still reported.
  write(record, backdateHolds(read(record), 59 * 60));
  EXPECT_EQ(run(watch).output, expectedDocument(changed, 1, "", false));
  // An hour: released, and the baseline moves on.
  write(record, backdateHolds(read(record), 60));
  EXPECT_EQ(run(watch).output, kNoChange);
  EXPECT_EQ(read(record), expectedRecord(kNewChecksum, "Profiler.Prf"));
}

// A record that cannot be read is started anew with a warning that is
// held like a change.
TEST_F(WatchEndToEndTest, ALostBaselineWarnsForTheHold) {
  const std::vector<std::string> watch = {"Press7.prf", "DB,", "Watch"};
  startPlc(kOldChecksum);
  write(kRecord, "dravik change record 1 Press7.prf DB all\r\nDB1 unr");
  const std::string warned = watchedRunDocument(
      std::string(kSummary) + " - change record unreadable, started anew", 0,
      {{"DB1:", "212"}, {"DB10:", "1116"}});
  std::string document = run(watch).output;
  EXPECT_EQ(document,
            replaceAll(warned, "<Value>0</Value>\r\n",
                       "<Value>0</Value>\r\n<Warning>1</Warning>\r\n"));
  EXPECT_EQ(
      maskUtcTimes(read(kRecord)),
      replaceAll(
          replaceAll(expectedRecord(kOldChecksum), "record 1", "record 2"),
          "end 2", "lost since=YYYY-MM-DDThh:mm:ssZ no end line\r\nend 3"));
  EXPECT_EQ(run(watch).output,
            replaceAll(kNoChange, "<Value>0</Value>\r\n",
                       "<Value>0</Value>\r\n<Warning>1</Warning>\r\n"));
  write(kRecord, backdateHolds(read(kRecord), 3600));
  EXPECT_EQ(run(watch).output, kNoChange);
  EXPECT_EQ(read(kRecord), expectedRecord(kOldChecksum));
}

// Two sensors whose profile names differ only where a file name cannot
// show it keep two records: neither takes the other's for its own. Under
// Wine too, where "+" and "_" are told apart as well.
TEST_F(WatchEndToEndTest, ProfilesThatSanitizeAlikeKeepRecordsOfTheirOwn) {
  startPlc(kOldChecksum);
  write("Press+7.prf", pressLineProfile(plc_->port()));
  write("Press_7.prf", pressLineProfile(plc_->port()));
  for (const char* profile : {"Press+7.prf", "Press_7.prf"}) {
    EXPECT_EQ(run({profile, "DB,", "Watch=0"}).output, kStarted) << profile;
  }
  startPlc(kNewChecksum);
  write("Press+7.prf", pressLineProfile(plc_->port()));
  write("Press_7.prf", pressLineProfile(plc_->port()));
  for (const char* profile : {"Press_7.prf", "Press+7.prf"}) {
    EXPECT_EQ(run({profile, "DB,", "Watch=0"}).output,
              expectedDocument("changed: DB10 (checksum 1A2B -> 3C4D)", 1))
        << profile;
  }
  std::set<std::string> records = recordFiles();
  records.erase("Press+7.prf");
  records.erase("Press_7.prf");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.count("Press_7.prf.DB.watch"), 1u);
  EXPECT_EQ(read("Press_7.prf.DB.watch"),
            expectedRecord(kNewChecksum, "Press_7.prf"));
  records.erase("Press_7.prf.DB.watch");
  EXPECT_EQ(read(*records.begin()),
            expectedRecord(kNewChecksum, "Press\\x2B7.prf"));
}

// The diagnostic profile as argument 1 is a sensor of its own, with its own
// record, named after that argument.
TEST_F(WatchEndToEndTest, TraceNamesTheChangeAndTheRecord) {
  const std::vector<std::string> watch = {"Profiler.Prf", "DB,", "Watch=0"};
  const Lines head = {"hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
                      "hh:mm:ss VEY Params: Press7.prf DB, Watch=0",
                      "hh:mm:ss VEY IP=127.0.0.1,SPS=S7-300",
                      "hh:mm:ss SPS Starting Connection...",
                      "hh:mm:ss SPS Connection-Type: OP",
                      "hh:mm:ss SPS Unit Connection: OK",
                      "hh:mm:ss SPS Connected: 127.0.0.1 Rack=0, Slot=2",
                      "hh:mm:ss PDU Requested = 480",
                      "hh:mm:ss PDU Negotiated = 480",
                      "hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
                      "hh:mm:ss SPS List Blocks in AG: OK",
                      "hh:mm:ss SPS List Blocks of Type: OK",
                      "hh:mm:ss SPS Block-Info DB 1: OK",
                      "hh:mm:ss SPS Block-Info DB 10: OK"};
  const Lines end = {"hh:mm:ss SPS Ending Connection..."};
  struct TracedRun {
    const char* label;
    const char* checksum;  // DB10's, as the PLC serves it
    std::string document;
    Lines watchLines;  // between the last Block-Info line and the end
  };
  const TracedRun runs[] = {
      {"first run",
       kOldChecksum,
       kStarted,
       {"hh:mm:ss VEY Record started: Profiler.Prf.DB.watch"}},
      {"changed",
       kNewChecksum,
       expectedDocument("changed: DB10 (checksum 1A2B -> 3C4D)", 1),
       {"hh:mm:ss VEY Change: DB10 (checksum 1A2B -> 3C4D)",
        "hh:mm:ss VEY Record written: Profiler.Prf.DB.watch"}},
      {"unchanged: the record is left as it is",
       kNewChecksum,
       kNoChange,
       {"hh:mm:ss VEY Record unchanged: Profiler.Prf.DB.watch"}},
  };
  std::string serving;
  for (const TracedRun& traced : runs) {
    SCOPED_TRACE(traced.label);
    if (serving != traced.checksum) {
      serving = traced.checksum;
      startPlc(serving);
    }
    EXPECT_EQ(run(watch).output, traced.document);
    EXPECT_EQ(maskTimes(read(kTraceFile)),
              lines(concat({head, traced.watchLines, end})));
    EXPECT_EQ(read("Profiler.Prf.DB.watch"),
              expectedRecord(traced.checksum, "Profiler.Prf"));
  }
  EXPECT_EQ(recordFiles(), std::set<std::string>{"Profiler.Prf.DB.watch"});
}

TEST_F(WatchEndToEndTest, ChangedRunsInStatisticAndContext) {
  const std::vector<std::string> watch = {"Press7.prf", "DB,", "Watch=0"};
  startPlc(kOldChecksum);
  EXPECT_EQ(run(watch).output, kStarted);
  struct StyleCase {
    const char* style;
    const char* checksum;  // DB10's, as the PLC serves it
    std::string document;
  };
  const StyleCase cases[] = {
      {"Statistic\r\n", kNewChecksum,
       lines({"# " + std::string(kSummary) +
                  " - changed: DB10 (checksum 1A2B -> 3C4D)",
              "Message.Changed_blocks: Changed blocks (Blocks)",
              "Statistic.Changed_blocks: 1", "", "Message.DB1_: DB1: (Bytes)",
              "Statistic.DB1_: 212", "", "Message.DB10_: DB10: (Bytes)",
              "Statistic.DB10_: 1116", "", ""})},
      {"Context\r\n", kOldChecksum,
       lines({"# " + std::string(kSummary) +
                  " - changed: DB10 (checksum 3C4D -> 1A2B)",
              "ConText.Changed_blocks 1, <Changed blocks (Blocks)>",
              "ConText.DB1_ 212, <DB1: (Bytes)>",
              "ConText.DB10_ 1116, <DB10: (Bytes)>", ""})},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.style);
    startPlc(c.checksum);
    write("Dravik.Style", c.style);
    EXPECT_EQ(run(watch).output, c.document);
    EXPECT_EQ(read(kRecord), expectedRecord(c.checksum));
  }
}

// Twenty runs of one sensor race on its record: each reads it missing or
// whole (a start or no change), and the replaces leave one whole record and
// no temporary file.
TEST_F(WatchEndToEndTest, TwentyRunsAtOnceLeaveOneWholeRecord) {
  constexpr int kRuns = 20;
  startPlc(kOldChecksum);
  const TempFolder outputs{"dravik-watch-outputs-"};
  auto outputFile = [&](int i) {
    return outputs.path() / ("run" + std::to_string(i) + ".out");
  };
  // Each child reports through its file: nothing a child asserts reaches
  // the test.
  int ended = runForkedTogether(kRuns, [&](int i) {
    RunResult result =
        launcher_.run({"Press7.prf", "DB,", "Watch"}, dir_, kRunLimitSeconds);
    spill(outputFile(i), result.output);
    return result.exitStatus == 0 && !result.timedOut;
  });
  EXPECT_EQ(ended, kRuns) << "runs that did not end with status 0";
  int started = 0;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    std::string output = slurp(outputFile(i));
    EXPECT_TRUE(output == kStarted || output == kNoChange) << output;
    if (output == kStarted) ++started;
  }
  // Not checked: how the race went this time.
  std::printf("[ e2e      ] %d of %d runs found no record\n", started, kRuns);
  EXPECT_EQ(recordFiles(), std::set<std::string>{kRecord});
  EXPECT_EQ(read(kRecord), expectedRecord(kOldChecksum));
}

// A record whose name a folder holds cannot be written: the run reports
// everything else, then Error 1011, and leaves the folder as it was.
TEST_F(WatchEndToEndTest, RecordNameTakenByAFolder) {
  startPlc(kOldChecksum);
  fs::create_directory(dir_ / kRecord);
  write(std::string(kRecord) + "/kept", "not a record\r\n");
  EXPECT_EQ(run({"Press7.prf", "DB,", "Watch"}).output,
            expectedDocument("change record started", 0,
                             "Error 1011: Change record not written..."));
  EXPECT_TRUE(fs::is_directory(dir_ / kRecord));
  EXPECT_EQ(namesIn(dir_ / kRecord), std::set<std::string>{"kept"});
  EXPECT_EQ(read(std::string(kRecord) + "/kept"), "not a record\r\n");
  EXPECT_EQ(recordFiles(), std::set<std::string>{kRecord});
}

// A temporary file of the record whose process no longer exists is removed
// by the next run that writes the record, on both builds; another record's
// is not. (No process has the id 2147483640: it is above Linux's highest
// and no Windows process under Wine has it.)
TEST_F(WatchEndToEndTest, ARunRemovesTheTemporaryFilesOfRunsThatAreGone) {
  startPlc(kOldChecksum);
  const std::string gone = std::string(kRecord) + ".2147483640.tmp";
  const std::string other = "Other.prf.DB.watch.2147483640.tmp";
  write(gone, "half a rec");
  write(other, "half a rec");
  EXPECT_EQ(run({"Press7.prf", "DB,", "Watch"}).output, kStarted);
  EXPECT_EQ(recordFiles(), (std::set<std::string>{kRecord, other}));
  EXPECT_EQ(read(kRecord), expectedRecord(kOldChecksum));
}

// "Watch" holds a change for 60 minutes: the runs after the one that found
// it report it again, until --approve makes what the record saw its
// baseline; the next run then finds no change. Under Wine too: dravik.exe
// approves the record it wrote itself.
TEST_F(WatchEndToEndTest, ApprovedChangesAreNoLongerReported) {
  const std::vector<std::string> watch = {"Press7.prf", "DB,", "Watch"};
  const std::vector<std::string> approve = {"--approve", "Press7.prf", "DB,"};
  const std::string changed =
      expectedDocument("changed: DB10 (checksum 1A2B -> 3C4D)", 1);
  startPlc(kOldChecksum);
  EXPECT_EQ(run(watch).output, kStarted);
  startPlc(kNewChecksum);
  EXPECT_EQ(run(watch).output, changed);
  // Held: reported again, without the change trigger.
  EXPECT_EQ(run(watch).output,
            replaceAll(changed, "<NotifyChanged></NotifyChanged>\r\n", ""));
  const std::string heldRecord = read(kRecord);
  const size_t since = heldRecord.find("since=");
  ASSERT_NE(since, std::string::npos) << heldRecord;
  EXPECT_EQ(heldRecord,
            lines({"dravik change record 2 Press7.prf DB all",
                   splitLines(expectedRecord(kOldChecksum))[1],
                   splitLines(expectedRecord(kOldChecksum))[2],
                   "held " + splitLines(expectedRecord(kNewChecksum))[2].insert(
                                 5, heldRecord.substr(since, 27)),
                   "end 3"}));

  const std::string path = launcher_.messagePath(dir_ / kRecord);
  const std::string item = "DB10 (checksum 1A2B -> 3C4D)";
  const int64_t before = std::time(nullptr);
  EXPECT_EQ(run(approve).output,
            lines({"record " + path, "approved: " + item}));
  EXPECT_EQ(read(kRecord), expectedRecord(kNewChecksum));
  EXPECT_EQ(run(watch).output, kNoChange);
  EXPECT_EQ(run(approve).output, lines({"record " + path, "nothing held"}));
  const int64_t after = std::time(nullptr);

  // One line per approval, each at a time between the test's readings.
  const std::vector<std::string> log =
      splitLines(read(std::string(kRecord) + ".log"));
  ASSERT_EQ(log.size(), 2u) << read(std::string(kRecord) + ".log");
  const std::string by = " approved by " + approvingUser() + ": ";
  int64_t previous = before;
  for (const auto& [line, what] :
       {std::pair{log[0], item},
        std::pair{log[1], std::string("nothing held")}}) {
    std::optional<int64_t> time = parseUtcTime(line.substr(0, 20));
    ASSERT_TRUE(time.has_value()) << line;
    EXPECT_GE(*time, previous);
    EXPECT_LE(*time, after);
    previous = *time;
    EXPECT_EQ(line.substr(20), by + what);
  }
  EXPECT_EQ(read(std::string(kRecord) + ".log").back(), '\n');
  EXPECT_EQ(recordFiles(),
            (std::set<std::string>{kRecord, std::string(kRecord) + ".log"}));
}

// A record another user owns is refused, untouched and unlogged: the
// replaced record would be the approver's, which the monitor's account
// could then not replace. As root, who can give the record away: natively,
// and under Wine when the suite runs as root (scripts/wine-env.sh alone; the
// Windows suite's user cannot), where Wine shows a file of another Unix
// user as owned by another account.
TEST_F(WatchEndToEndTest, ARecordOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  const std::string record =
      replaceAll(expectedRecord(kOldChecksum), "end 2",
                 "held DB10 since=2026-12-15T10:32:07Z removed\r\nend 3");
  write(kRecord, record);
  ASSERT_EQ(::chown((dir_ / kRecord).c_str(), 65534, 65534), 0);
  RunResult result =
      launcher_.run({"--approve", "Press7.prf", "DB,"}, dir_, kRunLimitSeconds);
  EXPECT_EQ(result.output,
            lines({"record " + launcher_.messagePath(dir_ / kRecord) +
                   " belongs to another user; approve as the user the "
                   "monitor runs the sensor as"}));
  EXPECT_EQ(result.exitStatus, 1) << result.howItEnded();
  EXPECT_EQ(read(kRecord), record);
  EXPECT_EQ(recordFiles(), std::set<std::string>{kRecord});
}

// Runs killed at random moments, each of them writing a new record: the
// record is never torn, and the temporary files of the killed runs are gone
// once a later run has replaced the record. Natively: a Windows process
// under Wine does not end when the test kills wine.
TEST_F(WatchEndToEndTest, KilledRunsLeaveAWholeRecordAndNothingThatGrows) {
  if (launcher_.windows()) GTEST_SKIP() << "killing runs natively only";
  constexpr int kKills = 40;
  constexpr int kBlocks = 400;
  std::vector<std::string> plcArgs;
  for (int number = 1; number <= kBlocks; ++number) {
    plcArgs.push_back("--db");
    plcArgs.push_back(std::to_string(number) + ":" + std::to_string(number));
  }
  plc_ = startPlcSim(plcArgs);
  write("Press7.prf", pressLineProfile(plc_->port()));
  const std::vector<std::string> args = {"Press7.prf", "DB,", "Watch"};
  // A run that starts the record, for the record each run writes and for
  // how long a run takes.
  auto started = std::chrono::steady_clock::now();
  run(args);
  const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count();
  const std::string whole = read(kRecord);
  std::random_device seed;
  const unsigned seedValue = seed();
  std::printf("[ e2e      ] kills at random moments, seed %u, a run %lld ms\n",
              seedValue, static_cast<long long>(runMs));
  std::mt19937 random(seedValue);
  std::uniform_int_distribution<long long> moment(0, runMs + 5);
  int orphans = 0;
  pid_t lastKilled = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    // Without a record, every run writes one.
    fs::remove(dir_ / kRecord);
    std::unique_ptr<ChildProcess> child = launcher_.start(args, dir_);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    child->kill(SIGKILL);
    ASSERT_TRUE(child->waitForExit(std::chrono::seconds(kRunLimitSeconds)));
    lastKilled = child->pid();
    for (const std::string& name : recordFiles()) {
      if (name == kRecord) {
        EXPECT_EQ(read(kRecord), whole) << "a torn record";
      } else {
        EXPECT_TRUE(name.starts_with(std::string(kRecord) + ".") &&
                    name.ends_with(".tmp"))
            << name;
        ++orphans;
      }
    }
  }
  // Not checked: how many kills landed while a record was written (the
  // window is short). The last killed run is made to have left what such a
  // kill leaves: half a record under its own temporary name.
  std::printf("[ e2e      ] %d temporary files of killed runs seen\n", orphans);
  write(std::string(kRecord) + "." + std::to_string(lastKilled) + ".tmp",
        whole.substr(0, whole.size() / 2));
  fs::remove(dir_ / kRecord);
  run(args);
  EXPECT_EQ(recordFiles(), std::set<std::string>{kRecord});
  EXPECT_EQ(read(kRecord), whole);
}

}  // namespace
}  // namespace dravik
