// The station watch: compares what a run saw of the CPU (its fields and
// the newest entries of its diagnostic buffer) with the station record of
// the previous runs, tells what changed and what the record becomes, and
// words the changes for the summary, the trace and an approval. Values in,
// values and texts out; the hold works as the block watch's (watchBlocks).
#ifndef DRAVIK_WATCH_STATION_WATCH_H_
#define DRAVIK_WATCH_STATION_WATCH_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plc/diagnostic_events.h"
#include "watch/change_watch.h"
#include "watch/station_record.h"

namespace dravik {

// What this run saw of the station. Keys are kStationFields'; any other key
// is left out. Values as the CPU served them (decoded, not escaped).
struct StationSight {
  // The fields read and served.
  std::map<std::string, std::string> served;
  // The fields the CPU refused this run (it does not serve them). A key in
  // `served` as well counts as served.
  std::set<std::string> notServed;
  // Any other field was not read this run (its part failed, or was not
  // asked for): it is left as it is.
  //
  // The diagnostic buffer's entries, the newest first (at most
  // kDiagnosticEntriesRead); nothing when it was not read.
  std::optional<std::vector<DiagnosticEntry>> diagnostics;
  // This run's time, when it read the component identity (0x001C).
  std::optional<int64_t> identityRead;
};

// The station record as the run found it.
struct PreviousStation {
  enum class State {
    Missing,     // no record yet
    Unreadable,  // parseStationRecord refused it, or it could not be read
    Read,
  };
  State state = State::Missing;
  // Only for State::Read.
  StationRecord record;
  // Why it could not be read, in a few words; only for State::Unreadable.
  std::string reason;
};

struct StationChange {
  enum class Kind {
    Changed,                // served with another value than its baseline
    NoLongerServed,         // the CPU refuses it now
    ChangedBack,            // changed, then back to its baseline
    NoLongerServedAndBack,  // not served, then back to its baseline
    Event,                  // a program-relevant diagnostic entry
  };
  Kind kind = Kind::Changed;
  // The field's key; empty for an event.
  std::string key;
  // The field's baseline value; empty for an event.
  std::string baseline;
  // Changed: what the field is now; ChangedBack: what it was in between;
  // empty otherwise.
  std::string value;
  // Only for Kind::Event.
  DiagnosticEntry entry{};
  // Found in this run (or, held, changed again in it); false for a change
  // held from an earlier run.
  bool fresh = true;
  // When the change was first seen as it is now (seconds since 1970-01-01
  // UTC).
  int64_t since = 0;

  bool operator==(const StationChange&) const = default;
};

struct StationOutcome {
  // As the block watch's: compared, started, or started anew.
  WatchOutcome::Start start = WatchOutcome::Start::Compared;
  // The changes to report: the fields' in kStationFields' order, then the
  // events, oldest first (those held from earlier runs before this run's).
  // Empty unless Start::Compared.
  std::vector<StationChange> changes;
  // What the record becomes.
  StationRecord record;
  // How many entries of the diagnostic buffer are new in this run, program-
  // relevant or not.
  size_t newEvents = 0;
  // The newest entry seen before is not among those read (the buffer was
  // cleared, or more than kDiagnosticEntriesRead entries came since): every
  // entry read is taken as new. A notice, not a change.
  bool bufferNotice = false;

