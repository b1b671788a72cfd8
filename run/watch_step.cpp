#include "run/watch_step.h"

#include <map>
#include <optional>

#include "platform/system_error.h"
#include "util/text.h"
#include "watch/fingerprint.h"

namespace dravik {

RecordOwner recordOwnerOf(const CommandLine& request) {
  RecordOwner owner;
  owner.profileArgument = request.firstArgument;
  owner.blockType = request.blockType.text;
  owner.foldCase = namesIgnoreCase();
  if (request.selection.selection) {
    std::vector<SelectedRange> ranges;
    for (const BlockRange& range : request.selection.selection->ranges()) {
      ranges.push_back({range.first, range.last});
    }
    owner.selection = std::move(ranges);
  }
  return owner;
}

RecordFile readRecordFile(Platform& platform, const std::string& path) {
  RecordFile file;
  if (!platform.isFile(path)) return file;
  if (!platform.readFileLimited(path, kMaxRecordBytes, file.text)) {
    file.state = PreviousRecord::State::Unreadable;
    file.text.clear();
    file.reason = "cannot be read or larger than " +
                  std::to_string(kMaxRecordBytes) + " bytes";
    return file;
  }
  file.state = PreviousRecord::State::Read;
  return file;
}

void reportLostBaseline(const std::string& path, const std::string& reason,
                        ResultDocument& document, TraceLog& trace) {
  const std::string lost = "record " + path + " unreadable (" + reason +
                           "); changes since its last good run cannot be "
                           "shown";
  trace.trace("VEY Warning: " + lost);
  document.report(Condition(ConditionKind::Record, lost, Severity::Warning));
}

void traceChanges(const std::vector<TracedChange>& changes, TraceLog& trace) {
  for (const TracedChange& change : changes) {
    if (change.fresh) {
      trace.trace("VEY Change: " + change.item);
    } else {
      trace.trace("VEY Held since " + formatUtcTime(change.since) + ": " +
                  change.item);
    }
  }
}

void writeRecordFile(Platform& platform, const std::string& path,
                     const std::string& name, const std::string& text,
                     bool unchanged, WatchOutcome::Start start,
                     ResultDocument& document, TraceLog& trace) {
  // A record that already holds what the run saw is left as it is: a
  // monitor that scans an unchanged PLC writes nothing to the disk.
  if (unchanged) {
    trace.trace("VEY Record unchanged: " + name);
    return;
  }
  FileResult written = platform.replaceFile(path, text);
  if (!written) {
    Condition notWritten(ConditionKind::Record, std::string(kRecordNotWritten));
    notWritten.detail = path + ": " + systemErrorText(written.error);
    trace.trace("VEY " + notWritten.text + " " + notWritten.detail);
    document.report(notWritten);
    return;
  }
  switch (start) {
    case WatchOutcome::Start::Compared:
      trace.trace("VEY Record written: " + name);
      break;
    case WatchOutcome::Start::Started:
      trace.trace("VEY Record started: " + name);
      break;
    case WatchOutcome::Start::StartedAnew:
      trace.trace("VEY Record unreadable, started anew: " + name);
      break;
  }
}

PreviousRecord readRecord(Platform& platform, const std::string& path,
                          const RecordOwner& owner) {
  PreviousRecord previous;
  RecordFile file = readRecordFile(platform, path);
  previous.state = file.state;
  previous.reason = std::move(file.reason);
  if (file.state != PreviousRecord::State::Read) return previous;
  previous.state = PreviousRecord::State::Unreadable;
  std::optional<ChangeRecord> record =
      parseChangeRecord(file.text, owner, &previous.reason);
  if (!record) return previous;
  previous.state = PreviousRecord::State::Read;
  previous.entries = std::move(record->baseline);
  previous.held = std::move(record->held);
  previous.lost = std::move(record->lost);
  return previous;
}

std::vector<ListedBlock> listedBlocks(
    const std::vector<BlockEntry>& table,
    const std::vector<BlockOutcome>& outcomes) {
  // The walk asks for the blocks in the table's order; a number listed
  // twice counts as first read.
  std::map<int, const BlockFingerprint*> read;
  for (const BlockOutcome& outcome : outcomes) {
    if (outcome.kind == BlockOutcome::Kind::Read) {
      read.emplace(outcome.number, &outcome.fingerprint);
    }
  }
  std::vector<ListedBlock> listed;
  listed.reserve(table.size());
  for (const BlockEntry& entry : table) {
    auto found = read.find(entry.number);
    listed.push_back({entry.number, found == read.end()
                                        ? std::nullopt
                                        : std::optional(*found->second)});
  }
  return listed;
}

void writeWatchedSurvey(Platform& platform, const std::string& directory,
                        std::string_view recordPrefix,
                        const CommandLine& request, std::string_view summary,
                        const std::vector<BlockEntry>& table,
                        const std::vector<BlockOutcome>& outcomes,
                        ResultDocument& document, TraceLog& trace) {
  const RecordOwner owner = recordOwnerOf(request);
  const std::string name = recordName(recordPrefix, owner);
  const std::string path = joinPath(directory, name);
  bool runReportedError = false;
  for (const BlockOutcome& outcome : outcomes) {
    if (outcome.kind != BlockOutcome::Kind::Read) runReportedError = true;
  }
  const PreviousRecord previous = readRecord(platform, path, owner);
  const HoldRule hold{platform.utcSeconds(),
                      static_cast<int64_t>(request.watchMinutes) * 60};
  WatchOutcome watched = watchBlocks(previous, listedBlocks(table, outcomes),
                                     runReportedError, hold);

  const std::string& type = request.blockType.text;
  document.summary(summaryWithChanges(summary, watched, type));
  std::vector<std::string> items;
  for (const BlockChange& change : watched.changes) {
    items.push_back(changeItem(change, type));
  }
  Channel changed = changedBlocksChannel(static_cast<int>(items.size()));
  // A change trigger fires once per change: in the run that found it, not
  // in the runs that hold it.
  changed.alerts.notifyChanged = watched.anyFresh();
  // A record started anew hides what changed since its last good run: a
  // warning, not the quiet start of a new record, held like a change.
  const bool startedAnew = watched.start == WatchOutcome::Start::StartedAnew;
  const bool baselineLost = startedAnew || watched.lost.has_value();
  changed.alerts.warning = baselineLost;
  document.changes(changed, items,
                   watched.start == WatchOutcome::Start::Started
                       ? ChangeBaseline::Started
                   : startedAnew ? ChangeBaseline::StartedAnew
                                 : ChangeBaseline::Compared);
  writeBlockOutcomes(request.blockType, outcomes, document);
  if (baselineLost) {
    reportLostBaseline(path,
                       startedAnew ? previous.reason : watched.lost->reason,
                       document, trace);
  }
  std::vector<TracedChange> traced;
  for (size_t i = 0; i < items.size(); ++i) {
    const BlockChange& change = watched.changes[i];
    traced.push_back({items[i], change.fresh, change.since});
  }
  traceChanges(traced, trace);
  const ChangeRecord record{std::move(watched.record), std::move(watched.held),
                            std::move(watched.lost)};
  const bool unchanged = watched.start == WatchOutcome::Start::Compared &&
                         record.baseline == previous.entries &&
                         record.held == previous.held &&
                         record.lost == previous.lost;
  writeRecordFile(platform, path, name, formatChangeRecord(owner, record),
                  unchanged, watched.start, document, trace);
}

}  // namespace dravik
