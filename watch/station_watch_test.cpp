// The station watch: what counts as a change of the station, how it is held
// and released, what is new in the diagnostic buffer, and how the changes
// read in the summary and an approval.
#include "watch/station_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/station_records.h"

namespace dravik {
namespace {

using Start = WatchOutcome::Start;
using Kind = StationChange::Kind;

// A program-relevant event (programEventText gives it a text) and one that
// is not.
constexpr uint16_t kProgramId = 0x4304;
constexpr uint16_t kOtherId = 0x4302;

DiagnosticEntry entryOf(uint16_t id, uint8_t second = 0) {
  return diagnosticEntryOf(id, second);
}

const std::string kKey = "program-checksum";
const std::string kV = "0002F475";
const std::string kA = "0002F476";
const std::string kB = "0002F477";

PreviousStation readOf(StationRecord record) {
  return {PreviousStation::State::Read, std::move(record), {}};
}

StationRecord baselineOf(std::map<std::string, std::string> fields) {
  StationRecord record;
  record.fields = std::move(fields);
  return record;
}

// The items, "!" before each fresh one.
std::vector<std::string> itemsOf(const StationOutcome& outcome) {
  std::vector<std::string> items;
  for (const StationChange& change : outcome.changes) {
    items.push_back((change.fresh ? "!" : "") + stationChangeItem(change));
  }
  return items;
}

// What a run sees of the program checksum.
struct Seen {
  enum class State { Served, NotServed, NotRead };
  State state = State::NotRead;
  std::string value;
};
Seen served(std::string value) { return {Seen::State::Served, value}; }
const Seen kNotServed{Seen::State::NotServed, ""};
const Seen kNotRead{Seen::State::NotRead, ""};

StationSight sightOf(const Seen& seen) {
  StationSight sight;
  if (seen.state == Seen::State::Served) sight.served[kKey] = seen.value;
  if (seen.state == Seen::State::NotServed) sight.notServed.insert(kKey);
  return sight;
}

TEST(StationWatchFieldTest, EachFieldChangedAloneIsNamedWithItsLabel) {
  for (const StationField& field : kStationFields) {
    const std::string key(field.key);
    StationSight sight;
    sight.served[key] = "B";
    StationOutcome outcome =
        watchStation(readOf(baselineOf({{key, "A"}})), sight, false, {100, 0});
    EXPECT_EQ(outcome.start, Start::Compared);
    EXPECT_EQ(
        itemsOf(outcome),
        std::vector<std::string>{"!" + std::string(field.label) + " A -> B"});
    ASSERT_EQ(outcome.changes.size(), 1u);
    EXPECT_EQ(outcome.changes[0],
              (StationChange{Kind::Changed, key, "A", "B", {}, true, 100}));
    EXPECT_EQ(outcome.record, baselineOf({{key, "B"}}));
    EXPECT_TRUE(outcome.anyFresh());
  }
}

TEST(StationWatchFieldTest, EveryFieldInTheTablesOrder) {
  StationRecord before;
  StationSight sight;
  std::vector<std::string> expected;
  // Given in reverse: reported in the table's order all the same.
  for (size_t i = kStationFields.size(); i-- > 0;) {
    const std::string key(kStationFields[i].key);
    before.fields[key] = "old";
    sight.served[key] = "new";
  }
  for (const StationField& field : kStationFields) {
    expected.push_back("!" + std::string(field.label) + " old -> new");
  }
  EXPECT_EQ(itemsOf(watchStation(readOf(before), sight, false, {100, 0})),
            expected);
}

struct TransitionCase {
  std::string what;
  std::optional<std::string> baseline;
  Seen seen;
  bool error;
  std::vector<std::string> items;
  // The field's baseline afterwards.
  std::optional<std::string> after;
};

TEST(StationWatchFieldTest, ServedNotServedAndNotRead) {
  const std::string changed = "!program checksum 0002F475 -> 0002F476";
  const std::string gone = "!program checksum no longer served";
  const TransitionCase cases[] = {
      {"as it was", kV, served(kV), false, {}, kV},
      {"changed", kV, served(kA), false, {changed}, kA},
      {"changed, in a run with an error", kV, served(kA), true, {changed}, kV},
      {"no longer served", kV, kNotServed, false, {gone}, std::nullopt},
      {"no longer served, in a run with an error",
       kV,
       kNotServed,
       true,
       {gone},
       kV},
      {"not read", kV, kNotRead, false, {}, kV},
      {"not read, in a run with an error", kV, kNotRead, true, {}, kV},
      {"a first sight", std::nullopt, served(kA), false, {}, kA},
      {"a first sight, in a run with an error",
       std::nullopt,
       served(kA),
       true,
       {},
       kA},
      {"never served", std::nullopt, kNotServed, false, {}, std::nullopt},
      {"never read", std::nullopt, kNotRead, false, {}, std::nullopt},
      {"from empty",
       "",
       served(kA),
       false,
       {"!program checksum \"\" -> 0002F476"},
       kA},
      {"to empty",
       kV,
       served(""),
       false,
       {"!program checksum 0002F475 -> \"\""},
       ""},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.what);
    StationRecord before;
    if (c.baseline) before.fields[kKey] = *c.baseline;
    StationOutcome outcome =
        watchStation(readOf(before), sightOf(c.seen), c.error, {100, 0});
    EXPECT_EQ(itemsOf(outcome), c.items);
    StationRecord after;
    if (c.after) after.fields[kKey] = *c.after;
    EXPECT_EQ(outcome.record, after);
    EXPECT_EQ(outcome.anyFresh(), !c.items.empty());
  }
}

TEST(StationWatchFieldTest, ServedWinsOverNotServedAndUnknownKeysAreLeftOut) {
  StationSight sight;
  sight.served = {{kKey, kA}, {"colour", "red"}};
  sight.notServed = {kKey, "order", "weight"};
  StationOutcome outcome = watchStation(
      readOf(baselineOf({{kKey, kV}, {"order", "X"}})), sight, false, {1, 0});
  EXPECT_EQ(itemsOf(outcome),
            (std::vector<std::string>{"!order number no longer served",
                                      "!program checksum 0002F475 -> "
                                      "0002F476"}));
  EXPECT_EQ(outcome.record, baselineOf({{kKey, kA}}));
}

TEST(StationWatchFieldTest, ValuesShownEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"V3.2.6", "V3.2.6"},
      {"", "\"\""},
      {"\"\"", "\\x22\\x22"},
      {"a b", "a b"},
      {"<x>&|\\", "\\x3Cx\\x3E\\x26\\x7C\\x5C"},
      {"\r\n\x01\xC3\xA4", "\\x0D\\x0A\\x01\\xC3\\xA4"},
      {std::string("a\0b\0\0", 5), "a\\x00b\\x00\\x00"},
      {std::string("\0", 1), "\\x00"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(stationValueText(value), text);
  }
  StationSight sight;
  sight.served["as-name"] = "Press <7>";
  EXPECT_EQ(itemsOf(watchStation(readOf(baselineOf({{"as-name", "Press 7"}})),
                                 sight, false, {1, 0})),
            std::vector<std::string>{"!AS name Press 7 -> Press \\x3C7\\x3E"});
}

