// The result-document writer driven by a sequence of calls in any order.
// The input is text: the first line names the style ("Xml", "Statistic",
// "Context"), each further line is one call, its first character the call
// and the rest its text; a channel's name, value and unit are separated by
// TAB.
//   o open   s summary   c channel   g changes (the value counts TAB-separated
//   items)   e error   w warning   n notice   a fail   t trace file failed
//   z close   k channel key only
// Texts are written byte for byte, so each call in its order must add
// exactly its own lines, each ended by CR LF; a call out of order writes
// nothing.
#include <algorithm>
#include <cstdlib>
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

// The document's phases, as the calls move it on.
enum class Phase { Fresh, Open, Ended };

void checkDocument(std::string_view input) {
  std::vector<std::string> ops = splitAt(input, '\n');
  FakePlatform console;
  const OutputStyle style = styleOf(ops[0]);
  std::unique_ptr<ResultDocument> owned = makeResultDocument(style, console);
  ResultDocument& document = *owned;
  const bool xml = style == OutputStyle::Xml;
  Phase phase = Phase::Fresh;
  bool errorExpected = false;
  int channels = 0;

  for (size_t i = 1; i < ops.size(); ++i) {
    const std::string& op = ops[i];
    if (op.empty()) continue;
    std::string_view text = std::string_view(op).substr(1);
    const size_t before = lineEnds(console.console);
    const bool open = phase == Phase::Open;
    const bool fresh = phase == Phase::Fresh;
    size_t added = 0;
    switch (op[0]) {
      case 'o':
        document.open();
        if (fresh) {
          phase = Phase::Open;
          added = xml ? 2 : 0;
        }
        break;
      case 's':
        document.summary(text);
        if (open) added = xml ? 2 : 1;
        break;
      case 'c':
      case 'g': {
        std::vector<std::string> fields = splitAt(text, '\t');
        fields.resize(3);
        std::vector<std::string> items(fields.begin() + 3, fields.end());
        Channel channel =
            op[0] == 'g' ? changedBlocksChannel(static_cast<int>(
                               std::min<size_t>(items.size(), 1000)))
                         : Channel{fields[0],
                                   fields[0],
                                   std::strtoll(fields[1].c_str(), nullptr, 10),
                                   fields[2],
                                   {}};
        if (op[0] == 'g') {
          document.changes(channel, items);
        } else {
          document.channel(channel);
        }
        if (!open) break;
        ++channels;
        switch (style) {
          case OutputStyle::Xml:
            if (op[0] == 'g') {
              added = channel.alerts.notifyChanged ? 10 : 9;
            } else {
              added = channel.unit.empty() ? 3 : 5;
            }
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
      case 'w':
      case 'n': {
        Severity severity = op[0] == 'e'   ? Severity::Error
                            : op[0] == 'w' ? Severity::Warning
                                           : Severity::Notice;
        document.report(
            Condition(ConditionKind::BlockInfo, std::string(text), severity));
        if (open && severity == Severity::Error) {
          errorExpected = true;
          added = xml ? 3 : 1;
        }
        break;
      }
      case 'a':
        document.fail(Condition(ConditionKind::Clock, std::string(text)));
        if (open) {
          errorExpected = true;
          added = xml ? 4 : 1;
          phase = Phase::Ended;
        } else if (fresh) {
          errorExpected = true;
          added = xml ? 6 : 1;
          phase = Phase::Ended;
        }
        break;
      case 't':
        document.traceFileFailed(text);
        if (fresh) {
          errorExpected = true;
          added = 1;
          phase = Phase::Ended;
        }
        break;
      case 'z':
        document.close();
        if (open) {
          added = xml ? 3 : 1;
          phase = Phase::Ended;
        }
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
    FUZZ_CHECK(document.ended() == (phase == Phase::Ended));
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
