// The command line: the joined parameter text and the fields cut from it.
#ifndef DRAVIK_RUN_COMMAND_LINE_H_
#define DRAVIK_RUN_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace dravik {

struct SensorRun;

// Joins arguments 1 to 5: each non-empty one is appended after a blank and
// the whole text trimmed again.
std::string joinArguments(const std::vector<std::string>& arguments);

// Sets run.firstArgument, run.parameterText, run.noCheck and
// run.traceRequested from the arguments.
void readCommandLine(SensorRun& run, const std::vector<std::string>& arguments);

// Reads the "Blocks=" selection of arguments 3 to 5 into
// run.blockSelection. An invalid one writes Error 1009 through
// failBeforeOpen and returns false: the run ends.
bool selectBlocks(SensorRun& run, const std::vector<std::string>& arguments);

// Appends the blank to run.parameterText and cuts run.rest,
// run.secondField, run.blockType and run.blockTypeIndex from it.
void cutFields(SensorRun& run);

// The parameter text shown in the trace: cut at " #" and " (", emptied when
// it begins with "(Par", the diagnostic profile replaced by the profile
// name it stands for.
std::string traceParameterText(const std::string& parameterText,
                               const std::string& profileName);

}  // namespace dravik

#endif  // DRAVIK_RUN_COMMAND_LINE_H_
