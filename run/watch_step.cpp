#include "run/watch_step.h"

#include <map>
#include <optional>

#include "watch/fingerprint.h"

namespace dravik {

RecordOwner recordOwnerOf(const CommandLine& request) {
  RecordOwner owner;
  owner.profileArgument = request.firstArgument;
  owner.blockType = request.blockType.text;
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
  if (!platform.readFileLimited(path, kMaxRecordBytes, text)) return previous;
  std::optional<RecordEntries> entries = parseRecord(text, owner);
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
  std::map<int, BlockFingerprint> read;
  for (const BlockOutcome& outcome : outcomes) {
    if (outcome.kind == BlockOutcome::Kind::Read) {
      read.emplace(outcome.number, fingerprintOf(outcome.info));
    }
  }
  std::vector<ListedBlock> listed;
  listed.reserve(table.size());
  for (const BlockEntry& entry : table) {
    auto found = read.find(entry.number);
    listed.push_back({entry.number, found == read.end()
                                        ? std::nullopt
                                        : std::optional(found->second)});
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
  document.changedBlocks(items);
  writeBlockOutcomes(outcomes, document);

  for (const std::string& item : items) trace.trace("VEY Change: " + item);
  // A record that already holds what the run saw is left as it is: a
  // monitor that scans an unchanged PLC writes nothing to the disk.
  if (watched.start == WatchOutcome::Start::Compared &&
      watched.record == previous.entries) {
    trace.trace("VEY Record unchanged: " + name);
    return;
  }
  if (!platform.replaceFile(path, formatRecord(owner, watched.record))) {
    trace.trace("VEY " + std::string(kRecordNotWritten));
    document.reportError(kRecordNotWritten);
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
