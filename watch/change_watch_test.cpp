// The change watch: what counts as a change, what the record becomes, and
// how the changes read in the summary.
#include "watch/change_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/block_fingerprints.h"

namespace dravik {
namespace {

using Kind = BlockChange::Kind;
using Start = WatchOutcome::Start;

PreviousRecord recordOf(RecordEntries entries) {
  return {PreviousRecord::State::Read, std::move(entries), {}, {}, {}};
}

// recipeFingerprint() with `change` applied.
BlockFingerprint recipeWith(
    const std::function<void(BlockFingerprint&)>& change) {
  BlockFingerprint f = recipeFingerprint();
  change(f);
  return f;
}

std::vector<std::string> itemsOf(const WatchOutcome& outcome) {
  std::vector<std::string> items;
  for (const BlockChange& change : outcome.changes) {
    items.push_back(changeItem(change, "DB"));
  }
  return items;
}

struct FieldCase {
  std::function<void(BlockFingerprint&)> change;
  std::string item;
};

TEST(WatchChangeTest, EachFieldChangedAloneIsNamedAlone) {
  const FieldCase cases[] = {
      {[](auto& f) { f.loadSize = 1120; }, "DB10 (load size 1116 -> 1120)"},
      {[](auto& f) { f.mc7Size = 1028; }, "DB10 (MC7 size 1024 -> 1028)"},
      {[](auto& f) { f.localData = 4; }, "DB10 (local data 0 -> 4)"},
      {[](auto& f) { f.sbbLength = 0; }, "DB10 (SBB length 20 -> 0)"},
      {[](auto& f) { f.checksum = 0x3C4D; }, "DB10 (checksum 1A2B -> 3C4D)"},
      {[](auto& f) { f.checksum = 0x0001; }, "DB10 (checksum 1A2B -> 0001)"},
      {[](auto& f) { f.version = 17; }, "DB10 (version 1 -> 17)"},
      {[](auto& f) { f.language = 1; }, "DB10 (language 5 -> 1)"},
      {[](auto& f) { f.flags = 9; }, "DB10 (flags 1 -> 9)"},
      {[](auto& f) { f.codeDate = "2026/12/15"; },
       "DB10 (code date 2026/12/14 -> 2026/12/15)"},
      {[](auto& f) { f.interfaceDate = "2027/01/01"; },
       "DB10 (interface date 2026/12/14 -> 2027/01/01)"},
      {[](auto& f) { f.author = "EVE"; }, "DB10 (author \"ACME\" -> \"EVE\")"},
      {[](auto& f) { f.family = "TANK\\x22"; },
       "DB10 (family \"\" -> \"TANK\\x22\")"},
      {[](auto& f) { f.name = ""; }, "DB10 (name \"RECIPE\" -> \"\")"},
  };
  for (const FieldCase& c : cases) {
    WatchOutcome outcome = watchBlocks(recordOf({{10, recipeFingerprint()}}),
                                       {{10, recipeWith(c.change)}}, false);
    EXPECT_EQ(outcome.start, Start::Compared);
    EXPECT_EQ(itemsOf(outcome), std::vector<std::string>{c.item});
  }
}

TEST(WatchChangeTest, SeveralFieldsInTheRecordsOrder) {
  BlockFingerprint now = recipeWith([](auto& f) {
    f.author = "EVE";
    f.codeDate = "2026/12/15";
    f.checksum = 0x3C4D;
    f.mc7Size = 1028;
    f.loadSize = 1120;
  });
  WatchOutcome outcome =
      watchBlocks(recordOf({{10, recipeFingerprint()}}), {{10, now}}, false);
  EXPECT_EQ(itemsOf(outcome),
            std::vector<std::string>{
                "DB10 (load size 1116 -> 1120, MC7 size 1024 -> 1028, checksum "
                "1A2B -> 3C4D, code date 2026/12/14 -> 2026/12/15, author "
                "\"ACME\" -> \"EVE\")"});
  ASSERT_EQ(outcome.changes.size(), 1u);
  EXPECT_EQ(outcome.changes[0].fields[2], (FieldChange{4, "1A2B", "3C4D"}));

  BlockFingerprint everything;
  EXPECT_EQ(changeItem(watchBlocks(recordOf({{7, recipeFingerprint()}}),
                                   {{7, everything}}, false)
                           .changes.at(0),
                       "FB"),
            "FB7 (load size 1116 -> 0, MC7 size 1024 -> 0, SBB length 20 -> 0, "
            "checksum 1A2B -> 0000, version 1 -> 0, language 5 -> 0, flags 1 "
            "-> 0, code date 2026/12/14 -> , interface date 2026/12/14 -> , "
            "author \"ACME\" -> \"\", name \"RECIPE\" -> \"\")");
}

TEST(WatchChangeTest, ChangedThenAddedThenRemovedEachInNumberOrder) {
  BlockFingerprint f = recipeFingerprint();
  BlockFingerprint g = recipeWith([](auto& x) { x.checksum = 0x3C4D; });
  RecordEntries before = {{1, f}, {3, f}, {5, f},
                          {8, f}, {9, f}, {12, std::nullopt}};
  // Listed out of order, DB5 twice (its first listing counts).
  std::vector<ListedBlock> now = {{20, f}, {9, g}, {5, f},  {2, f},
                                  {5, g},  {3, g}, {12, f}, {15, f}};
  WatchOutcome outcome = watchBlocks(recordOf(before), now, false);
  EXPECT_EQ(itemsOf(outcome),
            (std::vector<std::string>{"DB3 (checksum 1A2B -> 3C4D)",
                                      "DB9 (checksum 1A2B -> 3C4D)",
                                      "DB2 added", "DB15 added", "DB20 added",
                                      "DB1 removed", "DB8 removed"}));
  EXPECT_EQ(outcome.record,
            (RecordEntries{
                {2, f}, {3, g}, {5, f}, {9, g}, {12, f}, {15, f}, {20, f}}));
}

struct RuleCase {
  const char* rule;
  PreviousRecord previous;
  std::vector<ListedBlock> listed;
  bool error;
  Start start;
  std::vector<std::string> items;
  RecordEntries record;
};

TEST(WatchRecordTest, WhatTheRecordBecomes) {
  BlockFingerprint f = recipeFingerprint();
  BlockFingerprint g = recipeWith([](auto& x) { x.name = "NEW"; });
  const PreviousRecord missing{PreviousRecord::State::Missing, {}, {}, {}, {}};
  const PreviousRecord unreadable{
      PreviousRecord::State::Unreadable, {}, "empty", {}, {}};
  const RuleCase cases[] = {
      {"a first run starts the record, unread blocks unread",
       missing,
       {{1, f}, {2, std::nullopt}},
       false,
       Start::Started,
       {},
       {{1, f}, {2, std::nullopt}}},
      {"a first run starts the record even after an error",
       missing,
       {{1, f}, {2, std::nullopt}},
       true,
       Start::Started,
       {},
       {{1, f}, {2, std::nullopt}}},
      {"an unreadable record is started anew",
       unreadable,
       {{1, g}},
       true,
       Start::StartedAnew,
       {},
       {{1, g}}},
      {"a first run of no blocks starts an empty record",
       missing,
       {},
       false,
       Start::Started,
       {},
       {}},
      {"no change",
       recordOf({{1, f}, {2, std::nullopt}}),
       {{1, f}, {2, std::nullopt}},
       false,
       Start::Compared,
       {},
       {{1, f}, {2, std::nullopt}}},
      {"a clean run records what it saw",
       recordOf({{1, f}, {2, f}}),
       {{1, g}, {3, f}},
       false,
       Start::Compared,
       {"DB1 (name \"RECIPE\" -> \"NEW\")", "DB3 added", "DB2 removed"},
       {{1, g}, {3, f}}},
      {"after an error changed, added and removed blocks keep their lines",
       recordOf({{1, f}, {2, f}}),
       {{1, g}, {3, f}},
       true,
       Start::Compared,
       {"DB1 (name \"RECIPE\" -> \"NEW\")", "DB3 added", "DB2 removed"},
       {{1, f}, {2, f}}},
      {"an unread line is filled without a report",
       recordOf({{1, std::nullopt}}),
       {{1, g}},
       false,
       Start::Compared,
       {},
       {{1, g}}},
      {"an unread line is filled after an error too",
       recordOf({{1, std::nullopt}, {2, f}}),
       {{1, g}, {2, g}},
       true,
       Start::Compared,
       {"DB2 (name \"RECIPE\" -> \"NEW\")"},
       {{1, g}, {2, f}}},
      {"a block not read keeps its line",
       recordOf({{1, f}, {2, std::nullopt}}),
       {{1, std::nullopt}, {2, std::nullopt}},
       false,
       Start::Compared,
       {},
       {{1, f}, {2, std::nullopt}}},
      {"a new block not read is not added yet and gets no line",
       recordOf({{1, f}}),
       {{1, f}, {2, std::nullopt}},
       false,
       Start::Compared,
       {},
       {{1, f}}},
      {"a new block not read gets no line after an error either",
       recordOf({{1, f}}),
       {{1, f}, {2, std::nullopt}},
       true,
       Start::Compared,
       {},
       {{1, f}}},
      {"an unread line of a block no longer listed is removed",
       recordOf({{1, std::nullopt}}),
       {},
       false,
       Start::Compared,
       {"DB1 removed"},
       {}},
      {"every block removed after an error keeps its line",
       recordOf({{1, std::nullopt}, {4, f}}),
       {},
       true,
       Start::Compared,
       {"DB1 removed", "DB4 removed"},
       {{1, std::nullopt}, {4, f}}},
  };
  for (const RuleCase& c : cases) {
    WatchOutcome outcome = watchBlocks(c.previous, c.listed, c.error);
    EXPECT_EQ(outcome.start, c.start) << c.rule;
    EXPECT_EQ(itemsOf(outcome), c.items) << c.rule;
    EXPECT_EQ(outcome.record, c.record) << c.rule;
  }
}

TEST(WatchRecordTest, AChangeShowsUntilACleanRunHasShownIt) {
  BlockFingerprint f = recipeFingerprint();
  BlockFingerprint g = recipeWith([](auto& x) { x.checksum = 0x3C4D; });
  PreviousRecord record = recordOf({{10, f}});
  const bool errors[] = {true, true, false, false};
  const size_t changes[] = {1, 1, 1, 0};
  for (size_t run = 0; run < 4; ++run) {
    WatchOutcome outcome = watchBlocks(record, {{10, g}}, errors[run]);
    EXPECT_EQ(outcome.changes.size(), changes[run]) << "run " << run;
    record = recordOf(outcome.record);
  }
}

TEST(WatchRecordTest, ABlockAddedWhileItCouldNotBeReadIsReportedWhenItIs) {
  BlockFingerprint f = recipeFingerprint();
  PreviousRecord record = recordOf({{1, f}});
  // Block 2 appears, but its information request fails.
  WatchOutcome first = watchBlocks(record, {{1, f}, {2, std::nullopt}}, true);
  EXPECT_TRUE(first.changes.empty());
  // The next run reads it: its addition is reported, then no more.
  WatchOutcome second =
      watchBlocks(recordOf(first.record), {{1, f}, {2, f}}, false);
  EXPECT_EQ(itemsOf(second), (std::vector<std::string>{"DB2 added"}));
  WatchOutcome third =
      watchBlocks(recordOf(second.record), {{1, f}, {2, f}}, false);
  EXPECT_TRUE(third.changes.empty());
}

WatchOutcome outcomeWith(Start start, std::vector<BlockChange> changes = {}) {
  WatchOutcome outcome;
  outcome.start = start;
  outcome.changes = std::move(changes);
  return outcome;
}

constexpr char kSummary[] = "(SPS) Press line 7: List Sizes Blocks for DB,";

// One run of a watch with a hold: when (minutes after the first run),
// what it listed, whether it reported an error, and the items it reports,
// "!" before a fresh one.
struct HoldStep {
  int minute;
  std::vector<ListedBlock> listed;
  bool error;
  std::vector<std::string> items;
};

struct HoldCase {
  const char* what;
  int holdMinutes;
  std::vector<HoldStep> steps;
};

// DB10 and DB20 as recipeFingerprint() in the baseline; the runs' outcome
// carried from one to the next as the record would carry it.
void runHoldCase(const HoldCase& c) {
  SCOPED_TRACE(c.what);
  PreviousRecord previous =
      recordOf({{10, recipeFingerprint()}, {20, recipeFingerprint()}});
  for (const HoldStep& step : c.steps) {
    SCOPED_TRACE("minute " + std::to_string(step.minute));
    const int64_t start = 1797330727;
    WatchOutcome outcome =
        watchBlocks(previous, step.listed, step.error,
                    {start + step.minute * 60, c.holdMinutes * 60});
    std::vector<std::string> items;
    for (const BlockChange& change : outcome.changes) {
      items.push_back((change.fresh ? "!" : "") + changeItem(change, "DB"));
    }
    EXPECT_EQ(items, step.items);
    previous = recordOf(outcome.record);
    previous.held = outcome.held;
  }
}

TEST(WatchHoldTest, AChangeStaysReportedUntilItsHoldEnds) {
  const BlockFingerprint a = recipeWith([](auto& f) { f.checksum = 0x3C4D; });
  const BlockFingerprint b = recipeWith([](auto& f) { f.checksum = 0x5E6F; });
  const BlockFingerprint r = recipeFingerprint();
  const std::string toA = "DB10 (checksum 1A2B -> 3C4D)";
  const std::string toB = "DB10 (checksum 1A2B -> 5E6F)";
  const std::string backFromA =
      "DB10 changed back (checksum 1A2B -> 3C4D -> 1A2B)";
  const HoldCase cases[] = {
      {"held, then released with the baseline moved on",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {30, {{10, a}, {20, r}}, false, {toA}},
        {59, {{10, a}, {20, r}}, false, {toA}},
        {60, {{10, a}, {20, r}}, false, {}},
        {61, {{10, a}, {20, r}}, false, {}},
        {62, {{10, r}, {20, r}}, false, {"!DB10 (checksum 3C4D -> 1A2B)"}}}},
      {"a second change restarts the hold",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {30, {{10, b}, {20, r}}, false, {"!" + toB}},
        {89, {{10, b}, {20, r}}, false, {toB}},
        {90, {{10, b}, {20, r}}, false, {}}}},
      {"a change and its revert both stay seen",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {10, {{10, r}, {20, r}}, false, {"!" + backFromA}},
        {69, {{10, r}, {20, r}}, false, {backFromA}},
        {70, {{10, r}, {20, r}}, false, {}},
        {71, {{10, a}, {20, r}}, false, {"!" + toA}}}},
      {"changed back, then changed again",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {10, {{10, r}, {20, r}}, false, {"!" + backFromA}},
        {20, {{10, b}, {20, r}}, false, {"!" + toB}}}},
      {"a run with an error releases nothing",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {60, {{10, a}, {20, std::nullopt}}, true, {toA}},
        {90, {{10, a}, {20, r}}, true, {toA}},
        {91, {{10, a}, {20, r}}, false, {}}}},
      {"a held block this run could not read is reported as recorded",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {30, {{10, std::nullopt}, {20, r}}, true, {toA}},
        {61, {{10, std::nullopt}, {20, r}}, true, {toA}},
        {62, {{10, a}, {20, r}}, false, {}}}},
      {"a change found in a run with an error is held all the same",
       60,
       {{0, {{10, a}, {20, std::nullopt}}, true, {"!" + toA}},
        {1, {{10, a}, {20, r}}, false, {toA}},
        {60, {{10, a}, {20, r}}, false, {}}}},
      {"added, then removed",
       60,
       {{0, {{10, r}, {20, r}, {30, r}}, false, {"!DB30 added"}},
        {5, {{10, r}, {20, r}}, false, {"!DB30 added and removed"}},
        {64, {{10, r}, {20, r}}, false, {"DB30 added and removed"}},
        {65, {{10, r}, {20, r}}, false, {}},
        {66, {{10, r}, {20, r}}, false, {}}}},
      {"removed, then back as it was",
       60,
       {{0, {{10, r}}, false, {"!DB20 removed"}},
        {5, {{10, r}, {20, r}}, false, {"!DB20 removed and back"}},
        {65, {{10, r}, {20, r}}, false, {}}}},
      {"removed, then back changed",
       60,
       {{0, {{10, r}}, false, {"!DB20 removed"}},
        {5, {{10, r}, {20, a}}, false, {"!DB20 (checksum 1A2B -> 3C4D)"}}}},
      {"each block held on its own, in the report's order",
       60,
       {{0, {{10, a}, {20, r}, {30, r}}, false, {"!" + toA, "!DB30 added"}},
        {30, {{10, a}, {30, r}}, false, {toA, "DB30 added", "!DB20 removed"}},
        {60, {{10, a}, {30, r}}, false, {"DB20 removed"}},
        {90, {{10, a}, {30, r}}, false, {}}}},
      {"a clock turned back counts the hold from the new now",
       60,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {-100, {{10, a}, {20, r}}, false, {toA}},
        {-41, {{10, a}, {20, r}}, false, {toA}},
        {-40, {{10, a}, {20, r}}, false, {}}}},
      {"Watch=0: reported once, as without a hold",
       0,
       {{0, {{10, a}, {20, r}}, false, {"!" + toA}},
        {1, {{10, a}, {20, r}}, false, {}}}},
      {"Watch=0: a change found in a run with an error is found again",
       0,
       {{0, {{10, a}, {20, std::nullopt}}, true, {"!" + toA}},
        {1, {{10, a}, {20, r}}, false, {"!" + toA}},
        {2, {{10, a}, {20, r}}, false, {}}}},
  };
  for (const HoldCase& c : cases) runHoldCase(c);
}

