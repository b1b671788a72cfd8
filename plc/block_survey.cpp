#include "plc/block_survey.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "plc/block_fingerprint.h"
#include "plc/plc_result.h"

namespace dravik {
namespace {

// The capacity of Snap7's block number array.
constexpr int kMaxBlockNumbers =
    static_cast<int>(sizeof(TS7BlocksOfType) / sizeof(word));

}  // namespace

std::vector<BlockEntry> BlockSurvey::listBlocks(
    const SurveyedType& type, const BlockSelection* selection) {
  std::vector<BlockEntry> table;
  TS7BlocksList list{};
  PlcClient& client = requests_.client();
  if (!requests_.mayStart() ||
      !requests_.check(client.listBlocks(list), "List Blocks in AG",
                       ConditionKind::BlockList)) {
    return table;
  }
  const BlockType* row = type.type();
  int itemCount = row == nullptr ? 0 : list.*(row->count);
  // The request never asks for more numbers than the array holds.
  itemCount = std::clamp(itemCount, 0, kMaxBlockNumbers);
  // Snap7 refuses a request for no numbers before it reaches the PLC, so a
  // PLC that holds no block of the type has its empty list read here.
  if (row != nullptr && itemCount == 0) {
    requests_.check(0, "List Blocks of Type", ConditionKind::TypeList);
    return table;
  }

  if (!requests_.mayStart()) return table;
  TS7BlocksOfType numbers;
  int result = client.listBlocksOfType(type.listCode(), numbers, itemCount);
  if (!requests_.check(result, "List Blocks of Type",
                       ConditionKind::TypeList)) {
    return table;
  }
  itemCount = std::clamp(itemCount, 0, kMaxBlockNumbers);
  table.reserve(static_cast<size_t>(itemCount));
  for (int k = 0; k < itemCount; ++k) {
    int number = numbers[k];
    if (selection != nullptr && !selection->contains(number)) continue;
    table.push_back(BlockEntry{blockKey(type, number) + ":", number});
  }
  // Lists read while the time ran out leave blocks that cannot be asked
  // for: the time limit is reported now, before the summary.
  if (!table.empty()) requests_.mayStart();
  return table;
}

std::vector<BlockOutcome> BlockSurvey::readBlockInfo(
    const SurveyedType& type, const std::vector<BlockEntry>& table) {
  // One outcome per entry at most: room for them all at once. Grown by
  // doubling, the outcomes of 2000 blocks were copied eleven times, the
  // larger copies into pages the run had not touched.
  std::vector<BlockOutcome> outcomes;
  outcomes.reserve(table.size());
  auto timeUp = [&](const BlockEntry& entry) {
    if (requests_.expire()) {
      outcomes.push_back({BlockOutcome::Kind::TimeUp, entry.name, entry.number,
                          0, BlockFingerprint{},
                          requests_.deadline().timeUpText()});
    }
  };
  for (const BlockEntry& entry : table) {
    if (requests_.expired()) break;
    if (requests_.deadline().isUp()) {
      timeUp(entry);
      break;
    }
    BlockOutcome outcome;
    outcome.name = entry.name;
    outcome.number = entry.number;
    TS7BlockInfo info;
    std::memset(&info, 0, sizeof info);
    int result =
        requests_.client().getAgBlockInfo(type.infoCode(), entry.number, info);
    if (result != 0 && requests_.deadline().isUp()) {
      timeUp(entry);
      break;
    }
    std::string operation =
        "Block-Info " + type.text + " " + std::to_string(entry.number);
    std::optional<std::string> failure =
        requests_.traceResult(result, operation);
    if (failure) {
      // What a failed request left in the record means nothing.
      outcome.kind = BlockOutcome::Kind::Failed;
      outcome.failure = std::move(*failure);
    } else {
      outcome.loadSize = info.LoadSize;
      outcome.fingerprint = fingerprintOf(info);
    }
    outcomes.push_back(std::move(outcome));
    // Once the connection itself has failed, every further request would
    // only wait for its timeout.
    if (failure && isConnectionFailure(result)) break;
  }
  return outcomes;
}

std::string blockKey(const SurveyedType& type, int number) {
  return type.text + std::to_string(number);
}

void writeBlockOutcomes(const SurveyedType& type,
                        const std::vector<BlockOutcome>& outcomes,
                        ResultDocument& document) {
  for (const BlockOutcome& outcome : outcomes) {
    switch (outcome.kind) {
      case BlockOutcome::Kind::Read:
        document.channel(blockSizeChannel(blockKey(type, outcome.number),
                                          outcome.name, outcome.loadSize));
        break;
      case BlockOutcome::Kind::Failed:
        document.report(Condition(ConditionKind::BlockInfo, outcome.failure));
        break;
      case BlockOutcome::Kind::TimeUp:
        document.report(Condition(ConditionKind::TimeLimit, outcome.failure));
        break;
    }
  }
}

}  // namespace dravik
