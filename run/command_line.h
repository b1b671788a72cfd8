// The command line, read once at the start of a run into the request that
// the later steps only read.
#ifndef DRAVIK_RUN_COMMAND_LINE_H_
#define DRAVIK_RUN_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plc/block_selection.h"
#include "plc/block_type.h"

namespace dravik {

// What a selecting argument begins with, after trimming.
inline constexpr std::string_view kBlocksKey = "Blocks=";

// The argument that switches the change watch on, after trimming.
inline constexpr std::string_view kWatchArgument = "Watch";

// What the command line selects.
struct BlockSelectionReading {
  // False for an empty or malformed list, a second selecting argument, or
  // "Blocks=" anywhere else in arguments 2 to 5.
  bool valid = true;
  // Empty when no argument selects: every block is surveyed.
  std::optional<BlockSelection> selection;
};

// The run's request, as the command line gives it.
struct CommandLine {
  // Argument 1 exactly as passed: the profile's file name.
  std::string firstArgument;
  // Arguments 1 to 5 joined (joinArguments), as the trace shows them.
  std::string parameterText;
  // Cut from parameterText + " ": from the character after its first blank,
  // at most 99 characters.
  std::string rest;
  // `rest` up to its first blank (such as "DB,NoChk").
  std::string secondField;
  // `rest` up to its first comma (such as "DB"), and the row it names.
  SurveyedType blockType;
  // parameterText holds ",NoChk".
  bool noCheck = false;
  // parameterText holds the diagnostic profile "Profiler.Prf".
  bool traceRequested = false;
  // The "Blocks=" selection. An invalid one is only noted here: the run
  // reports it (Error 1009) once the profile has been read.
  BlockSelectionReading selection;
  // Argument 3, 4 or 5 is exactly kWatchArgument, after trimming: the run
  // compares every block's information with the sensor's change record.
  bool watch = false;

  // The text the fields are cut from: parameterText and a blank.
  std::string cutText() const { return parameterText + " "; }
};

CommandLine readCommandLine(const std::vector<std::string>& arguments);

// Joins arguments 1 to 5: each non-empty one is appended after a blank and
// the whole text trimmed again.
std::string joinArguments(const std::vector<std::string>& arguments);

// Reads the selection from the command-line `arguments` (argument 1, the
// profile's name, first). Arguments 3 to 5 select when, trimmed, they begin
// with kBlocksKey; argument 2 and arguments after 5 never do.
BlockSelectionReading readBlockSelection(
    const std::vector<std::string>& arguments);

// The parameter text shown in the trace: cut at " #" and " (", emptied when
// it begins with "(Par", the diagnostic profile replaced by the profile
// name it stands for.
std::string traceParameterText(const std::string& parameterText,
                               const std::string& profileName);

}  // namespace dravik

#endif  // DRAVIK_RUN_COMMAND_LINE_H_