TEST(WatchHoldTest, ARecordWithHeldItemsUnderWatch0ReleasesThemUnreported) {
  const BlockFingerprint a = recipeWith([](auto& f) { f.checksum = 0x3C4D; });
  PreviousRecord previous = recordOf({{10, recipeFingerprint()}});
  previous.held = {{10, {100, a, false, std::nullopt}}};
  WatchOutcome quiet = watchBlocks(previous, {{10, a}}, false, {200, 0});
  EXPECT_TRUE(quiet.changes.empty());
  EXPECT_TRUE(quiet.held.empty());
  EXPECT_EQ(quiet.record, (RecordEntries{{10, a}}));
  // In a run with an error it stays, reported.
  WatchOutcome kept = watchBlocks(previous, {{10, a}}, true, {200, 0});
  EXPECT_EQ(itemsOf(kept),
            std::vector<std::string>{"DB10 (checksum 1A2B -> 3C4D)"});
  EXPECT_EQ(kept.held, previous.held);
}

TEST(WatchHoldTest, AFutureTimeIsTakenAsNow) {
  const BlockFingerprint a = recipeWith([](auto& f) { f.checksum = 0x3C4D; });
  PreviousRecord previous = recordOf({{10, recipeFingerprint()}});
  previous.held = {{10, {5000, a, false, std::nullopt}}};
  previous.lost = LostBaseline{9000, "empty"};
  WatchOutcome outcome = watchBlocks(previous, {{10, a}}, false, {1000, 60});
  ASSERT_EQ(outcome.changes.size(), 1u);
  EXPECT_EQ(outcome.changes[0].since, 1000);
  EXPECT_FALSE(outcome.changes[0].fresh);
  EXPECT_EQ(outcome.held.at(10).since, 1000);
  EXPECT_EQ(outcome.lost, (LostBaseline{1000, "empty"}));
}

