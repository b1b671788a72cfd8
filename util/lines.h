// Lines as the sensor reads and writes them: splitting the contents of every
// file it reads, and the line end of everything it writes.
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

// The same lines as splitLines, as views into `contents`, which must outlive
// them: for reading large contents without copying every line.
std::vector<std::string_view> splitLineViews(std::string_view contents);

// The number of lines splitLines gives for `contents`, counted without
// making them.
size_t countLines(std::string_view contents);

// The end of every line the sensor writes, on every system.
inline constexpr std::string_view kLineEnd = "\r\n";

// Appends `text` and kLineEnd to `out`.
void appendLine(std::string& out, std::string_view text);

}  // namespace dravik

#endif  // DRAVIK_UTIL_LINES_H_