struct HoldStep {
  int minute = 0;
  Seen seen;
  bool error = false;
  std::vector<std::string> items;
};

struct HoldCase {
  std::string what;
  int holdMinutes = 0;
  std::vector<HoldStep> steps;
};

// Runs the steps one after the other, each on the record the last one
// wrote (as the file holds it: written and read back).
void runHoldCase(const HoldCase& c) {
  SCOPED_TRACE(c.what);
  const RecordOwner owner = stationRecordOwner("Press", false);
  StationRecord record = baselineOf({{kKey, kV}, {"order", "X"}});
  for (const HoldStep& step : c.steps) {
    SCOPED_TRACE("minute " + std::to_string(step.minute));
    const int64_t start = 1797330727;
    StationSight sight = sightOf(step.seen);
    sight.served["order"] = "X";
    StationOutcome outcome =
        watchStation(readOf(record), sight, step.error,
                     {start + step.minute * 60, c.holdMinutes * 60});
    EXPECT_EQ(itemsOf(outcome), step.items);
    std::string reason;
    std::optional<StationRecord> read = parseStationRecord(
        formatStationRecord(owner, outcome.record), owner, &reason);
    ASSERT_TRUE(read.has_value()) << reason;
    EXPECT_EQ(*read, outcome.record);
    record = *read;
  }
}

