#include "run/watch_step.h"

#include <map>
#include <optional>

#include "platform/system_error.h"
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
  std::optional<RecordEntries> entries =
      parseRecord(text, owner, &previous.reason);
  if (!entries) return previous;
  previous.state = PreviousRecord::State::Read;
  previous.entries = std::move(*entries);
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
  WatchOutcome watched =
      watchBlocks(previous, listedBlocks(table, outcomes), runReportedError);

  const std::string& type = request.blockType.text;
  document.summary(summaryWithChanges(summary, watched, type));
  std::vector<std::string> items;
  for (const BlockChange& change : watched.changes) {
    items.push_back(changeItem(change, type));
  }
  Channel changed = changedBlocksChannel(static_cast<int>(items.size()));
  // A record started anew hides what changed since its last good run: a
  // warning, not the quiet start of a new record.
  const bool baselineLost = watched.start == WatchOutcome::Start::StartedAnew;
  changed.alerts.warning = baselineLost;
  document.changes(changed, items,
                   watched.start == WatchOutcome::Start::Started
                       ? ChangeBaseline::Started
                   : baselineLost ? ChangeBaseline::StartedAnew
                                  : ChangeBaseline::Compared);
  writeBlockOutcomes(request.blockType, outcomes, document);
  if (baselineLost) {
    const std::string lost = "record " + path + " unreadable (" +
                             previous.reason +
                             "); changes since its last good run cannot be "
                             "shown";
    trace.trace("VEY Warning: " + lost);
    document.report(Condition(ConditionKind::Record, lost, Severity::Warning));
  }

  for (const std::string& item : items) trace.trace("VEY Change: " + item);
  // A record that already holds what the run saw is left as it is: a
  // monitor that scans an unchanged PLC writes nothing to the disk.
  if (watched.start == WatchOutcome::Start::Compared &&
      watched.record == previous.entries) {
    trace.trace("VEY Record unchanged: " + name);
    return;
  }
  FileResult written =
      platform.replaceFile(path, formatRecord(owner, watched.record));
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
