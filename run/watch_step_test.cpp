// The change watch in whole runs on the fakes: the record a first run
// starts, what later runs report and when the record moves on, the record
// that cannot be read or written, and the document in each style, all
// compared whole.
#include "run/watch_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/block_fingerprints.h"
#include "testing/documents.h"
#include "testing/run_rig.h"

namespace dravik {
namespace {

const std::string kSummary = "(SPS) Press line 7: List Sizes Blocks for DB,";

// A record of data block `number` as Snap7 fills it, DB10's recipe by
// default (the fields of testing/block_fingerprints.h).
TS7BlockInfo recipeInfo(int number, int loadSize = 1116, int checksum = 0x1A2B,
                        const char* author = "ACME") {
  TS7BlockInfo info{};
  info.BlkType = Block_DB;
  info.BlkNumber = number;
  info.BlkLang = 5;
  info.BlkFlags = 1;
  info.MC7Size = loadSize - 92;
  info.LoadSize = loadSize;
  info.SBBLength = 20;
  info.CheckSum = checksum;
  info.Version = 1;
  std::memcpy(info.CodeDate, "2026/12/14", 11);
  std::memcpy(info.IntfDate, "2026/12/14", 11);
  std::strncpy(info.Author, author, sizeof info.Author - 1);
  std::memcpy(info.Header, "RECIPE", 7);
  return info;
}

// The record line of recipeInfo(number, loadSize, checksum, author).
std::string recipeLine(int number, int loadSize = 1116,
                       const std::string& checksum = "1A2B",
                       const std::string& author = "ACME") {
  return "DB" + std::to_string(number) +
         " load size=" + std::to_string(loadSize) +
         ";MC7 size=" + std::to_string(loadSize - 92) +
         ";local data=0;SBB length=20;checksum=" + checksum +
         ";version=1;language=5;flags=1;code date=2026/12/14;interface "
         "date=2026/12/14;author=" +
         author + ";family=;name=RECIPE";
}

constexpr char kRecordPath[] = "/inst/Plant.prf.DB.watch";
// A diagnostic run's record is named for the diagnostic profile, as its
// argument 1 is: setting a sensor up consumes no change of the sensor.
constexpr char kTracedRecordPath[] = "/inst/Profiler.Prf.DB.watch";
const Arguments kTraced = {"Profiler.Prf", "DB,", "Watch"};

// A whole record of all blocks in `blockLines`, for the sensor whose
// argument 1 is `profile`.
std::string record(const Lines& blockLines,
                   const std::string& profile = "Plant.prf") {
  std::string text = "dravik change record 1 " + profile + " DB all\r\n";
  for (const std::string& line : blockLines) text += line + "\r\n";
  return text + "end " + std::to_string(blockLines.size()) + "\r\n";
}

// Runs of "Plant.prf DB, Watch" on a PLC holding DB1 and DB10.
class WatchRig : public RunRig {
 public:
  explicit WatchRig(const std::string& style = "Xml\r\n") {
    install(style);
    addFile("/inst/Plant.prf",
            "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
            "Description: Press line 7\r\nSPS-MaxTime: 30\r\n");
    addFile("/inst/Profiler.Prf",
            "SPS-Profile: Plant.prf\r\nIP-Addr....: 127.0.0.1\r\n"
            "SPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Press line "
            "7\r\nSPS-MaxTime: 30\r\n");
    hold({1, 10});
  }

  // The PLC holds these data blocks, each with recipeInfo(number, 100 +
  // number).
  void hold(const std::vector<int>& numbers) {
    client.blocksList.DBCount = static_cast<int>(numbers.size());
    client.blockNumbers.clear();
    client.blockInfos.clear();
    for (int number : numbers) {
      client.blockNumbers.push_back(static_cast<uint16_t>(number));
      client.blockInfos[number] = recipeInfo(number, 100 + number);
    }
  }