TEST(StationWatchHoldTest, AChangeStaysReportedUntilItsHoldEnds) {
  const std::string toA = "program checksum 0002F475 -> 0002F476";
  const std::string toB = "program checksum 0002F475 -> 0002F477";
  const std::string backFromA =
      "program checksum changed back (0002F475 -> 0002F476 -> 0002F475)";
  const std::string gone = "program checksum no longer served";
  const std::string goneAndBack = "program checksum no longer served and back";
  const HoldCase cases[] = {
      {"held, then released with the baseline moved on",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {30, served(kA), false, {toA}},
        {59, served(kA), false, {toA}},
        {60, served(kA), false, {}},
        {61, served(kA), false, {}},
        {62, served(kV), false, {"!program checksum 0002F476 -> 0002F475"}}}},
      {"a second change restarts the hold",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {30, served(kB), false, {"!" + toB}},
        {89, served(kB), false, {toB}},
        {90, served(kB), false, {}}}},
      {"a change and its revert both stay seen",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {10, served(kV), false, {"!" + backFromA}},
        {69, served(kV), false, {backFromA}},
        {70, served(kV), false, {}},
        {71, served(kA), false, {"!" + toA}}}},
      {"changed back, then changed again",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {10, served(kV), false, {"!" + backFromA}},
        {20, served(kB), false, {"!" + toB}}}},
      {"no longer served, released: the line goes, and a new value is a "
       "first sight",
       60,
       {{0, kNotServed, false, {"!" + gone}},
        {59, kNotServed, false, {gone}},
        {60, kNotServed, false, {}},
        {61, served(kA), false, {}},
        {62, served(kB), false, {"!program checksum 0002F476 -> 0002F477"}}}},
      {"no longer served, then back",
       60,
       {{0, kNotServed, false, {"!" + gone}},
        {5, served(kV), false, {"!" + goneAndBack}},
        {64, served(kV), false, {goneAndBack}},
        {65, served(kV), false, {}},
        {66, served(kV), false, {}}}},
      {"no longer served, then back changed",
       60,
       {{0, kNotServed, false, {"!" + gone}},
        {5, served(kA), false, {"!" + toA}}}},
      {"changed, then no longer served, then back",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {5, kNotServed, false, {"!" + gone}},
        {10, served(kV), false, {"!" + goneAndBack}}}},
      {"a run with an error releases nothing",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {60, served(kA), true, {toA}},
        {90, served(kA), true, {toA}},
        {91, served(kA), false, {}}}},
      {"a held field this run could not read is reported as recorded, "
       "and released as held once its hold has passed",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {30, kNotRead, true, {toA}},
        {61, kNotRead, true, {toA}},
        {62, kNotRead, false, {}},
        {63, served(kA), false, {}}}},
      {"a held field not read, then read changed again",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {30, kNotRead, false, {toA}},
        {31, served(kB), false, {"!" + toB}}}},
      {"a change found in a run with an error is held all the same",
       60,
       {{0, served(kA), true, {"!" + toA}},
        {1, served(kA), false, {toA}},
        {60, served(kA), false, {}}}},
      {"a clock turned back counts the hold from the new now",
       60,
       {{0, served(kA), false, {"!" + toA}},
        {-100, served(kA), false, {toA}},
        {-41, served(kA), false, {toA}},
        {-40, served(kA), false, {}}}},
      {"Watch=0: reported once, as without a hold",
       0,
       {{0, served(kA), false, {"!" + toA}}, {1, served(kA), false, {}}}},
      {"Watch=0: no longer served, reported once, the line gone",
       0,
       {{0, kNotServed, false, {"!" + gone}},
        {1, kNotServed, false, {}},
        {2, served(kA), false, {}}}},
      {"Watch=0: a change found in a run with an error is found again",
       0,
       {{0, served(kA), true, {"!" + toA}},
        {1, served(kA), true, {"!" + toA}},
        {2, served(kA), false, {"!" + toA}},
        {3, served(kA), false, {}}}},
  };
  for (const HoldCase& c : cases) runHoldCase(c);
}

TEST(StationWatchHoldTest, HeldItemsUnderWatch0AreReleasedUnreported) {
  StationRecord before = baselineOf({{kKey, kV}});
  before.held[kKey] = HeldField{100, kA, false, std::nullopt};
  StationOutcome quiet =
      watchStation(readOf(before), sightOf(served(kA)), false, {200, 0});
  EXPECT_TRUE(quiet.changes.empty());
  EXPECT_EQ(quiet.record, baselineOf({{kKey, kA}}));
  // In a run with an error it stays, reported.
  StationOutcome kept =
      watchStation(readOf(before), sightOf(served(kA)), true, {200, 0});
  EXPECT_EQ(itemsOf(kept),
            std::vector<std::string>{"program checksum 0002F475 -> 0002F476"});
  EXPECT_EQ(kept.record, before);
}

