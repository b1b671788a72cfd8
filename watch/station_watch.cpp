#include "watch/station_watch.h"

#include <algorithm>

#include "watch/fingerprint.h"

namespace dravik {
namespace {

static_assert(kDiagnosticEntriesRead == 10,
              "kBufferNotice names the number of entries read");

// The change a held `item` of field `key` stands for, against its baseline
// value `baseline`.
StationChange heldFieldChange(const std::string& key,
                              const std::string& baseline,
                              const HeldField& item, bool fresh) {
  StationChange change;
  change.key = key;
  change.baseline = baseline;
  change.fresh = fresh;
  change.since = item.since;
  const std::optional<std::string>& shown = item.back ? item.via : item.now;
  if (item.back) {
    change.kind = shown ? StationChange::Kind::ChangedBack
                        : StationChange::Kind::NoLongerServedAndBack;
  } else {
    change.kind = shown ? StationChange::Kind::Changed
                        : StationChange::Kind::NoLongerServed;
  }
  if (shown) change.value = *shown;
  return change;
}

StationChange eventChange(const HeldEvent& event, bool fresh) {
  StationChange change;
  change.kind = StationChange::Kind::Event;
  change.entry = event.entry;
  change.fresh = fresh;
  change.since = event.since;
  return change;
}

// A field's value, or nothing when it is not served.
using FieldValue = std::optional<std::string>;

// What `sight` saw of field `key`: its value or that it is not served;
// nothing when it was not read.
std::optional<FieldValue> seenIn(const StationSight& sight,
                                 const std::string& key) {
  auto served = sight.served.find(key);
  if (served != sight.served.end()) return FieldValue(served->second);
  if (sight.notServed.contains(key)) return FieldValue();
  return std::nullopt;
}

// The newest entry of a list read, newest first: the record's marker.
std::optional<DiagnosticEntry> newestOf(
    const std::vector<DiagnosticEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  return entries.front();
}

}  // namespace

bool StationOutcome::anyFresh() const {
  return std::any_of(changes.begin(), changes.end(),
                     [](const StationChange& change) { return change.fresh; });
}

StationOutcome watchStation(const PreviousStation& previous,
                            const StationSight& sight, bool runReportedError,
                            const HoldRule& hold) {
  StationOutcome outcome;
  if (previous.state != PreviousStation::State::Read) {
    outcome.start = previous.state == PreviousStation::State::Missing
                        ? WatchOutcome::Start::Started
                        : WatchOutcome::Start::StartedAnew;
    for (const StationField& field : kStationFields) {
      const std::string key(field.key);
      auto served = sight.served.find(key);
      if (served != sight.served.end()) {
        outcome.record.fields.emplace(key, served->second);
      }
    }
    outcome.record.identityRead = sight.identityRead;
    if (sight.diagnostics) {
      outcome.record.newestEntry = newestOf(*sight.diagnostics);
    }
    if (outcome.start == WatchOutcome::Start::StartedAnew && hold.seconds > 0) {
      outcome.record.lost = LostBaseline{hold.now, previous.reason};
    }
    return outcome;
  }

  const StationRecord& before = previous.record;
  StationRecord& record = outcome.record;
  const bool movesOn = !runReportedError;
  // A time after this run's is taken as this run's.
  auto clamped = [&hold](int64_t since) { return std::min(since, hold.now); };
  auto holdEnds = [&](int64_t since) {
    return movesOn && hold.now - since >= hold.seconds;
  };

  record.identityRead =
      sight.identityRead ? sight.identityRead : before.identityRead;
  if (before.lost) {
    LostBaseline lost = *before.lost;
    lost.since = clamped(lost.since);
    if (!holdEnds(lost.since)) record.lost = std::move(lost);
  }

  for (const StationField& field : kStationFields) {
    const std::string key(field.key);
    auto recorded = before.fields.find(key);
    auto heldAs = before.held.find(key);
    const std::optional<FieldValue> current = seenIn(sight, key);
    if (recorded == before.fields.end()) {
      // No baseline (and so nothing held): a first sight is taken silently.
      if (current && *current) record.fields.emplace(key, **current);
      continue;
    }
    const std::string& baseline = recorded->second;
    const bool isHeld = heldAs != before.held.end();
    record.fields.emplace(key, baseline);

    // A field this run did not read (the identity is read once a day)
    // keeps what it was last seen as: held until its hold has passed, then
    // released to it.
    if (!current) {
      if (isHeld) {
        HeldField item = heldAs->second;
        item.since = clamped(item.since);
        if (holdEnds(item.since)) {
          if (item.now) {
            record.fields[key] = *item.now;
          } else {
            record.fields.erase(key);
          }
          continue;
        }
        outcome.changes.push_back(heldFieldChange(key, baseline, item, false));
        record.held.emplace(key, std::move(item));
      }
      continue;
    }
    if (!isHeld && *current == baseline) continue;

    HeldField item;
    bool fresh = true;
    if (isHeld && *current == heldAs->second.now) {
      item = heldAs->second;
      item.since = clamped(item.since);
      fresh = false;
    } else {
      item.since = hold.now;
      item.now = *current;
      if (*current == baseline) {
        // Back to the baseline from what the held item saw.
        item.back = true;
        item.via = heldAs->second.now;
      }
    }
    StationChange change = heldFieldChange(key, baseline, item, fresh);
    if (holdEnds(item.since)) {
      if (item.now) {
        record.fields[key] = *item.now;
      } else {
        record.fields.erase(key);
      }
      if (fresh) outcome.changes.push_back(std::move(change));
      continue;
    }
    // Without a hold nothing is held: the baseline stays, and the next run
    // finds the change again.
    if (hold.seconds > 0 || !fresh) record.held.emplace(key, item);
    outcome.changes.push_back(std::move(change));
  }

  // The events held from earlier runs, oldest first.
  for (const HeldEvent& held : before.events) {
    HeldEvent event = held;
    event.since = clamped(event.since);
    if (holdEnds(event.since)) continue;
    outcome.changes.push_back(eventChange(event, false));
    record.events.push_back(event);
  }

  record.newestEntry = before.newestEntry;
  if (sight.diagnostics) {
    const std::vector<DiagnosticEntry>& read = *sight.diagnostics;
    // How many of the entries read, the newest first, are new.
    size_t fresh = 0;
    if (before.newestEntry) {
      if (!*before.newestEntry) {
        fresh = read.size();
      } else {
        auto seenBefore =
            std::find(read.begin(), read.end(), **before.newestEntry);
        fresh = static_cast<size_t>(seenBefore - read.begin());
        outcome.bufferNotice = seenBefore == read.end();
      }
    }
    outcome.newEvents = fresh;
    // Oldest first.
    for (size_t k = fresh; k-- > 0;) {
      if (!programEventText(diagnosticEventId(read[k]))) continue;
      HeldEvent event{hold.now, read[k]};
      outcome.changes.push_back(eventChange(event, true));
      // Held while its hold lasts; without a hold reported once (or, after
      // an error, found again by the next run).
      if (hold.seconds > 0) record.events.push_back(event);
    }
    // Without a hold, a run with an error leaves the marker, so that the
    // next run finds these entries again; a first reading always sets it.
    if (movesOn || hold.seconds > 0 || !before.newestEntry) {
      record.newestEntry = newestOf(read);
    }
  }
  return outcome;
}

std::vector<StationChange> heldStationChanges(const StationRecord& record) {
  std::vector<StationChange> changes;
  for (const StationField& field : kStationFields) {
    const std::string key(field.key);
    auto held = record.held.find(key);
    auto baseline = record.fields.find(key);
    if (held == record.held.end() || baseline == record.fields.end()) {
      continue;
    }
    changes.push_back(
        heldFieldChange(key, baseline->second, held->second, false));
  }
  for (const HeldEvent& event : record.events) {
    changes.push_back(eventChange(event, false));
  }
  return changes;
}

std::string stationValueText(std::string_view value) {
  if (value.empty()) return "\"\"";
  std::string text = escapeText(value);
  // escapeText drops trailing zero bytes: they are shown all the same.
  size_t end = value.find_last_not_of('\0');
  size_t zeros =
      end == std::string_view::npos ? value.size() : value.size() - end - 1;
  for (size_t i = 0; i < zeros; ++i) text += "\\x00";
  return text;
}

std::string stationChangeItem(const StationChange& change) {
  if (change.kind == StationChange::Kind::Event) {
    return diagnosticEventItem(change.entry);
  }
  std::string item(stationFieldLabel(change.key).value_or(change.key));
  switch (change.kind) {
    case StationChange::Kind::Changed:
      return item + " " + stationValueText(change.baseline) + " -> " +
             stationValueText(change.value);
    case StationChange::Kind::NoLongerServed:
      return item + " no longer served";
    case StationChange::Kind::ChangedBack:
      return item + " changed back (" + stationValueText(change.baseline) +
             " -> " + stationValueText(change.value) + " -> " +
             stationValueText(change.baseline) + ")";
    case StationChange::Kind::NoLongerServedAndBack:
      return item + " no longer served and back";
    case StationChange::Kind::Event:
      break;
  }
  return item;
}

bool identityDue(const std::optional<int64_t>& identityRead, int64_t now) {
  if (!identityRead) return true;
  if (*identityRead > now) return true;
  return now - *identityRead >= kIdentityReadInterval;
}

StationRecord approvedStation(const StationRecord& record) {
  StationRecord approved = record;
  // For a field that went back, what it is now is its baseline.
  for (const auto& [key, item] : record.held) {
    if (item.now) {
      approved.fields[key] = *item.now;
    } else {
      approved.fields.erase(key);
    }
  }
  approved.held.clear();
  approved.events.clear();
  approved.lost.reset();
  return approved;
}

std::vector<std::string> heldStationItems(const StationRecord& record) {
  std::vector<std::string> items;
  if (record.lost) {
    // Escaped: a record written by hand could bring markup in.
    items.push_back("record started anew (" + escapeText(record.lost->reason) +
                    ")");
  }
  for (const StationChange& change : heldStationChanges(record)) {
    items.push_back(stationChangeItem(change));
  }
  return items;
}

std::string stationSummaryWithChanges(std::string_view summary,
                                      const StationOutcome& outcome) {
  std::vector<std::string> items;
  items.reserve(outcome.changes.size());
  for (const StationChange& change : outcome.changes) {
    items.push_back(stationChangeItem(change));
  }
  return summaryWithItems(
      summary, outcome.start, items,
      outcome.bufferNotice ? kBufferNotice : std::string_view());
}

}  // namespace dravik
