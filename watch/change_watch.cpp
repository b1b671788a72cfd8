#include "watch/change_watch.h"

#include <algorithm>
#include <map>
#include <set>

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

// The change a held `item` of block `number` stands for, against its
// baseline line `recorded` in `entries` (none when it is entries' end).
BlockChange heldChange(int number, RecordEntries::const_iterator recorded,
                       const RecordEntries& entries, const HeldItem& item,
                       bool fresh) {
  const bool hasBaseline = recorded != entries.end();
  BlockChange change;
  change.number = number;
  change.fresh = fresh;
  change.since = item.since;
  if (item.back) {
    if (!hasBaseline) {
      change.kind = BlockChange::Kind::AddedAndRemoved;
    } else if (!item.via) {
      change.kind = BlockChange::Kind::RemovedAndBack;
    } else {
      change.kind = BlockChange::Kind::ChangedBack;
      change.fields = differences(*recorded->second, *item.via);
    }
  } else if (!hasBaseline) {
    change.kind = BlockChange::Kind::Added;
  } else if (!item.now) {
    change.kind = BlockChange::Kind::Removed;
  } else {
    change.fields = differences(*recorded->second, *item.now);
  }
  return change;
}

// The group of the report a change of `kind` is shown in: changed, added,
// removed.
int reportGroup(BlockChange::Kind kind) {
  switch (kind) {
    case BlockChange::Kind::Changed:
    case BlockChange::Kind::ChangedBack:
      return 0;
    case BlockChange::Kind::Added:
    case BlockChange::Kind::AddedAndRemoved:
      return 1;
    case BlockChange::Kind::Removed:
    case BlockChange::Kind::RemovedAndBack:
      break;
  }
  return 2;
}

}  // namespace

std::vector<BlockChange> heldChanges(const ChangeRecord& record) {
  std::vector<BlockChange> changes;
  for (const auto& [number, item] : record.held) {
    changes.push_back(heldChange(number, record.baseline.find(number),
                                 record.baseline, item, false));
  }
  // Stable: each group stays in block-number order.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const BlockChange& a, const BlockChange& b) {
                     return reportGroup(a.kind) < reportGroup(b.kind);
                   });
  return changes;
}

bool WatchOutcome::anyFresh() const {
  for (const BlockChange& change : changes) {
    if (change.fresh) return true;
  }
  return false;
}

