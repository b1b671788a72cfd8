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

PreviousRecord readRecord(Platform& platform, const std::string& path,
                          const RecordOwner& owner) {
  PreviousRecord previous;
  if (!platform.isFile(path)) return previous;
  previous.state = PreviousRecord::State::Unreadable;
  std::string text;
  if (!platform.readFileLimited(path, kMaxRecordBytes, text)) {
    previous.reason = "cannot be read or larger than " +
                      std::to_string(kMaxRecordBytes) + " bytes";
    return previous;
  }
  std::optional<ChangeRecord> record =
      parseChangeRecord(text, owner, &previous.reason);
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
    const std::string lost =
        "record " + path + " unreadable (" +
        (startedAnew ? previous.reason : watched.lost->reason) +
        "); changes since its last good run cannot be shown";
    trace.trace("VEY Warning: " + lost);
    document.report(Condition(ConditionKind::Record, lost, Severity::Warning));
  }

  for (size_t i = 0; i < items.size(); ++i) {
    const BlockChange& change = watched.changes[i];
    if (change.fresh) {
      trace.trace("VEY Change: " + items[i]);
    } else {
      trace.trace("VEY Held since " + formatUtcTime(change.since) + ": " +
                  items[i]);
    }
  }
  // A record that already holds what the run saw is left as it is: a
  // monitor that scans an unchanged PLC writes nothing to the disk.
  const ChangeRecord record{std::move(watched.record), std::move(watched.held),
                            std::move(watched.lost)};
  if (watched.start == WatchOutcome::Start::Compared &&
      record.baseline == previous.entries && record.held == previous.held &&
      record.lost == previous.lost) {
    trace.trace("VEY Record unchanged: " + name);
    return;
  }
  FileResult written =
      platform.replaceFile(path, formatChangeRecord(owner, record));
  if (!written) {
    Condition notWritten(ConditionKind::Record, std::string(kRecordNotWritten));
    notWritten.detail = path + ": " + systemErrorText(written.error);
    trace.trace("VEY " + notWritten.text + " " + notWritten.detail);
    document.report(notWritten);
    return;
  }
  switch (watched.start) {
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

}  // namespace dravik