  // One run of `arguments` with a fresh console.
  std::string runAgain(const Arguments& arguments = {"Plant.prf", "DB,",
                                                     "Watch"}) {
    platform.console.clear();
    platform.written.clear();
    run(arguments);
    return platform.console;
  }

  std::string recordText(const std::string& path = kRecordPath) const {
    auto found = platform.files.find(path);
    return found == platform.files.end() ? std::string() : found->second;
  }
};

std::string channel(int number) {
  return xmlChannelLines(
      {"DB" + std::to_string(number) + ":", std::to_string(100 + number)});
}

std::string document(const std::string& summaryEnd, int changed,
                     const std::string& blocks, bool warning = false) {
  return lines(
             {"", "<Prtg>", "", "<Text>" + kSummary + summaryEnd + "</Text>"}) +
         xmlChangedBlocksLines(changed, warning) + blocks +
         lines({"", "</Prtg>", ""});
}

// The fingerprint of recipeInfo(number, loadSize) as the survey takes it.
BlockFingerprint recipeAt(int loadSize) {
  BlockFingerprint f = recipeFingerprint();
  f.loadSize = static_cast<std::uint32_t>(loadSize);
  f.mc7Size = loadSize - 92;
  return f;
}

BlockOutcome outcome(int number, BlockOutcome::Kind kind, int loadSize = 0) {
  BlockOutcome o;
  o.kind = kind;
  o.number = number;
  if (kind == BlockOutcome::Kind::Read) o.fingerprint = recipeAt(loadSize);
  return o;
}

// A listed block in a few words: "DB5 1116;1024;0;...;RECIPE", every
// field in its record form, or "DB5 unread".
std::string shown(int number, const std::optional<BlockFingerprint>& f) {
  std::string text = "DB" + std::to_string(number);
  if (!f) return text + " unread";
  for (size_t index = 0; index < kFingerprintFields.size(); ++index) {
    text += index == 0 ? ' ' : ';';
    text += fieldText(*f, index);
  }
  return text;
}

struct ListedCase {
  std::string name;
  std::vector<int> table;
  std::vector<BlockOutcome> outcomes;
  std::vector<std::pair<int, std::optional<BlockFingerprint>>> listed;
};

TEST(ListedBlocksTest, EachListingTakesItsNumbersFirstRead) {
  using Kind = BlockOutcome::Kind;
  const ListedCase cases[] = {
      {"the table's order, not the numbers'",
       {10, 1},
       {outcome(10, Kind::Read, 110), outcome(1, Kind::Read, 101)},
       {{10, recipeAt(110)}, {1, recipeAt(101)}}},
      {"a failed request lists its block unread",
       {1, 2},
       {outcome(1, Kind::Failed), outcome(2, Kind::Read, 102)},
       {{1, std::nullopt}, {2, recipeAt(102)}}},
      {"a walk stopped by the time limit lists the rest unread",
       {1, 2, 3},
       {outcome(1, Kind::Read, 101), outcome(2, Kind::TimeUp)},
       {{1, recipeAt(101)}, {2, std::nullopt}, {3, std::nullopt}}},
      {"a number listed twice: both listings take its first read",
       {5, 7, 5},
       {outcome(5, Kind::Failed), outcome(7, Kind::Read, 107),
        outcome(5, Kind::Read, 105)},
       {{5, recipeAt(105)}, {7, recipeAt(107)}, {5, recipeAt(105)}}},
      {"a number read twice keeps its first fingerprint",
       {5, 5},
       {outcome(5, Kind::Read, 105), outcome(5, Kind::Read, 205)},
       {{5, recipeAt(105)}, {5, recipeAt(105)}}},
  };
  for (const ListedCase& c : cases) {
    std::vector<BlockEntry> table;
    for (int number : c.table) {
      table.push_back({"DB" + std::to_string(number) + ":", number});
    }
    std::vector<std::string> listed;
    for (const ListedBlock& block : listedBlocks(table, c.outcomes)) {
      listed.push_back(shown(block.number, block.fingerprint));
    }
    std::vector<std::string> expected;
    for (const auto& [number, fingerprint] : c.listed) {
      expected.push_back(shown(number, fingerprint));
    }
    EXPECT_EQ(listed, expected) << c.name;
  }
}

TEST(WatchRunTest, FirstRunStartsTheRecordThenReportsNoChange) {
  WatchRig rig;
  EXPECT_EQ(rig.runAgain(),
            document(" - change record started", 0, channel(1) + channel(10)));
  EXPECT_EQ(rig.recordText(),
            record({recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "1A2B")}));
  rig.journal.clear();
  rig.shareJournal();
  EXPECT_EQ(rig.runAgain(),
            document(" - no change", 0, channel(1) + channel(10)));
  // The record already holds what the run saw: it is not written again.
  for (const std::string& event : rig.journal) {
    EXPECT_FALSE(event.starts_with("replace ")) << event;
  }
}

struct ChangeCase {
  const char* label;
  std::function<void(WatchRig&)> change;
  std::string item;
};

TEST(WatchRunTest, SameSizeChangesAddedAndRemovedBlocksAreHeldForTheHold) {
  const ChangeCase cases[] = {
      {"checksum, same size",
       [](WatchRig& t) { t.client.blockInfos[10].CheckSum = 0x3C4D; },
       "DB10 (checksum 1A2B -> 3C4D)"},
      {"author and name",
       [](WatchRig& t) {
         std::memcpy(t.client.blockInfos[10].Author, "EVE\0", 4);
         std::memcpy(t.client.blockInfos[10].Header, "RECIPF", 6);
       },
       "DB10 (author \"ACME\" -> \"EVE\", name \"RECIPE\" -> \"RECIPF\")"},
      {"a block added",
       [](WatchRig& t) {
         t.hold({1, 10, 12});
       },
       "DB12 added"},
      {"a block removed", [](WatchRig& t) { t.hold({10}); }, "DB1 removed"},
      {"changed before added before removed",
       [](WatchRig& t) {
         t.hold({10, 12});
         t.client.blockInfos[10].Version = 2;
       },
       "DB10 (version 1 -> 2), DB12 added, DB1 removed"},
  };
  const std::string notify = "<NotifyChanged></NotifyChanged>";
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text =
        "<Text>" + kSummary + " - changed: " + c.item + "</Text>";
    WatchRig rig;
    rig.runAgain();
    c.change(rig);
    std::string changed = rig.runAgain();
    EXPECT_TRUE(changed.find(text) != std::string::npos) << changed;
    EXPECT_TRUE(changed.find(notify) != std::string::npos);
    // Held for "Watch"'s 60 minutes: reported in every run, the change
    // trigger's tag in the first run alone.
    rig.platform.utc += 59 * 60 + 59;
    std::string held = rig.runAgain();
    EXPECT_TRUE(held.find(text) != std::string::npos) << held;
    EXPECT_EQ(held.find(notify), std::string::npos) << held;
    rig.platform.utc += 1;
    EXPECT_TRUE(rig.runAgain().find(" - no change</Text>") !=
                std::string::npos);
    EXPECT_EQ(rig.recordText().rfind("dravik change record 1 ", 0), 0u)
        << "nothing held: version 1";
  }
}

