#include "watch/change_watch.h"

#include <map>

namespace dravik {
namespace {

std::vector<FieldChange> differences(const BlockFingerprint& before,
                                     const BlockFingerprint& after) {
  std::vector<FieldChange> fields;
  // Equal fingerprints show every field alike: the usual case, told at once.
  if (before == after) return fields;
  for (size_t index = 0; index < kFingerprintFields.size(); ++index) {
    std::string beforeText = fieldMessageText(before, index);
    std::string afterText = fieldMessageText(after, index);
    if (beforeText != afterText) {
      fields.push_back({index, std::move(beforeText), std::move(afterText)});
    }
  }
  return fields;
}

// `text` cut to at most `length` bytes, never inside a UTF-8 sequence.
std::string_view cutText(std::string_view text, size_t length) {
  if (text.size() <= length) return text;
  size_t end = length;
  // Back over continuation bytes to the byte that begins their character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

// `summary` + `suffix`, the summary cut as much as needed to stay within
// kMaxSummaryLength.
std::string withSuffix(std::string_view summary, std::string_view suffix) {
  size_t room =
      suffix.size() < kMaxSummaryLength ? kMaxSummaryLength - suffix.size() : 0;
  std::string text(cutText(summary, room));
  text += suffix;
  return text;
}

std::string moreItem(size_t count) {
  return "and " + std::to_string(count) + " more";
}

}  // namespace

WatchOutcome watchBlocks(const PreviousRecord& previous,
                         const std::vector<ListedBlock>& listed,
                         bool runReportedError) {
  // The listing by number, each number as first listed.
  std::map<int, const std::optional<BlockFingerprint>*> now;
  for (const ListedBlock& block : listed) {
    now.emplace(block.number, &block.fingerprint);
  }

  WatchOutcome outcome;
  if (previous.state != PreviousRecord::State::Read) {
    outcome.start = previous.state == PreviousRecord::State::Missing
                        ? WatchOutcome::Start::Started
                        : WatchOutcome::Start::StartedAnew;
    for (const auto& [number, fingerprint] : now) {
      outcome.record.emplace(number, *fingerprint);
    }
    return outcome;
  }

  // Every line stays unless the rules below move it on.
  outcome.record = previous.entries;
  bool movesOn = !runReportedError;
  std::vector<BlockChange> changed;
  std::vector<BlockChange> added;
  std::vector<BlockChange> removed;
  for (const auto& [number, fingerprint] : now) {
    auto old = previous.entries.find(number);
    bool recorded = old != previous.entries.end();
    // A block this run did not read is judged by the next run that reads
    // it: one that was recorded keeps its line, and a new one gets none, so
    // that its addition is still reported then.
    if (!fingerprint->has_value()) continue;
    if (!recorded) {
      added.push_back({BlockChange::Kind::Added, number, {}});
      if (movesOn) outcome.record.emplace(number, **fingerprint);
      continue;
    }
    if (!old->second.has_value()) {
      // Recorded unread: taken without a report, even after an error.
      outcome.record[number] = **fingerprint;
      continue;
    }
    std::vector<FieldChange> fields = differences(*old->second, **fingerprint);
    if (fields.empty()) continue;
    changed.push_back({BlockChange::Kind::Changed, number, std::move(fields)});
    if (movesOn) outcome.record[number] = **fingerprint;
  }
  for (const auto& [number, fingerprint] : previous.entries) {
    if (now.contains(number)) continue;
    removed.push_back({BlockChange::Kind::Removed, number, {}});
    if (movesOn) outcome.record.erase(number);
  }

  outcome.changes = std::move(changed);
  for (auto* kind : {&added, &removed}) {
    for (BlockChange& change : *kind) {
      outcome.changes.push_back(std::move(change));
    }
  }
  return outcome;
}

std::string changeItem(const BlockChange& change, std::string_view blockType) {
  std::string item(blockType);
  item += std::to_string(change.number);
  switch (change.kind) {
    case BlockChange::Kind::Added:
      return item + " added";
    case BlockChange::Kind::Removed:
      return item + " removed";
    case BlockChange::Kind::Changed:
      break;
  }
  item += " (";
  for (size_t i = 0; i < change.fields.size(); ++i) {
    const FieldChange& field = change.fields[i];
    if (i > 0) item += ", ";
    item += kFingerprintFields[field.field].name;
    item += ' ';
    item += field.before;
    item += " -> ";
    item += field.after;
  }
  item += ')';
  return item;
}

std::string summaryWithChanges(std::string_view summary,
                               const WatchOutcome& outcome,
                               std::string_view blockType) {
  switch (outcome.start) {
    case WatchOutcome::Start::Started:
      return withSuffix(summary, " - change record started");
    case WatchOutcome::Start::StartedAnew:
      return withSuffix(summary, " - change record unreadable, started anew");
    case WatchOutcome::Start::Compared:
      break;
  }
  if (outcome.changes.empty()) return withSuffix(summary, " - no change");

  constexpr std::string_view kChanged = " - changed: ";
  std::vector<std::string> items;
  items.reserve(outcome.changes.size());
  for (const BlockChange& change : outcome.changes) {
    items.push_back(changeItem(change, blockType));
  }
  // ends[k]: the length of the summary with the first k items.
  std::vector<size_t> ends(items.size() + 1);
  ends[0] = summary.size() + kChanged.size();
  for (size_t k = 0; k < items.size(); ++k) {
    ends[k + 1] = ends[k] + (k > 0 ? 2 : 0) + items[k].size();
  }
  // Every item that fits, with "and N more" for the rest when some are out.
  size_t kept = items.size();
  std::string last;
  if (ends[kept] > kMaxSummaryLength) {
    do {
      --kept;
      last = moreItem(items.size() - kept);
    } while (kept > 0 && ends[kept] + 2 + last.size() > kMaxSummaryLength);
  }
  std::string suffix(kChanged);
  for (size_t k = 0; k < kept; ++k) {
    if (k > 0) suffix += ", ";
    suffix += items[k];
  }
  if (!last.empty()) {
    if (kept > 0) suffix += ", ";
    suffix += last;
  }
  return withSuffix(summary, suffix);
}

}  // namespace dravik
