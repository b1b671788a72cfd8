#include "run/command_line.h"

#include <utility>

#include "plc/block_survey.h"
#include "run/block_selection.h"
#include "run/sensor_run.h"
#include "util/text.h"

namespace dravik {

namespace {
// Only the first five arguments are looked at.
constexpr size_t kArgumentsRead = 5;
}  // namespace

std::string joinArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (size_t i = 0; i < arguments.size() && i < kArgumentsRead; ++i) {
    if (arguments[i].empty()) continue;
    joined = trim(joined + " " + arguments[i]);
  }
  return joined;
}

void readCommandLine(SensorRun& run,
                     const std::vector<std::string>& arguments) {
  run.firstArgument = arguments.empty() ? std::string() : arguments[0];
  run.parameterText = joinArguments(arguments);
  run.noCheck = run.parameterText.find(",NoChk") != std::string::npos;
  run.traceRequested =
      run.parameterText.find("Profiler.Prf") != std::string::npos;
}

bool selectBlocks(SensorRun& run, const std::vector<std::string>& arguments) {
  BlockSelectionReading reading = readBlockSelection(arguments);
  if (!reading.valid) {
    run.document.failBeforeOpen("Error 1009: Block selection invalid...");
    return false;
  }
  run.blockSelection = std::move(reading.selection);
  return true;
}

void cutFields(SensorRun& run) {
  run.parameterText += " ";
  size_t blank = run.parameterText.find(' ');
  // Positions count from 1: the rest starts after the blank.
  run.rest = std::string(fromCharacter(run.parameterText, blank + 2, 99));
  run.secondField = std::string(upTo(run.rest, " "));
  size_t comma = run.rest.find(',');
  run.blockType =
      comma == std::string::npos ? std::string() : run.rest.substr(0, comma);
  run.blockTypeIndex = blockTypeIndexOf(run.rest);
}

std::string traceParameterText(const std::string& parameterText,
                               const std::string& profileName) {
  std::string_view text = upTo(parameterText, " #");
  text = upTo(text, " (");
  if (text.starts_with("(Par")) return std::string();
  if (text.starts_with("Profiler.Prf")) {
    return profileName + std::string(fromCharacter(text, 13, 99));
  }
  return std::string(text);
}

}  // namespace dravik