TEST(StationWatchHoldTest, AFutureTimeIsTakenAsNow) {
  StationRecord before = baselineOf({{kKey, kV}});
  before.held[kKey] = HeldField{5000, kA, false, std::nullopt};
  before.events = {{7000, entryOf(kProgramId)}};
  before.lost = LostBaseline{9000, "empty"};
  StationOutcome outcome =
      watchStation(readOf(before), sightOf(served(kA)), false, {1000, 60});
  ASSERT_EQ(outcome.changes.size(), 2u);
  for (const StationChange& change : outcome.changes) {
    EXPECT_EQ(change.since, 1000);
    EXPECT_FALSE(change.fresh);
  }
  EXPECT_EQ(outcome.record.held.at(kKey).since, 1000);
  EXPECT_EQ(outcome.record.events.at(0).since, 1000);
  EXPECT_EQ(outcome.record.lost, (LostBaseline{1000, "empty"}));
}

TEST(StationWatchHoldTest, AHeldFieldWithoutABaselineIsDropped) {
  // Not from a record (parseStationRecord refuses it): a value given by hand.
  StationRecord before;
  before.held[kKey] = HeldField{100, kA, false, std::nullopt};
  StationOutcome outcome =
      watchStation(readOf(before), sightOf(served(kB)), true, {200, 3600});
  EXPECT_TRUE(outcome.changes.empty());
  EXPECT_EQ(outcome.record, baselineOf({{kKey, kB}}));
  EXPECT_TRUE(heldStationChanges(before).empty());
}

TEST(StationWatchStartTest, AMissingRecordIsStartedWithWhatWasServed) {
  StationSight sight;
  sight.served = {{kKey, kV}, {"order", "X"}, {"colour", "red"}};
  sight.notServed = {"firmware"};
  sight.diagnostics = std::vector<DiagnosticEntry>{entryOf(kProgramId, 2),
                                                   entryOf(kProgramId, 1)};
  sight.identityRead = 500;
  for (bool error : {false, true}) {
    StationOutcome outcome =
        watchStation(PreviousStation{}, sight, error, {1000, 3600});
    EXPECT_EQ(outcome.start, Start::Started);
    EXPECT_TRUE(outcome.changes.empty());
    EXPECT_EQ(outcome.newEvents, 0u);
    EXPECT_FALSE(outcome.bufferNotice);
    StationRecord expected = baselineOf({{kKey, kV}, {"order", "X"}});
    expected.identityRead = 500;
    expected.newestEntry.emplace(entryOf(kProgramId, 2));
    EXPECT_EQ(outcome.record, expected);
  }
  // An empty buffer, and none read.
  sight.diagnostics = std::vector<DiagnosticEntry>{};
  EXPECT_EQ(watchStation(PreviousStation{}, sight, false, {1000, 0})
                .record.newestEntry,
            std::optional<std::optional<DiagnosticEntry>>(std::in_place));
  sight.diagnostics.reset();
  sight.identityRead.reset();
  StationOutcome unread = watchStation(PreviousStation{}, sight, false, {1, 0});
  EXPECT_FALSE(unread.record.newestEntry.has_value());
  EXPECT_FALSE(unread.record.identityRead.has_value());
}

TEST(StationWatchStartTest, AnUnreadableRecordIsStartedAnewItsLossHeld) {
  const PreviousStation unreadable{PreviousStation::State::Unreadable,
                                   baselineOf({{kKey, kA}}),
                                   "line 3 malformed"};
  const StationSight sight = sightOf(served(kV));
  StationOutcome anew = watchStation(unreadable, sight, false, {1000, 3600});
  EXPECT_EQ(anew.start, Start::StartedAnew);
  EXPECT_TRUE(anew.changes.empty());
  StationRecord expected = baselineOf({{kKey, kV}});
  expected.lost = LostBaseline{1000, "line 3 malformed"};
  EXPECT_EQ(anew.record, expected);
  // Without a hold the warning is the starting run's alone.
  EXPECT_FALSE(watchStation(unreadable, sight, false, {1000, 0}).record.lost);

  const PreviousStation held = readOf(anew.record);
  EXPECT_EQ(watchStation(held, sight, false, {4599, 3600}).record.lost,
            anew.record.lost);
  EXPECT_TRUE(watchStation(held, sight, false, {4599, 3600}).changes.empty());
  // Only a run without an error ends it.
  EXPECT_EQ(watchStation(held, sight, true, {4600, 3600}).record.lost,
            anew.record.lost);
  EXPECT_FALSE(watchStation(held, sight, false, {4600, 3600}).record.lost);
}

