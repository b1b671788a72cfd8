// The cases of dravik-hostile-plc as end_to_end/hostile_cases.txt lists
// them: the one list that the end-to-end test and the wire seed recorder
// (scripts/record-wire-seeds.sh) both read.
#ifndef DRAVIK_TESTING_HOSTILE_CASES_H_
#define DRAVIK_TESTING_HOSTILE_CASES_H_

#include <string>
#include <vector>

namespace dravik {

struct ListedHostileCase {
  std::string name;
  bool logo = false;             // connect by TSAPs instead of rack and slot
  std::string blockType;         // the run's block type, without its comma
  std::vector<std::string> plc;  // dravik-hostile-plc's arguments
};

// The list in the source tree this build was made from.
extern const char* const kHostileCasesFile;

// The cases listed in `text`, in their order. Throws std::runtime_error,
// naming the line, on a line that is not NAME ROUTE TYPE [ARGUMENT]..., on
// an unknown route or type, and on a name listed twice.
std::vector<ListedHostileCase> parseHostileCases(const std::string& text);

// The cases of the file at `path`; throws std::runtime_error when it cannot
// be read or parsed.
std::vector<ListedHostileCase> readHostileCases(
    const std::string& path = kHostileCasesFile);

}  // namespace dravik

#endif  // DRAVIK_TESTING_HOSTILE_CASES_H_