TEST(WatchHoldTest, ALostBaselineIsHeldLikeAChange) {
  PreviousRecord unreadable{
      PreviousRecord::State::Unreadable, {}, "empty", {}, {}};
  const std::vector<ListedBlock> listed = {{10, recipeFingerprint()}};
  WatchOutcome anew = watchBlocks(unreadable, listed, false, {1000, 3600});
  EXPECT_EQ(anew.start, Start::StartedAnew);
  EXPECT_EQ(anew.lost, (LostBaseline{1000, "empty"}));
  // Without a hold the warning is the starting run's alone.
  EXPECT_FALSE(watchBlocks(unreadable, listed, false, {1000, 0}).lost);

  PreviousRecord held = recordOf(anew.record);
  held.lost = anew.lost;
  EXPECT_EQ(watchBlocks(held, listed, false, {4599, 3600}).lost, anew.lost);
  // Only a run without an error ends it.
  EXPECT_EQ(watchBlocks(held, listed, true, {4600, 3600}).lost, anew.lost);
  EXPECT_FALSE(watchBlocks(held, listed, false, {4600, 3600}).lost);
}

TEST(WatchSummaryTest, EachStateAndTheChangesInOrder) {
  EXPECT_EQ(summaryWithChanges(kSummary, outcomeWith(Start::Compared), "DB"),
            std::string(kSummary) + " - no change");
  EXPECT_EQ(summaryWithChanges(kSummary, outcomeWith(Start::Started), "DB"),
            std::string(kSummary) + " - change record started");
  EXPECT_EQ(
      summaryWithChanges(kSummary, outcomeWith(Start::StartedAnew), "DB"),
      std::string(kSummary) + " - change record unreadable, started anew");
  WatchOutcome outcome =
      outcomeWith(Start::Compared, {{Kind::Changed, 10, {{4, "1A2B", "3C4D"}}},
                                    {Kind::Added, 12, {}},
                                    {Kind::Removed, 3, {}}});
  EXPECT_EQ(summaryWithChanges(kSummary, outcome, "DB"),
            "(SPS) Press line 7: List Sizes Blocks for DB, - changed: DB10 "
            "(checksum 1A2B -> 3C4D), DB12 added, DB3 removed");
}

