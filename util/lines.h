// Splitting file contents into lines, for every file the sensor reads.
#ifndef DRAVIK_UTIL_LINES_H_
#define DRAVIK_UTIL_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Splits file contents into lines. A line ends with CR LF or with LF alone;
// the line end is not part of the line, and a CR not followed by LF is an
// ordinary character. Text after the last line end is a last line of its own;
// contents that end with a line end have no empty line after it.
std::vector<std::string> splitLines(std::string_view contents);

}  // namespace dravik

#endif  // DRAVIK_UTIL_LINES_H_