  // Some change is fresh: a change trigger should fire.
  bool anyFresh() const;
};

// Compares what the run saw with the previous record.
//
// A field with a baseline value v:
// - served with w != v: changed ("program checksum 0002F475 -> 0002F476");
// - not served: no longer served;
// - not read this run: nothing, its line and what it holds stay.
// A field without a baseline value takes the value it is served with
// silently (a first sight, also in a run with an error); not served or not
// read, it stays without one (a part never served is neutral).
//
// The hold is the block watch's: with a hold (hold.seconds > 0) a change is
// reported in every run until its hold has passed, the baseline unmoved
// meanwhile; a held field that changes again restarts its hold, as a fresh
// change; one that goes back to its baseline is held as having gone back
// (ChangedBack, NoLongerServedAndBack). A field not read this run keeps its
// held item, reported as recorded, and is released as if it were read as
// held (the component identity is read once a day, a hold may be shorter).
// Holds end only in a run without an error: then the field's baseline
// becomes what it is now (a field no longer served loses its line) and the
// item is neither held nor reported any more (a fresh change is reported in its
// first run even when its hold is 0). A time in the record later than hold.now
// counts as hold.now. Without a hold nothing new is held: a change is reported
// once, and the baseline moves in a run without an error; in a run with an
// error it does not, and the next run reports the change again.
//
// The diagnostic buffer, when read this run: the new entries are those
// before the newest entry seen (compared on all 20 bytes) in the list read.
// When that entry is not among them, every entry read is new and
// `bufferNotice` is set; when the buffer was read empty before, every entry
// read is new, without a notice; when it was never read (or the record is
// new), none is new. Each new entry with a programEventText is a fresh held
// event (named diagnosticEventItem), held and released as a field's change
// is (but whether or not the buffer is read this run: an event that
// happened stays one); the others are only counted. The newest entry seen
// becomes the newest read, except in a run with an error without a hold,
// where the next run finds the same entries new again (on a first reading
// it is always set).
//
// The identity's time is the sight's when it has one, else the record's.
// The record becomes kStationFields' keys alone: a field or held field of
// another key, or held without a baseline value, is dropped.
//
// A missing record is started: nothing reported, its baseline what was
// served, its newest entry the newest read. An unreadable one is started
// anew alike, with a lost baseline held (LostBaseline{hold.now, reason})
// when there is a hold; a held lost baseline ends as a change's hold does.
StationOutcome watchStation(const PreviousStation& previous,
                            const StationSight& sight, bool runReportedError,
                            const HoldRule& hold);

// The changes `record` holds, as a run that keeps holding them reports them
// (not fresh, each with its time): the fields in kStationFields' order,
// then the events in the record's order. The lost baseline is not among
// them, nor a held field without a baseline value.
std::vector<StationChange> heldStationChanges(const StationRecord& record);

// A value as change texts show it: escapeText's form (bytes outside
// 0x20..0x7E and each of `" \ < > & |` written "\xHH"), its trailing zero
// bytes kept as "\x00" so that every difference shows; an empty value is
// shown `""`, which no escaped value can be.
std::string stationValueText(std::string_view value);

// A change as the summary and the trace show it: "program checksum
// 0002F475 -> 0002F476", "program checksum no longer served", "program
// checksum changed back (0002F475 -> 0002F476 -> 0002F475)", "program
// checksum no longer served and back", and an event as
// diagnosticEventItem names it ("STOP by programming device 1994-02-05
// 08:00:00"). Values as stationValueText shows them.
std::string stationChangeItem(const StationChange& change);

// How often the component identity is read: at most once in this many
// seconds (24 hours).
inline constexpr int64_t kIdentityReadInterval = 86400;

// True when the component identity should be read in a run at `now`
// (seconds since 1970-01-01 UTC): it was never read, it was read
// kIdentityReadInterval seconds ago or more, or its time is later than
// `now` (the clock was turned back: it is read again, and the new time
// recorded, rather than waiting out the difference, so it never stalls).
bool identityDue(const std::optional<int64_t>& identityRead, int64_t now);

// The record as an early approval leaves it: each held field's value as it
// is now made its baseline (a field no longer served loses its line, one
// that went back keeps its baseline), held events and the lost baseline
// dropped; the identity's time and the newest entry seen kept.
StationRecord approvedStation(const StationRecord& record);

// The items a record holds, as the approval names them: a held lost
// baseline first, "record started anew (<reason>)" (the reason in
// escapeText's form), then stationChangeItem's text of each held change in
// the report's order.
std::vector<std::string> heldStationItems(const StationRecord& record);

// The notice a bufferNotice adds to the summary.
inline constexpr std::string_view kBufferNotice =
    "diagnostic buffer cleared or more than 10 new";

// The whole summary of a station run, as summaryWithChanges words a block
// run's (the same states, the same cut to kMaxSummaryLength), the changes
// being stationChangeItem's texts. A bufferNotice adds " - " and
// kBufferNotice after the changes (or after " - no change"): a notice, not
// a change, kept within the cut (the changes make room for it).
std::string stationSummaryWithChanges(std::string_view summary,
                                      const StationOutcome& outcome);

}  // namespace dravik

#endif  // DRAVIK_WATCH_STATION_WATCH_H_
