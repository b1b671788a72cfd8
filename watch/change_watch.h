// The change watch: compares the blocks a run saw with the change record of
// the previous runs, tells what changed and what the record becomes, and
// words the changes for the summary and the trace. Values in, values and
// texts out.
#ifndef DRAVIK_WATCH_CHANGE_WATCH_H_
#define DRAVIK_WATCH_CHANGE_WATCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watch/change_record.h"
#include "watch/fingerprint.h"

namespace dravik {

// The record as the run found it.
struct PreviousRecord {
  enum class State {
    Missing,     // no record yet
    Unreadable,  // parseRecord refused it
    Read,
  };
  State state = State::Missing;
  // Only for State::Read: the baseline.
  RecordEntries entries;
  // Why it could not be read, in a few words; only for State::Unreadable.
  std::string reason;
  // Only for State::Read: the changes held and a held warning.
  HeldItems held;
  std::optional<LostBaseline> lost;
};

// A block the run listed, in its selection: its fingerprint, or nothing
// when this run did not read its block information (the request failed, or
// the walk stopped before it).
struct ListedBlock {
  int number = 0;
  std::optional<BlockFingerprint> fingerprint;
};

// One field that differs, in the form a change message shows it.
struct FieldChange {
  size_t field = 0;  // index into kFingerprintFields
  std::string before;
  std::string after;
  bool operator==(const FieldChange&) const = default;
};

struct BlockChange {
  enum class Kind {
    Changed,
    Added,
    Removed,
    // Held changes that went back to the baseline within their hold.
    ChangedBack,      // changed, then back to the baseline's fingerprint
    AddedAndRemoved,  // added, then gone again
    RemovedAndBack,   // removed, then back as it was
  };
  Kind kind = Kind::Changed;
  int number = 0;
  // For Kind::Changed: every field that differs, in kFingerprintFields'
  // order. For Kind::ChangedBack: every field in which what the block was in
  // between differs from the baseline (before: the baseline's).
  std::vector<FieldChange> fields;
  // Found in this run (or, held, changed again in it); false for a change
  // held from an earlier run.
  bool fresh = true;
  // When the change was first seen as it is now (seconds since 1970-01-01
  // UTC); 0 without a hold.
  int64_t since = 0;
  bool operator==(const BlockChange&) const = default;
};

// How long a change stays reported: `seconds` (0 for no hold) counted from
// the first run that saw it, `now` being this run's time, both in seconds
// since 1970-01-01 UTC.
struct HoldRule {
  int64_t now = 0;
  int64_t seconds = 0;
};

struct WatchOutcome {
  enum class Start {
    Compared,     // the record was read and compared with
    Started,      // there was none: this run starts it
    StartedAnew,  // it could not be read: this run starts it anew
  };
  Start start = Start::Compared;
  // The changes to report: changed blocks first (and those changed back),
  // then added (and added and removed), then removed (and removed and
  // back), each group in block-number order. Empty unless Start::Compared.
  std::vector<BlockChange> changes;
  // What the record becomes: its baseline, the changes it holds and a lost
  // baseline's warning it holds.
  RecordEntries record;
  HeldItems held;
  std::optional<LostBaseline> lost;

  // Some change is fresh: a change trigger should fire.
  bool anyFresh() const;
};

// Compares the run's `listed` blocks with the `previous` record. Call it only
// in a run whose block lists both succeeded, so that a block not listed is
// gone; a number listed twice counts once, as first listed.
//
// - changed: listed, read, recorded with a fingerprint that differs;
// - added: listed, read, not recorded;
// - removed: recorded, not listed.
// A listed block this run did not read is none of these: its line stays,
// and one without a line gets none, so that the next run that reads it
// reports it added. A block read now and recorded unread (a record is
// started with unread lines for the blocks its first run could not read)
// takes its fingerprint without a report.
//
// The record takes what the run saw only when `runReportedError` is false.
// After a run with an error, changed, added and removed blocks keep their
// old lines (none for an added block), so that the next run reports them
// again; unread lines are still filled. A record that was missing or
// unreadable is started with every listed block, error or not, and no
// change is reported.
//
// With a hold (hold.seconds > 0) a change is held: reported in every run
// until its hold has passed, the baseline unmoved meanwhile. A held block
// that changes again restarts its hold, as a fresh change; one that goes
// back to its baseline is held as having gone back (ChangedBack,
// AddedAndRemoved, RemovedAndBack), so that a change and its revert are
// both seen. A listed block this run did not read keeps its held item,
// reported as recorded. Holds end only in a run without an error: then a
// block's baseline becomes what it is now and the item is neither held nor
// reported any more (a fresh change is reported in its first run even when
// its hold is 0). A time in the record later than `hold.now` counts as
// `hold.now`. Without a hold nothing new is held, and a change found in a
// run with an error is reported again by the next run. A record that was
// unreadable is held as a lost baseline in `lost` when there is a hold; a
// held one ends as a change's does.
WatchOutcome watchBlocks(const PreviousRecord& previous,
                         const std::vector<ListedBlock>& listed,
                         bool runReportedError, const HoldRule& hold = {});

// The changes `record` holds, as a run that keeps holding them reports
// them (not fresh, each with its time): changed blocks first (and those
// changed back), then added (and added and removed), then removed (and
// removed and back), each group in block-number order. The lost baseline
// is not among them.
std::vector<BlockChange> heldChanges(const ChangeRecord& record);

// A change as the summary and the trace show it: "DB10 (load size 1116 ->
// 1120, checksum 1A2B -> 3C4D, author "ACME" -> "EVE")", "DB12 added",
// "DB3 removed", "DB10 changed back (checksum 1A2B -> 3C4D -> 1A2B)",
// "DB12 added and removed", "DB3 removed and back".
std::string changeItem(const BlockChange& change, std::string_view blockType);

// The longest a summary may be, in bytes.
inline constexpr size_t kMaxSummaryLength = 1000;

// The whole summary over the items' texts, whatever watch made them:
// `summary` (the usual text) followed by " - change record started" or
// " - change record unreadable, started anew" for those starts; when
// compared, by " - changed: " and `items` separated by ", " (" - no change"
// when there are none), then, when `notice` is not empty, " - " and
// `notice`. Never longer than kMaxSummaryLength: the items that do not fit
// (the notice kept) are left out and replaced by a last item "and N more",
// N the number left out; only when not even that fits is the end of
// `summary` cut (never inside a UTF-8 sequence).
std::string summaryWithItems(std::string_view summary,
                             WatchOutcome::Start start,
                             const std::vector<std::string>& items,
                             std::string_view notice = {});

// The whole summary: `summary` (the usual text) followed by " - changed: "
// and the change items separated by ", ", or by " - no change", " - change
// record started" or " - change record unreadable, started anew". Never
// longer than kMaxSummaryLength: the items that do not fit are left out and
// replaced by a last item "and N more", N the number left out; only when not
// even that fits is the end of `summary` cut (never inside a UTF-8
// sequence). summaryWithItems over changeItem's texts.
std::string summaryWithChanges(std::string_view summary,
                               const WatchOutcome& outcome,
                               std::string_view blockType);

}  // namespace dravik

#endif  // DRAVIK_WATCH_CHANGE_WATCH_H_