WatchOutcome watchBlocks(const PreviousRecord& previous,
                         const std::vector<ListedBlock>& listed,
                         bool runReportedError, const HoldRule& hold) {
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
    if (outcome.start == WatchOutcome::Start::StartedAnew && hold.seconds > 0) {
      outcome.lost = LostBaseline{hold.now, previous.reason};
    }
    return outcome;
  }

  // Every line stays unless the rules below move it on.
  outcome.record = previous.entries;
  const bool movesOn = !runReportedError;
  // A time after this run's is taken as this run's.
  auto clamped = [&hold](int64_t since) { return std::min(since, hold.now); };
  auto holdEnds = [&](int64_t since) {
    return movesOn && hold.now - since >= hold.seconds;
  };
  if (previous.lost) {
    LostBaseline lost = *previous.lost;
    lost.since = clamped(lost.since);
    if (!holdEnds(lost.since)) outcome.lost = std::move(lost);
  }

  // Every block the listing, the baseline or the held items name.
  std::set<int> numbers;
  for (const auto& entry : now) numbers.insert(entry.first);
  for (const auto& entry : previous.entries) numbers.insert(entry.first);
  for (const auto& entry : previous.held) numbers.insert(entry.first);

  std::vector<BlockChange> changed;
  std::vector<BlockChange> added;
  std::vector<BlockChange> removed;
  auto report = [&](BlockChange change) {
    switch (change.kind) {
      case BlockChange::Kind::Changed:
      case BlockChange::Kind::ChangedBack:
        changed.push_back(std::move(change));
        break;
      case BlockChange::Kind::Added:
      case BlockChange::Kind::AddedAndRemoved:
        added.push_back(std::move(change));
        break;
      case BlockChange::Kind::Removed:
      case BlockChange::Kind::RemovedAndBack:
        removed.push_back(std::move(change));
        break;
    }
  };

  for (int number : numbers) {
    auto listedAs = now.find(number);
    auto recorded = previous.entries.find(number);
    auto heldAs = previous.held.find(number);
    const bool isListed = listedAs != now.end();
    const bool isRecorded = recorded != previous.entries.end();
    const bool isHeld = heldAs != previous.held.end();

    // A block this run did not read is judged by the next run that reads
    // it: one that was recorded keeps its line and what it holds, and a new
    // one gets none, so that its addition is still reported then.
    if (isListed && !listedAs->second->has_value()) {
      if (isHeld) {
        HeldItem item = heldAs->second;
        item.since = clamped(item.since);
        BlockChange change =
            heldChange(number, recorded, previous.entries, item, false);
        outcome.held.emplace(number, std::move(item));
        report(std::move(change));
      }
      continue;
    }
    if (isRecorded && !recorded->second.has_value()) {
      // Recorded unread (nothing can be held against it): a block read now
      // takes its fingerprint without a report, even after an error; one
      // that is gone is reported removed, and its line goes when the record
      // moves on.
      if (isListed) {
        outcome.record[number] = **listedAs->second;
      } else {
        report({BlockChange::Kind::Removed, number, {}, true, 0});
        if (movesOn) outcome.record.erase(number);
      }
      continue;
    }

    const std::optional<BlockFingerprint> noBlock;
    const std::optional<BlockFingerprint>& baseline =
        isRecorded ? recorded->second : noBlock;
    const std::optional<BlockFingerprint>& current =
        isListed ? *listedAs->second : noBlock;
    if (!isHeld && current == baseline) continue;

    HeldItem item;
    bool fresh = true;
    if (isHeld && current == heldAs->second.now) {
      item = heldAs->second;
      item.since = clamped(item.since);
      fresh = false;
    } else {
      item.since = hold.now;
      item.now = current;
      if (current == baseline) {
        // Back to the baseline from what the held item saw.
        item.back = true;
        item.via = heldAs->second.now;
      }
    }
    BlockChange change =
        heldChange(number, recorded, previous.entries, item, fresh);
    if (holdEnds(item.since)) {
      if (item.now) {
        outcome.record[number] = *item.now;
      } else {
        outcome.record.erase(number);
      }
      if (fresh) report(std::move(change));
      continue;
    }
    // Without a hold nothing is held: the baseline stays, and the next run
    // finds the change again.
    if (hold.seconds > 0 || !fresh) outcome.held.emplace(number, item);
    report(std::move(change));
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
    case BlockChange::Kind::AddedAndRemoved:
      return item + " added and removed";
    case BlockChange::Kind::RemovedAndBack:
      return item + " removed and back";
    case BlockChange::Kind::ChangedBack:
      item += " changed back";
      break;
    case BlockChange::Kind::Changed:
      break;
  }
  const bool back = change.kind == BlockChange::Kind::ChangedBack;
  item += " (";
  for (size_t i = 0; i < change.fields.size(); ++i) {
    const FieldChange& field = change.fields[i];
    if (i > 0) item += ", ";
    item += kFingerprintFields[field.field].name;
    item += ' ';
    item += field.before;
    item += " -> ";
    item += field.after;
    if (back) {
      item += " -> ";
      item += field.before;
    }
  }
  item += ')';
  return item;
}

std::string summaryWithItems(std::string_view summary,
                             WatchOutcome::Start start,
                             const std::vector<std::string>& items,
                             std::string_view notice) {
  switch (start) {
    case WatchOutcome::Start::Started:
      return withSuffix(summary, " - change record started");
    case WatchOutcome::Start::StartedAnew:
      return withSuffix(summary, " - change record unreadable, started anew");
    case WatchOutcome::Start::Compared:
      break;
  }
  const std::string tail =
      notice.empty() ? std::string() : " - " + std::string(notice);
  if (items.empty()) return withSuffix(summary, " - no change" + tail);

  constexpr std::string_view kChanged = " - changed: ";
  // ends[k]: the length of the summary with the first k items (and the
  // notice).
  std::vector<size_t> ends(items.size() + 1);
  ends[0] = summary.size() + kChanged.size() + tail.size();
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
  suffix += tail;
  return withSuffix(summary, suffix);
}

std::string summaryWithChanges(std::string_view summary,
                               const WatchOutcome& outcome,
                               std::string_view blockType) {
  std::vector<std::string> items;
  items.reserve(outcome.changes.size());
  for (const BlockChange& change : outcome.changes) {
    items.push_back(changeItem(change, blockType));
  }
  return summaryWithItems(summary, outcome.start, items);
}

}  // namespace dravik
