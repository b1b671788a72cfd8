#include "report/plugin_document.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "util/text.h"

namespace dravik {
namespace {

constexpr std::string_view kStateNames[] = {"OK", "WARNING", "CRITICAL",
                                            "UNKNOWN"};

// The widest count the two lines below are written with: their room is
// kept before anything else is cut.
constexpr size_t kWidestCount = 65535;

// The long output's line for performance data that did not fit.
std::string dataLeftOutLine(size_t count) {
  return "performance data of " + std::to_string(count) +
         " blocks left out (output limit); split with Blocks=\n";
}

// The long output's line for lines that did not fit.
std::string linesLeftOutLine(size_t count) {
  return "and " + std::to_string(count) + " more lines (output limit)\n";
}

// The guidelines' unit of measure for a channel's unit.
std::string unitOfMeasure(std::string_view unit) {
  return unit == "Bytes" ? "B" : "";
}

}  // namespace

PluginState pluginStateOf(const Condition& condition) {
  switch (condition.severity) {
    case Severity::Notice:
      return PluginState::Ok;
    case Severity::Warning:
      return PluginState::Warning;
    case Severity::Error:
      break;
  }
  switch (condition.kind) {
    case ConditionKind::Connection:
    case ConditionKind::BlockList:
    case ConditionKind::TypeList:
    case ConditionKind::Clock:
    case ConditionKind::Station:
      return PluginState::Critical;
    case ConditionKind::BlockInfo:
    case ConditionKind::StationAnswer:
    case ConditionKind::Record:
      return PluginState::Warning;
    case ConditionKind::TimeLimit:
    case ConditionKind::ProfileMissing:
    case ConditionKind::ProfileInvalid:
    case ConditionKind::Selection:
    case ConditionKind::TraceFile:
    case ConditionKind::Usage:
    case ConditionKind::Installation:
      break;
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

void PluginDocument::writeChannel(const Channel& channel) {
  // Labelled by the channel's key, whatever the profile calls the block,
  // so that a renamed block keeps its graph.
  measures_.push_back({performanceLabel(channel.key), channel.value,
                       unitOfMeasure(channel.unit)});
}

void PluginDocument::writeChanges(const Channel& /*channel*/,
                                  const std::vector<std::string>& items,
                                  ChangeBaseline baseline) {
  changesSeen_ = true;
  changes_ = items;
  baseline_ = baseline;
}

void PluginDocument::writeStation(const StationStatus& status) {
  station_ = status;
}

void PluginDocument::writeWatchedStation(const StationStatus& status,
                                         const StationChanges& changes) {
  station_ = status;
  changesSeen_ = true;
  changes_ = changes.items;
  baseline_ = changes.baseline;
  newEvents_ = changes.newEvents;
  otherEvents_ = changes.otherEvents;
  notices_ = changes.notices;
}

std::vector<std::string> PluginDocument::stationWarnings() const {
  std::vector<std::string> lines;
  if (!station_ || !station_->protection) return lines;
  const StationProtection& protection = *station_->protection;
  if (warnKeyInRunP_ && protection.keySwitch == kKeySwitchRunP) {
    lines.push_back("key switch in RUN-P");
  }
  if (protection.level < warnProtectionBelow_) {
    lines.push_back("protection level " + std::to_string(protection.level) +
                    ", below " + std::to_string(warnProtectionBelow_));
  }
  return lines;
}

void PluginDocument::writeReport(const Condition& condition) {
  Condition kept(condition.kind, trim(condition.text), condition.severity);
  kept.detail = trim(condition.detail);
  conditions_.push_back(std::move(kept));
}

void PluginDocument::writeTraceFileFailed(std::string_view path) {
  conditions_.push_back(Condition(ConditionKind::TraceFile,
                                  "Trace-File failed: " + std::string(path)));
}

PluginState PluginDocument::state() const {
  bool critical = !changes_.empty();
  bool unknown = false;
  bool warning = false;
  if (station_ && station_->mode) {
    critical = critical || station_->mode->halted;
    warning = station_->mode->starting;
  }
  if (!stationWarnings().empty()) warning = true;
  for (const Condition& condition : conditions_) {
    switch (pluginStateOf(condition)) {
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

std::string PluginDocument::changeCountText() const {
  if (baseline_ == ChangeBaseline::Started) return ", change record started";
  return ", " + std::to_string(changes_.size()) + " changed";
}

std::string PluginDocument::render() const {
  std::string status = "DRAVIK ";
  status += kStateNames[static_cast<int>(state())];
  status += " - ";
  if (!description_.empty()) status += description_ + ": ";
  // The status line names the first error, else the first warning.
  auto firstOf = [&](Severity severity) {
    return std::find_if(conditions_.begin(), conditions_.end(),
                        [severity](const Condition& condition) {
                          return condition.severity == severity;
                        });
  };
  auto named = firstOf(Severity::Error);
  if (named == conditions_.end()) named = firstOf(Severity::Warning);
  if (named != conditions_.end()) {
    status += named->text;
  } else if (station_) {
    status += stationText(*station_, " ");
    if (changesSeen_) status += changeCountText();
  } else {
    int64_t bytes = 0;
    for (const Measure& measure : measures_) bytes += measure.value;
    status += std::to_string(measures_.size()) + " " + blockType_ +
              (measures_.size() == 1 ? " block, " : " blocks, ") +
              std::to_string(bytes) + " bytes";
    if (changesSeen_) status += changeCountText();
  }

  // The performance data, the watch's count first.
  std::vector<std::string> items;
  if (changesSeen_) {
    items.push_back("changed=" + std::to_string(changes_.size()) + ";;0;0;");
  }
  if (station_) {
    if (station_->mode) {
      items.push_back("mode=" + std::to_string(station_->mode->code));
    }
    if (station_->protection) {
      items.push_back("protection=" +
                      std::to_string(station_->protection->level) + ";;;1;3");
    }
    if (newEvents_) {
      items.push_back("diagnostic_events=" + std::to_string(*newEvents_) +
                      ";;;0;");
    }
  }
  for (const Measure& measure : measures_) {
    items.push_back(measure.label + "=" + std::to_string(measure.value) +
                    measure.unit + ";;;0;");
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

  // The long output: one line per condition (and its detail on the next),
  // one per change, then what is left of the performance data after a "|"
  // on its last line, all within the output's limit. The lines that say
  // what was left out take their room first.
  const size_t reserve = dataLeftOutLine(kWidestCount).size() +
                         linesLeftOutLine(kWidestCount).size();
  std::vector<std::string> lines;
  for (const Condition& condition : conditions_) {
    lines.push_back(condition.text);
    if (!condition.detail.empty()) lines.push_back(condition.detail);
  }
  for (const std::string& change : changes_) lines.push_back(change);
  for (const std::string& event : otherEvents_) {
    lines.push_back("diagnostic event: " + event);
  }
  for (const std::string& notice : notices_) lines.push_back(notice);
  if (station_) {
    for (const std::string& part : station_->notServed) {
      lines.push_back(part + " not served by this CPU");
    }
    for (const std::string& warning : stationWarnings()) {
      lines.push_back(warning);
    }
  }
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
  if (linesLeftOut > 0) longOutput += linesLeftOutLine(linesLeftOut);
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
  if (dataLeftOut > 0) longOutput += dataLeftOutLine(dataLeftOut);
  if (!dataLine.empty()) longOutput += dataLine + "\n";
  return output + longOutput;
}

PluginState PluginDocument::finish() {
  console_.writeText(render());
  return state();
}

}  // namespace dravik
