// The result-document writer driven by a sequence of operations. The input
// is text: the first line names the style ("Xml", "Statistic", "Context"),
// each further line is one operation, its first character the operation and
// the rest its text; a channel's name, value and unit are separated by TAB.
//   o open   s summary   c channel   e error   a fail after connect
//   b fail before open   z close   k channel key only
// Texts are written byte for byte, so each operation must add exactly its
// own lines, each ended by CR LF.
#include <algorithm>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "report/result_document.h"

namespace dravik {
namespace {

OutputStyle styleOf(std::string_view name) {
  if (name == "Statistic") return OutputStyle::Statistic;
  if (name == "Context") return OutputStyle::Context;
  return OutputStyle::Xml;
}

size_t lineEnds(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

void checkDocument(std::string_view input) {
  std::vector<std::string> ops = splitAt(input, '\n');
  FakePlatform console;
  const OutputStyle style = styleOf(ops[0]);
  std::unique_ptr<ResultDocument> owned = makeResultDocument(style, console);
  ResultDocument& document = *owned;
  bool xml = style == OutputStyle::Xml;
  bool errorExpected = false;
  int channels = 0;

  for (size_t i = 1; i < ops.size(); ++i) {
    const std::string& op = ops[i];
    if (op.empty()) continue;
    std::string_view text = std::string_view(op).substr(1);
    size_t before = lineEnds(console.console);
    size_t added = 0;
    switch (op[0]) {
      case 'o':
        document.open();
        added = xml ? 2 : 0;
        break;
      case 's':
        document.summary(text);
        added = xml ? 2 : 1;
        break;
      case 'c': {
        std::vector<std::string> fields = splitAt(text, '\t');
        fields.resize(3);
        document.channel(fields[0], fields[1], fields[2]);
        ++channels;
        switch (style) {
          case OutputStyle::Xml:
            added = fields[2].empty() ? 3 : 5;
            break;
          case OutputStyle::Statistic:
            added = channels <= 10 ? 3 : 0;
            break;
          case OutputStyle::Context:
            added = 1;
            break;
        }
        break;
      }
      case 'e':
        document.reportError(text);
        errorExpected = true;
        added = xml ? 3 : 1;
        break;
      case 'a':
        document.failAfterConnect(text);
        errorExpected = true;
        added = xml ? 4 : 1;
        break;
      case 'b':
        document.failBeforeOpen(text);
        added = xml ? 6 : 1;
        break;
      case 'z':
        document.close();
        added = xml ? 3 : 1;
        break;
      case 'k': {
        std::string key = channelKey(text);
        FUZZ_CHECK(key.size() == text.size());
        FUZZ_CHECK(key.find_first_of(" /\\[]*():") == std::string::npos);
        break;
      }
      default:
        break;
    }
    FUZZ_CHECK(lineEnds(console.console) == before + added);
    FUZZ_CHECK(document.errorReported() == errorExpected);
    FUZZ_CHECK(document.channelCount() == channels);
  }
  // Every line the document wrote ends with CR LF.
  for (size_t at = console.console.find('\n'); at != std::string::npos;
       at = console.console.find('\n', at + 1)) {
    FUZZ_CHECK(at > 0 && console.console[at - 1] == '\r');
  }
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkDocument(dravik::inputText(data, size));
  return 0;
}
