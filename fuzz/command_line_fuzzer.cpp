// The command line: arguments joined, the fields cut from the parameter
// text, and the text the trace shows. The input is the arguments separated
// by NUL bytes, as the process receives them; a sixth piece and later ones
// are arguments the sensor ignores, and the last piece also serves as the
// profile name that stands in for the diagnostic profile. The block
// selection ("Blocks=" in arguments 3 to 5) is read as well and compared
// with a plain reading of the same rules.
#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include "fuzz/fuzz_check.h"
#include "plc/block_selection.h"
#include "run/command_line.h"
#include "util/text.h"

namespace dravik {
namespace {

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

// One item of a selection list, read the plain way: digits, or digits "-"
// digits, each number at most 65535, the first not above the second.
std::optional<BlockRange> referenceItem(std::string_view item) {
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    size_t significant = digits.find_first_not_of('0');
    if (significant == std::string_view::npos) return 0;
    digits = digits.substr(significant);
    if (digits.size() > 5) return std::nullopt;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > kHighestBlockNumber) return std::nullopt;
    return value;
  };
  size_t dash = item.find('-');
  std::optional<int> first = number(item.substr(0, dash));
  std::optional<int> last =
      dash == std::string_view::npos ? first : number(item.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return BlockRange{*first, *last};
}

void checkBlockSelection(const std::vector<std::string>& arguments) {
  BlockSelectionReading reading = readBlockSelection(arguments);

  bool valid = true;
  std::optional<std::vector<BlockRange>> items;
  for (size_t i = 1; i < arguments.size() && i < 5; ++i) {
    std::string text = trim(arguments[i]);
    if (i >= 2 && text.starts_with("Blocks=")) {
      if (items) valid = false;
      items.emplace();
      std::vector<std::string> pieces = splitAt(text.substr(7), ',');
      for (const std::string& piece : pieces) {
        std::optional<BlockRange> range = referenceItem(piece);
        if (!range) {
          valid = false;
          break;
        }
        items->push_back(*range);
      }
    } else if (text.find("Blocks=") != std::string::npos) {
      valid = false;
    }
  }
  FUZZ_CHECK(reading.valid == valid);
  if (!valid) {
    FUZZ_CHECK(!reading.selection);
    return;
  }
  FUZZ_CHECK(reading.selection.has_value() == items.has_value());
  if (!items) return;

  const std::vector<BlockRange>& ranges = reading.selection->ranges();
  FUZZ_CHECK(!ranges.empty());
  for (size_t i = 0; i < ranges.size(); ++i) {
    FUZZ_CHECK(ranges[i].first >= 0 && ranges[i].first <= ranges[i].last &&
               ranges[i].last <= kHighestBlockNumber);
    if (i > 0) FUZZ_CHECK(ranges[i - 1].last + 1 < ranges[i].first);
  }
  // Membership at and around every item's ends, and at the extremes.
  std::set<int> probes = {0, kHighestBlockNumber};
  for (const BlockRange& item : *items) {
    for (int n : {item.first - 1, item.first, item.last, item.last + 1}) {
      if (n >= 0 && n <= kHighestBlockNumber) probes.insert(n);
    }
  }
  for (int n : probes) {
    bool selected = std::any_of(
        items->begin(), items->end(),
        [n](const BlockRange& r) { return r.first <= n && n <= r.last; });
    FUZZ_CHECK(reading.selection->contains(n) == selected);
  }
}

void checkCommandLine(std::string_view input) {
  std::vector<std::string> arguments = splitAt(input, '\0');
  if (input.empty()) arguments.clear();
  checkBlockSelection(arguments);

  const CommandLine run = readCommandLine(arguments);

  FUZZ_CHECK(run.parameterText == joinArguments(arguments));
  FUZZ_CHECK(run.firstArgument ==
             (arguments.empty() ? std::string() : arguments[0]));
  const std::string& text = run.parameterText;
  FUZZ_CHECK(text.empty() || (!isBlankOrControl(text.front()) &&
                              !isBlankOrControl(text.back())));
  FUZZ_CHECK(run.noCheck == (text.find(",NoChk") != std::string::npos));

  std::string joined = text;
  FUZZ_CHECK(run.cutText() == joined + " ");
  FUZZ_CHECK(run.rest.size() <= 99);
  FUZZ_CHECK(run.cutText().find(run.rest) != std::string::npos);
  FUZZ_CHECK(run.rest.starts_with(run.secondField));
  FUZZ_CHECK(run.secondField.find(' ') == std::string::npos);
  FUZZ_CHECK(run.rest.starts_with(run.blockType.text));
  FUZZ_CHECK(run.blockType.row >= -1 && run.blockType.row <= 6);
  FUZZ_CHECK((run.blockType.row >= 0) ==
             (run.blockType.type() != nullptr &&
              run.blockType.type()->name == run.blockType.text));
  // The selection the request carries is the one read on its own.
  BlockSelectionReading alone = readBlockSelection(arguments);
  FUZZ_CHECK(run.selection.valid == alone.valid);
  FUZZ_CHECK(run.selection.selection.has_value() ==
             alone.selection.has_value());

  std::string traced = traceParameterText(
      joined, arguments.empty() ? std::string() : arguments.back());
  FUZZ_CHECK(traced.find(" #") == std::string::npos ||
             joined.starts_with("Profiler.Prf"));
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkCommandLine(dravik::inputText(data, size));
  return 0;
}
