#include "report/plugin_document.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "util/text.h"

namespace dravik {
namespace {

constexpr std::string_view kStateNames[] = {"OK", "WARNING", "CRITICAL",
                                            "UNKNOWN"};

// The error texts by the step that writes them.
bool startsWithAny(std::string_view text,
                   std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

PluginState stateOfError(std::string_view text) {
  if (startsWithAny(text, {"Unit Connection:", "List Blocks in AG:",
                           "List Blocks of Type:", "Error 1008:"})) {
    return PluginState::Critical;
  }
  if (startsWithAny(text, {"Block-Info ", "Error 1011:"})) {
    return PluginState::Warning;
  }
  return PluginState::Unknown;
}

std::string performanceLabel(std::string_view label) {
  std::string text;
  bool plain = !label.empty();
  for (char c : label) {
    if (c == '=' || c == '\'') c = '_';
    bool simple = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!simple) plain = false;
    text.push_back(c);
  }
  return plain ? text : "'" + text + "'";
}

void PluginDocument::describe(std::string_view description) {
  description_ = trim(description);
  std::replace(description_.begin(), description_.end(), '|', '/');
}

void PluginDocument::writeChannel(std::string_view name, std::string_view value,
                                  std::string_view /*unit*/) {
  // A channel's name begins with its block's key ("DB12:"), whatever the
  // profile's description adds; the label keeps to the key, so that a
  // renamed block keeps its graph.
  std::string_view key = name.substr(0, name.find(':'));
  blocks_.push_back({performanceLabel(key), std::string(value)});
}

void PluginDocument::writeChangedBlocks(int /*count*/,
                                        const std::vector<std::string>& items) {
  changesSeen_ = true;
  changes_ = items;
}

void PluginDocument::writeError(std::string_view text) {
  errors_.push_back(trim(text));
}

PluginState PluginDocument::state() const {
  bool critical = !changes_.empty();
  bool unknown = false;
  bool warning = false;
  for (const std::string& error : errors_) {
    switch (stateOfError(error)) {
      case PluginState::Critical:
        critical = true;
        break;
      case PluginState::Unknown:
        unknown = true;
        break;
      case PluginState::Warning:
        warning = true;
        break;
      case PluginState::Ok:
        break;
    }
  }
  if (critical) return PluginState::Critical;
  if (unknown) return PluginState::Unknown;
  if (warning) return PluginState::Warning;
  return PluginState::Ok;
}

std::string PluginDocument::render() const {
  std::string status = "DRAVIK ";
  status += kStateNames[static_cast<int>(state())];
  status += " - ";
  if (!description_.empty()) status += description_ + ": ";
  if (!errors_.empty()) {
    status += errors_.front();
  } else {
    uint64_t bytes = 0;
    for (const Block& block : blocks_) {
      bytes += std::strtoull(block.value.c_str(), nullptr, 10);
    }
    status += std::to_string(blocks_.size()) + " " + blockType_ + " blocks, " +
              std::to_string(bytes) + " bytes";
    if (watch_ && changesSeen_) {
      status += ", " + std::to_string(changes_.size()) + " changed";
    }
  }

  // The performance data, the watch's count first.
  std::vector<std::string> items;
  if (watch_ && changesSeen_) {
    items.push_back("changed=" + std::to_string(changes_.size()) + ";;0;0;");
  }
  for (const Block& block : blocks_) {
    items.push_back(block.label + "=" + block.value + "B;;;0;");
  }

  // The status line takes what fits of the performance data.
  size_t next = 0;
  std::string statusData;
  while (next < items.size()) {
    std::string longer =
        statusData.empty() ? items[next] : statusData + " " + items[next];
    if (status.size() + 3 + longer.size() > kMaxStatusLine) break;
    statusData = longer;
    ++next;
  }
  std::string output = status;
  if (!statusData.empty()) output += " | " + statusData;
  output += "\n";

  // The long output: one line per error and per change, then what is left
  // of the performance data after a "|" on its last line, all within the
  // output's limit. A line that says what was left out takes its room
  // first.
  // Room kept for the two lines that say what was left out.
  const size_t reserve =
      std::string_view(
          "performance data of 65535 blocks left out (output "
          "limit); split with Blocks=\nand 65535 more lines "
          "(output limit)\n")
          .size();
  std::vector<std::string> lines;
  for (const std::string& error : errors_) lines.push_back(error);
  for (const std::string& change : changes_) lines.push_back(change);
  size_t room =
      kMaxPluginOutput > output.size() ? kMaxPluginOutput - output.size() : 0;
  std::string longOutput;
  size_t linesLeftOut = 0;
  for (const std::string& line : lines) {
    if (longOutput.size() + line.size() + 1 + reserve > room) {
      ++linesLeftOut;
      continue;
    }
    longOutput += line + "\n";
  }
  if (linesLeftOut > 0) {
    longOutput +=
        "and " + std::to_string(linesLeftOut) + " more lines (output limit)\n";
  }
  std::string dataLine;
  size_t dataLeftOut = 0;
  for (size_t i = next; i < items.size(); ++i) {
    std::string longer =
        dataLine.empty() ? "| " + items[i] : dataLine + " " + items[i];
    if (dataLeftOut > 0 ||
        longOutput.size() + longer.size() + 1 + reserve > room) {
      ++dataLeftOut;
      continue;
    }
    dataLine = longer;
  }
  if (dataLeftOut > 0) {
    longOutput += "performance data of " + std::to_string(dataLeftOut) +
                  " blocks left out (output limit); split with Blocks=\n";
  }
  if (!dataLine.empty()) longOutput += dataLine + "\n";
  return output + longOutput;
}

PluginState PluginDocument::finish() {
  console_.writeText(render());
  return state();
}

}  // namespace dravik
