// CLI11 helpers that the command lines of the tools and of the benchmark
// driver share: the readers of whole numbers, options whose value a reader
// takes in, the settings every tool's CLI11 app has, and parsing with the
// checks after it.
// Each program keeps its own options, help text and messages.
#ifndef DRAVIK_TOOLS_CLI_HELPERS_CLI_HELPERS_H_
#define DRAVIK_TOOLS_CLI_HELPERS_CLI_HELPERS_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace cli_helpers {

// How a whole number may be written.
enum class Digits {
  Decimal,
  // Decimal, or hexadecimal after "0x" or "0X".
  DecimalOrHex,
};

// A whole number within [low, high], nothing else around it (no sign other
// than '-', no space). `value` is set only when the text is one.
bool readInt64(std::string_view text, int64_t low, int64_t high, int64_t& value,
               Digits digits = Digits::Decimal);
bool readInt(std::string_view text, int low, int high, int& value,
             Digits digits = Digits::Decimal);

// Takes in an option's value; false when the option does not take it.
using Reader = std::function<bool(const std::string& value)>;
// Takes in an option's value; the explanation of why the option does not
// take it, or empty when it does.
using Checker = std::function<std::string(const std::string& value)>;

// An option whose value `check` takes in as the command line is parsed; the
// explanation `check` returns is the parse's mistake.
CLI::Option* addChecked(CLI::App& app, const std::string& name,
                        const std::string& typeName, Checker check,
                        const std::string& description);

// An option whose value `read` takes in; a value it does not take is the
// mistake "invalid value 'VALUE' for NAME".
CLI::Option* addValue(CLI::App& app, const std::string& name,
                      const std::string& typeName, Reader read,
                      const std::string& description);

// An option whose value, a whole number within [low, high], goes to
// `field`, which must outlive the parse.
CLI::Option* addInt(CLI::App& app, const std::string& name,
                    const std::string& typeName, int& field, int low, int high,
                    const std::string& description,
                    Digits digits = Digits::Decimal);

// An option whose value, any text but the empty one, goes to `field`, which
// must outlive the parse.
CLI::Option* addText(CLI::App& app, const std::string& name,
                     const std::string& typeName, std::string& field,
                     const std::string& description);

// The settings of every tool's command line: its texts before and after the
// options (`footer` may be empty), the width of the options' column, an
// option given twice counting as given last, and no help flag of CLI11's
// own: the tool adds --help as an option like the others, so that a mistake
// elsewhere on the command line is still a mistake.
void setUp(CLI::App& app, const std::string& description,
           const std::string& footer, size_t columnWidth);

// Parses `args` (without the program name) with `app`, running the options'
// readers. On a mistake returns false with CLI11's one-line explanation in
// `error`; what the readers took in until then stays.
bool parse(CLI::App& app, const std::vector<std::string>& args,
           std::string& error);

// After a parse: false with "NAME is missing" in `error` for the first of
// `names` that was not on the command line. Each name must be one of the
// options of `app`.
bool checkGiven(const CLI::App& app, std::initializer_list<const char*> names,
                std::string& error);

}  // namespace cli_helpers

#endif  // DRAVIK_TOOLS_CLI_HELPERS_CLI_HELPERS_H_