TEST(StationWatchIdentityTest, TheTimeIsTheSightsOrKept) {
  StationRecord before;
  before.identityRead = 100;
  StationSight sight;
  EXPECT_EQ(
      watchStation(readOf(before), sight, false, {200, 0}).record.identityRead,
      100);
  sight.identityRead = 200;
  EXPECT_EQ(
      watchStation(readOf(before), sight, true, {200, 0}).record.identityRead,
      200);
  EXPECT_FALSE(watchStation(readOf({}), StationSight{}, false, {200, 0})
                   .record.identityRead);
}

TEST(StationWatchIdentityTest, DueOnceADayAndWhenTheClockWentBack) {
  const int64_t now = 1797330727;
  const struct {
    std::optional<int64_t> read;
    bool due;
  } cases[] = {
      {std::nullopt, true},
      {now, false},
      {now - 1, false},
      {now - 86399, false},
      {now - 86400, true},
      {now - 86401, true},
      {0, true},
      // The clock went back: read again rather than wait.
      {now + 1, true},
      {now + 86400, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(identityDue(c.read, now), c.due)
        << (c.read ? std::to_string(*c.read - now) : "never");
  }
}

// Entries of the program event, then of another, by second: p(1), o(2).
DiagnosticEntry p(uint8_t second) { return entryOf(kProgramId, second); }
DiagnosticEntry o(uint8_t second) { return entryOf(kOtherId, second); }

StationRecord markedWith(std::optional<std::optional<DiagnosticEntry>> mark) {
  StationRecord record;
  record.newestEntry = mark;
  return record;
}

StationSight reading(std::vector<DiagnosticEntry> entries) {
  StationSight sight;
  sight.diagnostics = std::move(entries);
  return sight;
}

struct DiagnosticCase {
  std::string what;
  std::optional<std::optional<DiagnosticEntry>> mark;
  std::vector<DiagnosticEntry> read;
  size_t newEvents;
  bool notice;
  // The new program events, oldest first.
  std::vector<DiagnosticEntry> events;
};

TEST(StationWatchDiagnosticTest, WhatIsNewInTheBuffer) {
  ASSERT_TRUE(programEventText(kProgramId).has_value());
  ASSERT_FALSE(programEventText(kOtherId).has_value());
  std::vector<DiagnosticEntry> tenNew;
  for (uint8_t s = 30; s > 20; --s) tenNew.push_back(s % 2 ? p(s) : o(s));
  // p(1) but for its last byte (the time stamp's weekday).
  DiagnosticEntry pLater = p(1);
  pLater[19] = 0x01;
  const std::optional<std::optional<DiagnosticEntry>> never;
  const std::optional<std::optional<DiagnosticEntry>> empty(std::in_place);
  const DiagnosticCase cases[] = {
      {"new entries before the one seen",
       p(1),
       {p(4), o(3), o(2), p(1), o(0)},
       3,
       false,
       {p(4)}},
      {"several program events, oldest first",
       o(1),
       {p(3), p(2), o(1)},
       2,
       false,
       {p(2), p(3)}},
      {"none new", p(1), {p(1), o(0)}, 0, false, {}},
      {"the one seen compared on all its bytes",
       p(1),
       {pLater, p(1)},
       1,
       false,
       {pLater}},
      {"cleared", p(1), {}, 0, true, {}},
      {"cleared, then new entries", p(9), {p(2), o(1)}, 2, true, {p(2)}},
      {"more than 10 new",
       o(1),
       tenNew,
       10,
       true,
       {p(21), p(23), p(25), p(27), p(29)}},
      {"empty before", empty, {o(2), p(1)}, 2, false, {p(1)}},
      {"empty before and now", empty, {}, 0, false, {}},
      {"never read before", never, {p(2), p(1)}, 0, false, {}},
      {"only other events", o(0), {o(2), o(1), o(0)}, 2, false, {}},
  };
  for (const DiagnosticCase& c : cases) {
    SCOPED_TRACE(c.what);
    StationOutcome outcome = watchStation(readOf(markedWith(c.mark)),
                                          reading(c.read), false, {1000, 3600});
    EXPECT_EQ(outcome.newEvents, c.newEvents);
    EXPECT_EQ(outcome.bufferNotice, c.notice);
    std::vector<StationChange> expected;
    std::vector<HeldEvent> held;
    for (const DiagnosticEntry& entry : c.events) {
      expected.push_back({Kind::Event, "", "", "", entry, true, 1000});
      held.push_back({1000, entry});
    }
    EXPECT_EQ(outcome.changes, expected);
    EXPECT_EQ(outcome.record.events, held);
    // The marker moves to the newest entry read.
    if (c.read.empty()) {
      EXPECT_EQ(outcome.record.newestEntry, empty);
    } else {
      EXPECT_EQ(outcome.record.newestEntry, c.read.front());
    }
  }
}

TEST(StationWatchDiagnosticTest, AnEventIsNamedByItsEntry) {
  StationOutcome outcome = watchStation(readOf(markedWith(o(0))),
                                        reading({p(5), o(0)}), false, {1, 60});
  ASSERT_EQ(outcome.changes.size(), 1u);
  EXPECT_EQ(stationChangeItem(outcome.changes[0]), diagnosticEventItem(p(5)));
  EXPECT_NE(stationChangeItem(outcome.changes[0]).find("1994-02-05 08:00:05"),
            std::string::npos);
}

TEST(StationWatchDiagnosticTest, NotReadThisRunLeavesTheMarkerAndTheEvents) {
  StationRecord before = markedWith(o(0));
  before.events = {{100, p(1)}};
  StationOutcome outcome =
      watchStation(readOf(before), StationSight{}, false, {200, 3600});
  EXPECT_EQ(outcome.record, before);
  EXPECT_EQ(itemsOf(outcome),
            std::vector<std::string>{diagnosticEventItem(p(1))});
  EXPECT_EQ(outcome.newEvents, 0u);
  // Released when the hold has passed, read or not.
  EXPECT_TRUE(watchStation(readOf(before), StationSight{}, false, {3700, 3600})
                  .record.events.empty());
}

TEST(StationWatchDiagnosticTest, HeldEventsAreReleasedAsHeldFieldsAre) {
  const std::string event = diagnosticEventItem(p(1));
  const std::string later = diagnosticEventItem(p(2));
  StationRecord record = markedWith(o(0));
  auto run = [&](int64_t now, std::vector<DiagnosticEntry> read, bool error) {
    StationOutcome outcome =
        watchStation(readOf(record), reading(read), error, {now, 3600});
    record = outcome.record;
    return itemsOf(outcome);
  };
  EXPECT_EQ(run(0, {p(1), o(0)}, false), std::vector<std::string>{"!" + event});
  EXPECT_EQ(run(1800, {p(1), o(0)}, false), std::vector<std::string>{event});
  EXPECT_EQ(run(1900, {p(2), p(1), o(0)}, false),
            (std::vector<std::string>{event, "!" + later}));
  // A run with an error releases nothing.
  EXPECT_EQ(run(3600, {p(2), p(1), o(0)}, true),
            (std::vector<std::string>{event, later}));
  EXPECT_EQ(run(3601, {p(2), p(1), o(0)}, false),
            std::vector<std::string>{later});
  EXPECT_EQ(run(5500, {p(2), p(1), o(0)}, false), std::vector<std::string>{});
  EXPECT_TRUE(record.events.empty());
  EXPECT_EQ(record.newestEntry, p(2));
}

TEST(StationWatchDiagnosticTest, ARunWithAnErrorAndNoHoldFindsThemAgain) {
  const std::string event = "!" + diagnosticEventItem(p(1));
  StationRecord record = markedWith(o(0));
  StationOutcome first =
      watchStation(readOf(record), reading({p(1), o(0)}), true, {100, 0});
  EXPECT_EQ(itemsOf(first), std::vector<std::string>{event});
  EXPECT_EQ(first.newEvents, 1u);
  // Neither held nor marked.
  EXPECT_EQ(first.record, record);
  StationOutcome again = watchStation(readOf(first.record),
                                      reading({p(1), o(0)}), false, {200, 0});
  EXPECT_EQ(itemsOf(again), std::vector<std::string>{event});
  EXPECT_TRUE(again.record.events.empty());
  EXPECT_EQ(again.record.newestEntry, p(1));
  StationOutcome after = watchStation(readOf(again.record),
                                      reading({p(1), o(0)}), false, {300, 0});
  EXPECT_TRUE(after.changes.empty());
  EXPECT_EQ(after.newEvents, 0u);

  // The notice, too, comes again.
  StationOutcome cleared =
      watchStation(readOf(record), reading({}), true, {100, 0});
  EXPECT_TRUE(cleared.bufferNotice);
  EXPECT_EQ(cleared.record.newestEntry, o(0));
  // A first reading is marked all the same.
  EXPECT_EQ(watchStation(readOf({}), reading({o(1)}), true, {100, 0})
                .record.newestEntry,
            o(1));
}

TEST(StationWatchDiagnosticTest, WithAHoldARunWithAnErrorHoldsThem) {
  StationOutcome outcome = watchStation(
      readOf(markedWith(o(0))), reading({p(1), o(0)}), true, {100, 3600});
  EXPECT_EQ(outcome.record.events, (std::vector<HeldEvent>{{100, p(1)}}));
  EXPECT_EQ(outcome.record.newestEntry, p(1));
}

TEST(StationWatchTest, FieldsFirstThenEventsHeldBeforeNew) {
  StationRecord before = baselineOf({{"order", "X"}, {kKey, kV}});
  before.newestEntry.emplace(o(0));
  before.events = {{100, p(0)}};
  StationSight sight = reading({p(3), o(2), p(1), o(0)});
  sight.served = {{"order", "Y"}, {kKey, kA}};
  StationOutcome outcome =
      watchStation(readOf(before), sight, false, {200, 3600});
  EXPECT_EQ(
      itemsOf(outcome),
      (std::vector<std::string>{
          "!order number X -> Y", "!program checksum 0002F475 -> 0002F476",
          diagnosticEventItem(p(0)), "!" + diagnosticEventItem(p(1)),
          "!" + diagnosticEventItem(p(3))}));
  EXPECT_FALSE(outcome.bufferNotice);
  EXPECT_EQ(outcome.newEvents, 3u);
}

TEST(StationWatchApprovalTest, HeldChangesItemsAndTheApprovedRecord) {
  StationRecord record = baselineOf({{"order", "X"},
                                     {"firmware", "V1"},
                                     {kKey, kV},
                                     {"memory-card", "MMC"},
                                     {"location", "hall 2"}});
  record.identityRead = 50;
  record.newestEntry.emplace(p(2));
  record.held = {{"memory-card", {400, std::nullopt, false, std::nullopt}},
                 {kKey, {300, kV, true, kA}},
                 {"firmware", {200, "V2", false, std::nullopt}},
                 {"location", {500, "hall 2", true, std::nullopt}}};
  record.events = {{600, p(1)}, {700, p(2)}};
  record.lost = LostBaseline{10, "line <3>"};

  const std::vector<StationChange> changes = heldStationChanges(record);
  std::vector<std::string> items;
  for (const StationChange& change : changes) {
    EXPECT_FALSE(change.fresh);
    items.push_back(stationChangeItem(change));
  }
  const std::vector<std::string> expected = {
      "firmware V1 -> V2",
      "program checksum changed back (0002F475 -> 0002F476 -> 0002F475)",
      "location no longer served and back",
      "memory card no longer served",
      diagnosticEventItem(p(1)),
      diagnosticEventItem(p(2))};
  EXPECT_EQ(items, expected);
  EXPECT_EQ(changes[0].since, 200);
  EXPECT_EQ(changes[5].since, 700);

  std::vector<std::string> approval = {
      "record started anew (line \\x3C3\\x3E)"};
  approval.insert(approval.end(), expected.begin(), expected.end());
  EXPECT_EQ(heldStationItems(record), approval);

  StationRecord approved = baselineOf(
      {{"order", "X"}, {"firmware", "V2"}, {kKey, kV}, {"location", "hall 2"}});
  approved.identityRead = 50;
  approved.newestEntry.emplace(p(2));
  EXPECT_EQ(approvedStation(record), approved);
  EXPECT_TRUE(heldStationItems(approved).empty());
  EXPECT_EQ(approvedStation(approved), approved);

  // What a run that sees every field as its item holds it reports, while
  // the holds last.
  StationSight sight = reading({p(2), p(1)});
  sight.served = {
      {"order", "X"}, {"firmware", "V2"}, {kKey, kV}, {"location", "hall 2"}};
  sight.notServed = {"memory-card"};
  StationOutcome run = watchStation(readOf(record), sight, false, {800, 3600});
  EXPECT_EQ(run.changes, changes);
  EXPECT_EQ(run.record, record);
}

const std::string kSummary =
    "(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN";

StationOutcome outcomeWith(Start start, std::vector<StationChange> changes = {},
                           bool notice = false) {
  StationOutcome outcome;
  outcome.start = start;
  outcome.changes = std::move(changes);
  outcome.bufferNotice = notice;
  return outcome;
}

TEST(StationSummaryTest, EachStateTheChangesAndTheNotice) {
  EXPECT_EQ(stationSummaryWithChanges(kSummary, outcomeWith(Start::Compared)),
            kSummary + " - no change");
  EXPECT_EQ(stationSummaryWithChanges(kSummary, outcomeWith(Start::Started)),
            kSummary + " - change record started");
  EXPECT_EQ(
      stationSummaryWithChanges(kSummary, outcomeWith(Start::StartedAnew)),
      kSummary + " - change record unreadable, started anew");
  const std::vector<StationChange> changes = {
      {Kind::Changed, kKey, kV, kA},
      {Kind::NoLongerServed, "memory-card", "MMC", ""},
      {Kind::Event, "", "", "", p(1)}};
  EXPECT_EQ(stationSummaryWithChanges(kSummary,
                                      outcomeWith(Start::Compared, changes)),
            kSummary +
                " - changed: program checksum 0002F475 -> 0002F476, memory "
                "card no longer served, " +
                diagnosticEventItem(p(1)));
  EXPECT_EQ(stationSummaryWithChanges(
                kSummary, outcomeWith(Start::Compared, changes, true)),
            kSummary +
                " - changed: program checksum 0002F475 -> 0002F476, memory "
                "card no longer served, " +
                diagnosticEventItem(p(1)) +
                " - diagnostic buffer cleared or more than 10 new");
  EXPECT_EQ(stationSummaryWithChanges(kSummary,
                                      outcomeWith(Start::Compared, {}, true)),
            kSummary +
                " - no change - diagnostic buffer cleared or more than 10 new");
  // A started record compared nothing: no notice.
  EXPECT_EQ(stationSummaryWithChanges(kSummary,
                                      outcomeWith(Start::Started, {}, true)),
            kSummary + " - change record started");
}

// `count` changes of the AS name, each item "AS name a -> bNNN" (17
// characters).
StationOutcome asNameChanges(int count, bool notice) {
  std::vector<StationChange> changes;
  for (int i = 0; i < count; ++i) {
    changes.push_back(
        {Kind::Changed, "as-name", "a", "b" + std::to_string(100 + i)});
  }
  return outcomeWith(Start::Compared, changes, notice);
}

TEST(StationSummaryTest, TheNoticeStaysWithin1000Characters) {
  const std::string notice = " - " + std::string(kBufferNotice);
  ASSERT_EQ(notice.size(), 48u);
  // " - changed: " is 12 characters, each item 17 and ", " 2 between them:
  // with a summary of S characters, n items and the notice are
  // S + 12 + 17 + 19(n - 1) + 48 long, k items and "and N more" (m
  // characters) S + 12 + 19k + m + 48.
  const struct {
    size_t summaryLength;
    int changes;
    int kept;
    std::string more;
  } cases[] = {
      // Exactly 1000 with every item, then one more character.
      {847, 5, 5, ""},
      {848, 5, 4, "and 1 more"},
      // Exactly 1000 with four items and "and 1 more", then one more.
      {854, 5, 4, "and 1 more"},
      {855, 5, 3, "and 2 more"},
      // Room for "and 3 more" alone, up to exactly 1000.
      {930, 3, 0, "and 3 more"},
  };
  for (const auto& c : cases) {
    std::string summary(c.summaryLength, 's');
    std::string expected = summary + " - changed: ";
    for (int i = 0; i < c.kept; ++i) {
      if (i > 0) expected += ", ";
      expected += "AS name a -> b" + std::to_string(100 + i);
    }
    if (!c.more.empty()) expected += (c.kept > 0 ? ", " : "") + c.more;
    expected += notice;
    std::string whole =
        stationSummaryWithChanges(summary, asNameChanges(c.changes, true));
    EXPECT_EQ(whole, expected) << c.summaryLength;
    EXPECT_LE(whole.size(), kMaxSummaryLength);
  }
  // Only when nothing else fits is the summary cut, the notice kept.
  std::string exact(kMaxSummaryLength - 12 - 10 - 48, 's');
  EXPECT_EQ(stationSummaryWithChanges(exact + "tt", asNameChanges(3, true)),
            exact + " - changed: and 3 more" + notice);
  std::string quiet(kMaxSummaryLength - 12 - 48, 's');
  EXPECT_EQ(stationSummaryWithChanges(quiet + "tt",
                                      outcomeWith(Start::Compared, {}, true)),
            quiet + " - no change" + notice);
  // Without the notice, the block watch's cut.
  std::string plain(kMaxSummaryLength - 12 - 10, 's');
  EXPECT_EQ(stationSummaryWithChanges(plain + "tt", asNameChanges(3, false)),
            plain + " - changed: and 3 more");
}

}  // namespace
}  // namespace dravik