// `count` (at most 1000) added blocks DB1000, DB1001, ...: items of 12
// characters.
WatchOutcome addedBlocks(int count) {
  WatchOutcome outcome = outcomeWith(Start::Compared);
  for (int i = 0; i < count; ++i) {
    outcome.changes.push_back({Kind::Added, 1000 + i, {}});
  }
  return outcome;
}

struct CutCase {
  size_t summaryLength;
  int changes;
  // The items that stay, then the "and N more" item if any.
  int kept;
  std::string more;
};

TEST(WatchSummaryTest, StaysWithin1000CharactersAtEveryBoundary) {
  // " - changed: " is 12 characters, each item 12 and ", " 2 between them:
  // with a summary of S characters, n items are S + 10 + 14n long, k items
  // and an "and N more" item of m characters S + 12 + 14k + m.
  const CutCase cases[] = {
      // Exactly 1000 with every item, then one more character.
      {920, 5, 5, ""},
      {921, 5, 4, "and 1 more"},
      // Exactly 1000 with four items and "and 1 more", then one more.
      {922, 5, 4, "and 1 more"},
      {923, 5, 3, "and 2 more"},
      {930, 5, 3, "and 2 more"},
      // The number's digits count: "and 34 more", "and 931 more".
      {50, 100, 66, "and 34 more"},
      {0, 1000, 69, "and 931 more"},
      // Room for the "and N more" item alone, up to exactly 1000.
      {974, 3, 0, "and 3 more"},
      {978, 3, 0, "and 3 more"},
  };
  for (const CutCase& c : cases) {
    std::string summary(c.summaryLength, 's');
    std::string expected = summary + " - changed: ";
    for (int i = 0; i < c.kept; ++i) {
      if (i > 0) expected += ", ";
      expected += "DB" + std::to_string(1000 + i) + " added";
    }
    if (!c.more.empty()) expected += (c.kept > 0 ? ", " : "") + c.more;
    std::string whole =
        summaryWithChanges(summary, addedBlocks(c.changes), "DB");
    EXPECT_EQ(whole, expected) << c.summaryLength << " " << c.changes;
    EXPECT_LE(whole.size(), kMaxSummaryLength);
  }
}

