// Line splitting of file contents: no line holds an LF, the lines with
// their ends put back give the contents with each CR LF read as LF,
// splitLineViews gives the same lines as splitLines and countLines their
// number.
#include "fuzz/fuzz_check.h"
#include "util/lines.h"

namespace dravik {
namespace {

std::string crLfAsLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

void checkSplitLines(std::string_view input) {
  std::vector<std::string> lines = splitLines(input);
  std::vector<std::string_view> views = splitLineViews(input);
  FUZZ_CHECK(std::vector<std::string>(views.begin(), views.end()) == lines);
  FUZZ_CHECK(countLines(input) == lines.size());
  if (input.empty()) {
    FUZZ_CHECK(lines.empty());
    return;
  }
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    joined += line;
    joined += '\n';
  }
  // The last line has no line end of its own when the contents lack one.
  if (!input.ends_with('\n')) joined.pop_back();
  FUZZ_CHECK(joined == crLfAsLf(input));
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkSplitLines(dravik::inputText(data, size));
  return 0;
}
