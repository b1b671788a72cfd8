#include "util/lines.h"

namespace dravik {

namespace {

// Calls `take` with each line of `contents`, as splitLines defines them.
template <typename Take>
void forEachLine(std::string_view contents, Take take) {
  size_t start = 0;
  while (start < contents.size()) {
    size_t newline = contents.find('\n', start);
    if (newline == std::string_view::npos) {
      take(contents.substr(start));
      break;
    }
    size_t end = newline;
    if (end > start && contents[end - 1] == '\r') --end;
    take(contents.substr(start, end - start));
    start = newline + 1;
  }
}

}  // namespace

std::vector<std::string> splitLines(std::string_view contents) {
  std::vector<std::string> lines;
  forEachLine(contents,
              [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::vector<std::string_view> splitLineViews(std::string_view contents) {
  std::vector<std::string_view> lines;
  forEachLine(contents, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

size_t countLines(std::string_view contents) {
  size_t lines = 0;
  forEachLine(contents, [&lines](std::string_view) { ++lines; });
  return lines;
}

void appendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append(kLineEnd);
}

}  // namespace dravik
