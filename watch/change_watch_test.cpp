// The change watch: what counts as a change, what the record becomes, and
// how the changes read in the summary.
#include "watch/change_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/block_fingerprints.h"

namespace dravik {
namespace {

using Kind = BlockChange::Kind;
using Start = WatchOutcome::Start;

PreviousRecord recordOf(RecordEntries entries) {
  return {PreviousRecord::State::Read, std::move(entries), {}};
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
  const PreviousRecord missing{PreviousRecord::State::Missing, {}, {}};
  const PreviousRecord unreadable{
      PreviousRecord::State::Unreadable, {}, "empty"};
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

}  // namespace
}  // namespace dravik