TEST(WatchSummaryTest, ALongSummaryIsCutOnlyWhenNothingElseFits) {
  const std::string suffix = " - changed: and 3 more";
  std::string exact(kMaxSummaryLength - suffix.size(), 's');
  EXPECT_EQ(summaryWithChanges(exact, addedBlocks(3), "DB"), exact + suffix);
  EXPECT_EQ(summaryWithChanges(exact + "tt", addedBlocks(3), "DB"),
            exact + suffix);
  std::string noChange(kMaxSummaryLength - 12, 's');
  EXPECT_EQ(
      summaryWithChanges(noChange + "tt", outcomeWith(Start::Compared), "DB"),
      noChange + " - no change");
  // Never inside a UTF-8 sequence: "\xC3\xA4" is one character.
  std::string started(kMaxSummaryLength - 24 - 1, 's');
  EXPECT_EQ(summaryWithChanges(started + "\xC3\xA4",
                               outcomeWith(Start::Started), "DB"),
            started + " - change record started");
}

TEST(WatchHeldChangesTest, EachKindInTheReportsOrderAsARunThatHoldsThem) {
  const BlockFingerprint r = recipeFingerprint();
  const BlockFingerprint a = recipeWith([](auto& x) { x.checksum = 0x3C4D; });
  ChangeRecord record;
  record.baseline = {{5, r}, {10, r}, {20, r}, {30, r}, {40, r}};
  record.held = {
      {3, {100, r, false, std::nullopt}},
      {5, {200, std::nullopt, false, std::nullopt}},
      {7, {300, std::nullopt, true, r}},
      {10, {400, r, true, a}},
      {20, {500, r, true, std::nullopt}},
      {40, {600, a, false, std::nullopt}},
  };
  record.lost = LostBaseline{50, "empty"};
  const std::vector<BlockChange> changes = heldChanges(record);
  std::vector<std::string> items;
  for (const BlockChange& change : changes) {
    items.push_back(changeItem(change, "DB"));
    EXPECT_FALSE(change.fresh) << items.back();
  }
  EXPECT_EQ(items, (std::vector<std::string>{
                       "DB10 changed back (checksum 1A2B -> 3C4D -> 1A2B)",
                       "DB40 (checksum 1A2B -> 3C4D)", "DB3 added",
                       "DB7 added and removed", "DB5 removed",
                       "DB20 removed and back"}));
  EXPECT_EQ(changes[0].since, 400);
  EXPECT_EQ(changes[4].since, 200);

  // What a run that sees every block as its item holds it reports, while
  // the holds last.
  PreviousRecord previous;
  previous.state = PreviousRecord::State::Read;
  previous.entries = record.baseline;
  previous.held = record.held;
  const std::vector<ListedBlock> listed = {
      {3, r}, {10, r}, {20, r}, {30, r}, {40, a}};
  WatchOutcome run = watchBlocks(previous, listed, false, {700, 3600});
  EXPECT_EQ(run.changes, changes);
  EXPECT_TRUE(heldChanges({record.baseline, {}, record.lost}).empty());
}

}  // namespace
}  // namespace dravik