TEST(WatchRunTest, Watch0ReportsEachChangeOnceAndWatchNHoldsForNMinutes) {
  const std::string changed = " - changed: DB10 (checksum 1A2B -> 3C4D)";
  for (const auto& [argument, minutes] :
       std::vector<std::pair<std::string, int>>{
           {"Watch=0", 0}, {"watch=1", 1}, {"WATCH=10080", 10080}}) {
    SCOPED_TRACE(argument);
    WatchRig rig;
    const Arguments arguments = {"Plant.prf", "DB,", argument};
    rig.runAgain(arguments);
    rig.client.blockInfos[10].CheckSum = 0x3C4D;
    EXPECT_TRUE(rig.runAgain(arguments).find(changed) != std::string::npos);
    if (minutes > 0) {
      rig.platform.utc += minutes * 60 - 1;
      EXPECT_TRUE(rig.runAgain(arguments).find(changed) != std::string::npos);
      rig.platform.utc += 1;
    }
    EXPECT_TRUE(rig.runAgain(arguments).find(" - no change") !=
                std::string::npos);
    EXPECT_EQ(rig.recordText(), record({recipeLine(1, 101, "1A2B"),
                                        recipeLine(10, 110, "3C4D")}));
  }
}

TEST(WatchRunTest, AChangeAndItsRevertAreBothSeenAndTheRecordSaysSince) {
  WatchRig rig;
  rig.runAgain();
  // The record holding DB10 with checksum 3C4D as `held`, the baseline
  // unmoved.
  auto holding = [](const std::string& held) {
    return lines({"dravik change record 2 Plant.prf DB all",
                  recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "1A2B"),
                  "held " + recipeLine(10, 110, "3C4D").insert(5, held),
                  "end 3"});
  };
  rig.client.blockInfos[10].CheckSum = 0x3C4D;
  rig.runAgain();
  EXPECT_EQ(rig.recordText(), holding("since=2026-12-15T10:32:07Z "));
  rig.platform.utc += 600;
  rig.client.blockInfos[10].CheckSum = 0x1A2B;
  const std::string back =
      " - changed: DB10 changed back (checksum 1A2B -> 3C4D -> 1A2B)";
  std::string reverted = rig.runAgain();
  EXPECT_TRUE(reverted.find(back) != std::string::npos) << reverted;
  EXPECT_TRUE(reverted.find("<NotifyChanged>") != std::string::npos);
  EXPECT_EQ(rig.recordText(), holding("since=2026-12-15T10:42:07Z back "));
  rig.platform.utc += 3599;
  EXPECT_TRUE(rig.runAgain().find(back) != std::string::npos);
  rig.platform.utc += 1;
  EXPECT_TRUE(rig.runAgain().find(" - no change") != std::string::npos);
  EXPECT_EQ(rig.recordText(),
            record({recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "1A2B")}));
}

