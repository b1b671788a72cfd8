#include "util/lines.h"

namespace dravik {

std::vector<std::string> splitLines(std::string_view contents) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t newline = contents.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.emplace_back(contents.substr(start));
      break;
    }
    size_t end = newline;
    if (end > start && contents[end - 1] == '\r') --end;
    lines.emplace_back(contents.substr(start, end - start));
    start = newline + 1;
  }
  return lines;
}

void appendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append(kLineEnd);
}

}  // namespace dravik
