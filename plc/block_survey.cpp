#include "plc/block_survey.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "plc/plc_result.h"
#include "run/profile.h"
#include "run/sensor_run.h"
#include "util/text.h"

namespace dravik {
namespace {

struct BlockType {
  std::string_view name;
  int code;  // the S7 protocol's block type code
  int TS7BlocksList::*count;
};

// In the order of the block type index.
constexpr std::array<BlockType, 7> kBlockTypes = {{
    {"OB", Block_OB, &TS7BlocksList::OBCount},
    {"FB", Block_FB, &TS7BlocksList::FBCount},
    {"FC", Block_FC, &TS7BlocksList::FCCount},
    {"DB", Block_DB, &TS7BlocksList::DBCount},
    {"SFB", Block_SFB, &TS7BlocksList::SFBCount},
    {"SFC", Block_SFC, &TS7BlocksList::SFCCount},
    {"SDB", Block_SDB, &TS7BlocksList::SDBCount},
}};

// The capacity of Snap7's block number array.
constexpr int kMaxBlockNumbers =
    static_cast<int>(sizeof(TS7BlocksOfType) / sizeof(word));

const BlockType* findBlockType(std::string_view name) {
  for (const BlockType& type : kBlockTypes) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

}  // namespace

int blockTypeIndexOf(std::string_view rest) {
  for (size_t index = 0; index < kBlockTypes.size(); ++index) {
    std::string prefix = std::string(kBlockTypes[index].name) + ",";
    if (rest.starts_with(prefix)) return static_cast<int>(index);
  }
  return 0;
}

int blockTypeCodeOfIndex(int blockTypeIndex) {
  if (blockTypeIndex < 0 || blockTypeIndex >= 7) return kBlockTypes[0].code;
  return kBlockTypes[static_cast<size_t>(blockTypeIndex)].code;
}

int blockTypeCodeOf(std::string_view blockType) {
  const BlockType* type = findBlockType(blockType);
  return type == nullptr ? 0 : type->code;
}

void collectBlocks(SensorRun& run, int blockTypeIndex) {
  PlcClient& client = run.session.client;
  TS7BlocksList list{};
  if (!mayStartRequest(run) ||
      !checkRequest(run, client.listBlocks(list), "List Blocks in AG")) {
    return;
  }
  const BlockType* type = findBlockType(run.blockType);
  int itemCount = type == nullptr ? 0 : list.*(type->count);
  // The request never asks for more numbers than the array holds.
  itemCount = std::clamp(itemCount, 0, kMaxBlockNumbers);
  // Snap7 refuses a request for no numbers before it reaches the PLC, so a
  // PLC that holds no block of the type has its empty list read here.
  if (type != nullptr && itemCount == 0) {
    checkPlcResult(0, "List Blocks of Type", client, run.trace, run.document);
    return;
  }

  if (!mayStartRequest(run)) return;
  TS7BlocksOfType numbers;
  int result = client.listBlocksOfType(blockTypeCodeOfIndex(blockTypeIndex),
                                       numbers, itemCount);
  if (!checkRequest(run, result, "List Blocks of Type")) return;
  itemCount = std::clamp(itemCount, 0, kMaxBlockNumbers);
  run.blockTable.reserve(static_cast<size_t>(itemCount));
  for (int k = 0; k < itemCount; ++k) {
    int number = numbers[k];
    if (run.blockSelection && !run.blockSelection->contains(number)) continue;
    run.blockTable.push_back(
        BlockEntry{run.blockType + std::to_string(number) + ":", number});
  }
  // Lists read while the time ran out leave blocks that cannot be asked
  // for: the time limit is reported now, before the summary.
  if (!run.blockTable.empty()) mayStartRequest(run);
}

void mergeDescriptions(SensorRun& run) {
  // Entries by their bare key, for those that still carry it. A description
  // renames every entry that still equals its key; the first description
  // with text after the key names the block for good.
  std::unordered_map<std::string, std::vector<size_t>> unnamed;
  for (size_t i = 0; i < run.blockTable.size(); ++i) {
    unnamed[run.blockTable[i].name].push_back(i);
  }
  std::string prefix = "* " + run.blockType;
  // A profile that can no longer be read gives no descriptions.
  eachLine(run.platform, run.profilePath, [&](const std::string& line) {
    if (unnamed.empty() || !line.starts_with(prefix)) return;
    std::string description(fromCharacter(line, 3, 99));
    size_t colon = description.find(':');
    if (colon == std::string::npos) return;
    std::string key = description.substr(0, colon + 1);
    if (description == key) return;
    auto entries = unnamed.find(key);
    if (entries == unnamed.end()) return;
    for (size_t i : entries->second) run.blockTable[i].name = description;
    unnamed.erase(entries);
  });
}

void writeSummary(SensorRun& run) {
  if (run.document.errorReported()) return;
  run.document.summary(
      "(SPS) " + run.profile.description +
      (run.noCheck ? ": Edit/Modify for " : ": List Sizes Blocks for ") +
      run.secondField);
}

void reportBlocks(SensorRun& run) {
  PlcClient& client = run.session.client;
  int code = blockTypeCodeOf(run.blockType);
  // One record serves every request.
  TS7BlockInfo info;
  for (const BlockEntry& entry : run.blockTable) {
    if (!mayStartRequest(run)) return;
    std::memset(&info, 0, sizeof info);
    int result = client.getAgBlockInfo(code, entry.number, info);
    std::string operation =
        "Block-Info " + run.blockType + " " + std::to_string(entry.number);
    if (!checkRequest(run, result, operation)) {
      // Once the connection itself has failed, or the time is up, every
      // further request would only wait for its timeout.
      if (isConnectionFailure(result) || run.session.timeUp) return;
      continue;
    }
    run.document.channel(entry.name, std::to_string(info.LoadSize), "Bytes");
  }
}

}  // namespace dravik