TEST(WatchRunTest, AnOlderVersionOneRecordIsTheBaselineWithNothingHeld) {
  WatchRig rig;
  rig.addFile(kRecordPath, record({recipeLine(1, 101, "1A2B"),
                                   recipeLine(10, 110, "3C4D")}));
  EXPECT_TRUE(rig.runAgain().find(" - changed: DB10 (checksum 3C4D -> 1A2B)") !=
              std::string::npos);
}

TEST(WatchRunTest, AChangeBehindAFailedRequestIsReportedUntilACleanRun) {
  // Without a hold: reported until a clean run has shown it once.
  const Arguments arguments = {"Plant.prf", "DB,", "Watch=0"};
  WatchRig rig;
  rig.runAgain(arguments);
  const std::string before = rig.recordText();
  rig.client.blockInfos[10].CheckSum = 0x3C4D;
  // DB1's request is refused: the change of DB10 is reported, the record
  // keeps DB10's old line.
  rig.client.script("Cli_GetAgBlockInfo", {0x00C00000});
  rig.client.errorTexts[0x00C00000] = "CPU : Item not available";
  EXPECT_EQ(rig.runAgain(arguments),
            document(" - changed: DB10 (checksum 1A2B -> 3C4D)", 1,
                     lines({"<Error>1</Error>",
                            "<Text>Block-Info DB 1: SPS CPU : Item not "
                            "available</Text>",
                            ""}) +
                         channel(10)));
  EXPECT_EQ(rig.recordText(), before);
  // A clean run reports it once more and moves the record on.
  EXPECT_TRUE(rig.runAgain(arguments).find(
                  " - changed: DB10 (checksum 1A2B -> 3C4D)") !=
              std::string::npos);
  EXPECT_EQ(rig.recordText(),
            record({recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "3C4D")}));
  EXPECT_TRUE(rig.runAgain(arguments).find(" - no change") !=
              std::string::npos);
}

TEST(WatchRunTest, ARunWithAnErrorReleasesNothing) {
  WatchRig rig;
  rig.runAgain();
  rig.client.blockInfos[10].CheckSum = 0x3C4D;
  rig.runAgain();
  const std::string held = rig.recordText();
  // An hour later DB1's request is refused: DB10 stays held and reported.
  rig.platform.utc += 3600;
  rig.client.script("Cli_GetAgBlockInfo", {0x00C00000});
  rig.client.errorTexts[0x00C00000] = "CPU : Item not available";
  std::string failed = rig.runAgain();
  EXPECT_TRUE(failed.find(" - changed: DB10 (checksum 1A2B -> 3C4D)") !=
              std::string::npos)
      << failed;
  EXPECT_EQ(failed.find("<NotifyChanged>"), std::string::npos) << failed;
  EXPECT_EQ(rig.recordText(), held);
  // A clean run ends the hold and moves the baseline on.
  EXPECT_TRUE(rig.runAgain().find(" - no change") != std::string::npos);
  EXPECT_EQ(rig.recordText(),
            record({recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "3C4D")}));
}

TEST(WatchRunTest, RunsWithoutASummaryWriteNoChannelAndKeepTheRecord) {
  struct {
    const char* label;
    std::function<void(WatchRig&)> fail;
  } cases[] = {
      {"the list of all blocks fails",
       [](WatchRig& t) { t.client.script("Cli_ListBlocks", {0x00D20000}); }},
      {"the list of the type fails",
       [](WatchRig& t) {
         t.client.script("Cli_ListBlocksOfType", {0x00D20000});
       }},
      {"the clock raises (Error 1008)",
       [](WatchRig& t) { t.client.clockRaises = true; }},
      {"the time runs out with the lists",
       [](WatchRig& t) {
         t.client.onCall = [&t](const std::string& entry) {
           if (entry.starts_with("Cli_ListBlocksOfType")) {
             t.platform.monotonic += 30000;
           }
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WatchRig rig;
    rig.runAgain();
    const std::string before = rig.recordText();
    rig.client.blockInfos[10].CheckSum = 0x3C4D;
    c.fail(rig);
    std::string failed = rig.runAgain();
    EXPECT_EQ(failed.find("Changed blocks"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("<Text>" + kSummary), std::string::npos) << failed;
    EXPECT_EQ(rig.recordText(), before);
  }
}

TEST(WatchRunTest, TimeLimitInTheFirstWalkLeavesUnreadLinesAndNoFalseAdded) {
  WatchRig rig;
  rig.hold({1, 10, 12});
  rig.client.onCall = [&rig](const std::string& entry) {
    if (entry == "Cli_GetAgBlockInfo 65 10") rig.platform.monotonic += 30000;
  };
  rig.client.script("Cli_GetAgBlockInfo", {0, 0x000A274C});
  EXPECT_EQ(rig.runAgain(),
            document(" - change record started", 0,
                     channel(1) + lines({"<Error>1</Error>",
                                         "<Text>Error 1010: Time limit of 30 s "
                                         "reached...</Text>",
                                         ""})));
  EXPECT_EQ(rig.recordText(),
            record({recipeLine(1, 101, "1A2B"), "DB10 unread", "DB12 unread"}));
  rig.client.onCall = nullptr;
  rig.platform.monotonic = 0;
  EXPECT_EQ(rig.runAgain(), document(" - no change", 0,
                                     channel(1) + channel(10) + channel(12)));
  EXPECT_EQ(rig.recordText(),
            record({recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "1A2B"),
                    recipeLine(12, 112, "1A2B")}));
}

TEST(WatchRunTest, AnUnreadableRecordIsStartedAnew) {
  const std::string good =
      record({recipeLine(1, 101, "1A2B"), recipeLine(10, 110, "1A2B")},
             "Profiler.Prf");
  const struct {
    std::string contents;
    std::string reason;
  } cases[] = {
      {"", "empty"},
      {"dravik change record 1 Plant.prf DB all\r\nend 0\r\n",
       "not a record of these arguments"},
      {good.substr(0, good.size() - 8), "no end line"},
      {"dravik change record 1 Profiler.Prf DB all\r\nDB1 unread\r\nDB1 "
       "unread\r\nend 2\r\n",
       "line 3 malformed"},
      {"dravik change record 1 Profiler.Prf DB all\r\nDB1 unread\r\nend "
       "2\r\n",
       "end line 3 wrong"},
      {std::string(1, '\0') + good, "not a record of these arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    WatchRig rig;
    rig.addFile(kTracedRecordPath, c.contents);
    // The summary says it as before; the Changed blocks result carries
    // PRTG's warning, and the trace the record's path and the reason.
    EXPECT_EQ(rig.runAgain(kTraced),
              document(" - change record unreadable, started anew", 0,
                       channel(1) + channel(10), true));
    // The record holds the warning for the hold's 60 minutes.
    const std::string lost = "lost since=2026-12-15T10:32:07Z " + c.reason;
    std::string held = good;
    held.replace(held.find("record 1"), 8, "record 2");
    held.replace(held.rfind("end 2"), 5, lost + "\r\nend 3");
    EXPECT_EQ(rig.recordText(kTracedRecordPath), held);
    const std::string warning =
        "VEY Warning: record " + std::string(kTracedRecordPath) +
        " unreadable (" + c.reason +
        "); changes since its last good run cannot be shown";
    EXPECT_TRUE(maskTimes(rig.traceFile()).find(warning) != std::string::npos)
        << rig.traceFile();
    EXPECT_TRUE(maskTimes(rig.traceFile())
                    .find("VEY Record unreadable, started anew: "
                          "Profiler.Prf.DB.watch\r\nhh:mm:ss SPS Ending "
                          "Connection...") != std::string::npos)
        << rig.traceFile();
    rig.platform.utc += 3599;
    EXPECT_EQ(rig.runAgain(kTraced),
              document(" - no change", 0, channel(1) + channel(10), true));
    EXPECT_TRUE(maskTimes(rig.traceFile()).find(warning) != std::string::npos)
        << rig.traceFile();
    rig.platform.utc += 1;
    EXPECT_EQ(rig.runAgain(kTraced),
              document(" - no change", 0, channel(1) + channel(10)));
    EXPECT_EQ(rig.recordText(kTracedRecordPath), good);
  }
}

TEST(WatchRunTest, ARecordThatCannotBeWrittenIsError1011AfterEveryLine) {
  // A record that is to be started, in a run that ends with Error 1010.
  WatchRig rig;
  const std::string before = rig.recordText(kTracedRecordPath);
  rig.platform.unreplaceable.insert(kTracedRecordPath);
  rig.client.onCall = [&rig](const std::string& entry) {
    if (entry == "Cli_GetAgBlockInfo 65 10") rig.platform.monotonic += 30000;
  };
  rig.client.script("Cli_GetAgBlockInfo", {0, 0x000A274C});
  EXPECT_EQ(
      rig.runAgain({"Profiler.Prf", "DB,", "Watch"}),
      document(
          " - change record started", 0,
          channel(1) +
              lines({"<Error>1</Error>",
                     "<Text>Error 1010: Time limit of 30 s "
                     "reached...</Text>",
                     "", "<Error>1</Error>",
                     "<Text>Error 1011: Change record not written...</Text>",
                     ""})));
  EXPECT_EQ(rig.recordText(kTracedRecordPath), before);
  EXPECT_TRUE(
      maskTimes(rig.traceFile())
          .find("hh:mm:ss SPS Error 1010: Time limit of 30 s "
                "reached...\r\nhh:mm:ss VEY Error 1011: Change record "
                "not written... /inst/Profiler.Prf.DB.watch: Permission "
                "denied (13)\r\nhh:mm:ss SPS Ending Connection...") !=
      std::string::npos)
      << rig.traceFile();
}

// The documents keep Error 1011's text alone; the trace names the record
// and the system's reason, in words that do not depend on the system's
// language.
TEST(WatchRunTest, Error1011TracesTheRecordAndTheReason) {
  const std::string error = "Error 1011: Change record not written...";
  const std::string summary = kSummary + " - change record started";
  struct {
    const char* style;
    int error;
    std::string document;
    std::string reason;
  } cases[] = {
      {"Xml\r\n", 13,
       document(
           " - change record started", 0,
           channel(1) + channel(10) +
               lines({"<Error>1</Error>", "<Text>" + error + "</Text>", ""})),
       "Permission denied (13)"},
      {"Statistic\r\n", 28,
       lines({"# " + summary, "Message.Changed_blocks: Changed blocks (Blocks)",
              "Statistic.Changed_blocks: 0", "", "Message.DB1_: DB1: (Bytes)",
              "Statistic.DB1_: 101", "", "Message.DB10_: DB10: (Bytes)",
              "Statistic.DB10_: 110", "", "# Error: " + error, ""}),
       "No space left on device (28)"},
      {"Context\r\n", 30,
       lines({"# " + summary,
              "ConText.Changed_blocks 0, <Changed blocks (Blocks)>",
              "ConText.DB1_ 101, <DB1: (Bytes)>",
              "ConText.DB10_ 110, <DB10: (Bytes)>", "# Error: " + error, ""}),
       "Read-only file system (30)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    WatchRig rig(c.style);
    rig.platform.unreplaceable.insert(kTracedRecordPath);
    rig.platform.replaceError = c.error;
    EXPECT_EQ(rig.runAgain(kTraced), c.document);
    std::string trace = maskTimes(rig.traceFile());
    EXPECT_TRUE(
        trace.ends_with("hh:mm:ss VEY Error 1011: Change record not "
                        "written... /inst/Profiler.Prf.DB.watch: " +
                        c.reason + "\r\nhh:mm:ss SPS Ending Connection...\r\n"))
        << trace;
  }
}

TEST(WatchRunTest, TraceNamesEachChangeThenTheRecord) {
  WatchRig rig;
  rig.runAgain(kTraced);
  rig.hold({10, 12});
  rig.client.blockInfos[10].CheckSum = 0x3C4D;
  rig.runAgain(kTraced);
  std::string trace = maskTimes(rig.traceFile());
  EXPECT_TRUE(
      trace.find("hh:mm:ss SPS Block-Info DB 12: OK\r\n"
                 "hh:mm:ss VEY Change: DB10 (checksum 1A2B -> 3C4D)\r\n"
                 "hh:mm:ss VEY Change: DB12 added\r\n"
                 "hh:mm:ss VEY Change: DB1 removed\r\n"
                 "hh:mm:ss VEY Record written: Profiler.Prf.DB.watch\r\n"
                 "hh:mm:ss SPS Ending Connection...\r\n") != std::string::npos)
      << trace;
}

TEST(WatchRunTest, EachStyleShowsTheChannelFirst) {
  WatchRig statistic("Statistic\r\n");
  // Eleven blocks: the watch's channel and the first nine show.
  std::vector<int> numbers;
  for (int n = 1; n <= 11; ++n) numbers.push_back(n);
  statistic.hold(numbers);
  statistic.runAgain();
  statistic.client.blockInfos[11].CheckSum = 0x3C4D;
  std::string expected =
      lines({"# " + kSummary + " - changed: DB11 (checksum 1A2B -> 3C4D)",
             "Message.Changed_blocks: Changed blocks (Blocks)",
             "Statistic.Changed_blocks: 1", ""});
  for (int n = 1; n <= 9; ++n) {
    std::string key = "DB" + std::to_string(n);
    expected +=
        lines({"Message." + key + "_: " + key + ": (Bytes)",
               "Statistic." + key + "_: " + std::to_string(100 + n), ""});
  }
  EXPECT_EQ(statistic.runAgain(), expected + "\r\n");

  WatchRig context("Context\r\n");
  context.runAgain();
  context.client.blockInfos[1].CheckSum = 0x0001;
  EXPECT_EQ(context.runAgain(),
            lines({"# " + kSummary + " - changed: DB1 (checksum 1A2B -> 0001)",
                   "ConText.Changed_blocks 1, <Changed blocks (Blocks)>",
                   "ConText.DB1_ 101, <DB1: (Bytes)>",
                   "ConText.DB10_ 110, <DB10: (Bytes)>", ""}));
}

TEST(WatchRunTest, SelectionsAndTypesKeepRecordsOfTheirOwn) {
  WatchRig rig;
  rig.runAgain({"Plant.prf", "DB,", "Blocks=1-5", "Watch"});
  rig.runAgain({"Plant.prf", "DB,", "Watch", "Blocks=10"});
  rig.runAgain({"Plant.prf", "FB,", "Watch"});
  EXPECT_EQ(rig.platform.files.count("/inst/Plant.prf.DB.1-5.watch"), 1u);
  EXPECT_EQ(rig.platform.files.count("/inst/Plant.prf.DB.10.watch"), 1u);
  EXPECT_EQ(rig.platform.files.count("/inst/Plant.prf.FB.watch"), 1u);
  EXPECT_EQ(rig.platform.files.count(kRecordPath), 0u);
  // A change in DB10 is news to the sensor that watches DB10 only.
  rig.client.blockInfos[10].CheckSum = 0x3C4D;
  EXPECT_TRUE(rig.runAgain({"Plant.prf", "DB,", "Blocks=1-5", "Watch"})
                  .find(" - no change") != std::string::npos);
  EXPECT_TRUE(rig.runAgain({"Plant.prf", "DB,", "Watch", "Blocks=10"})
                  .find(" - changed: DB10 (checksum 1A2B -> 3C4D)") !=
              std::string::npos);
}

TEST(WatchRunTest, OnlyAWholeArgumentThreeToFiveSwitchesItOn) {
  struct {
    Arguments arguments;
    bool watched;
  } cases[] = {
      {{"Plant.prf", "DB,", "Watch"}, true},
      {{"Plant.prf", "DB,", " Watch\t"}, true},
      // A second watch argument is Error 1012.
      {{"Plant.prf", "DB,", "Watch", "Watch"}, false},
      {{"Plant.prf", "DB,", "x", "y", "Watch"}, true},
      {{"Plant.prf", "DB,", "x", "y", "z", "Watch"}, false},
      {{"Plant.prf", "DB,Watch"}, false},
      // In any letter case.
      {{"Plant.prf", "DB,", "watch"}, true},
      {{"Plant.prf", "DB,", " WATCH=30 "}, true},
      {{"Plant.prf", "DB,", "Watch!"}, false},
      {{"Plant.prf", "Watch"}, false},
  };
  for (const auto& c : cases) {
    WatchRig rig;
    std::string written = rig.runAgain(c.arguments);
    EXPECT_EQ(written.find("Changed blocks") != std::string::npos, c.watched)
        << written;
    EXPECT_EQ(rig.platform.files.count(kRecordPath) +
                  rig.platform.files.count("/inst/Plant.prf.Watch.watch"),
              c.watched ? 1u : 0u);
  }
}

TEST(WatchRunTest, ThePlcsTextsCannotBreakTheDocument) {
  WatchRig rig;
  rig.runAgain();
  std::memcpy(rig.client.blockInfos[10].Author, "<&\">|\\\x01", 8);
  std::string changed = rig.runAgain();
  EXPECT_TRUE(changed.find("author \"ACME\" -> "
                           "\"\\x3C\\x26\\x22\\x3E\\x7C\\x5C\\x01\"") !=
              std::string::npos)
      << changed;
  EXPECT_EQ(rig.recordText().find('<'), std::string::npos);
}

}  // namespace
}  // namespace dravik
