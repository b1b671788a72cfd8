#include "cli_helpers.h"

#include <charconv>
#include <utility>

namespace cli_helpers {

bool readInt64(std::string_view text, int64_t low, int64_t high, int64_t& value,
               Digits digits) {
  int base = 10;
  if (digits == Digits::DecimalOrHex &&
      (text.starts_with("0x") || text.starts_with("0X"))) {
    text.remove_prefix(2);
    base = 16;
  }
  const char* first = text.data();
  const char* last = first + text.size();
  int64_t number = 0;
  auto [end, status] = std::from_chars(first, last, number, base);
  if (status != std::errc() || end != last || text.empty() || number < low ||
      number > high) {
    return false;
  }
  value = number;
  return true;
}

bool readInt(std::string_view text, int low, int high, int& value,
             Digits digits) {
  int64_t number = 0;
  if (!readInt64(text, low, high, number, digits)) return false;
  value = static_cast<int>(number);
  return true;
}

CLI::Option* addChecked(CLI::App& app, const std::string& name,
                        const std::string& typeName, Checker check,
                        const std::string& description) {
  return app
      .add_option_function<std::string>(
          name,
          [check = std::move(check)](const std::string& value) {
            std::string mistake = check(value);
            if (!mistake.empty()) throw CLI::ValidationError(mistake);
          },
          description)
      ->type_name(typeName);
}

CLI::Option* addValue(CLI::App& app, const std::string& name,
                      const std::string& typeName, Reader read,
                      const std::string& description) {
  return addChecked(
      app, name, typeName,
      [name, read = std::move(read)](const std::string& value) {
        return read(value) ? std::string()
                           : "invalid value '" + value + "' for " + name;
      },
      description);
}

CLI::Option* addInt(CLI::App& app, const std::string& name,
                    const std::string& typeName, int& field, int low, int high,
                    const std::string& description, Digits digits) {
  return addValue(
      app, name, typeName,
      [&field, low, high, digits](const std::string& value) {
        return readInt(value, low, high, field, digits);
      },
      description);
}

CLI::Option* addText(CLI::App& app, const std::string& name,
                     const std::string& typeName, std::string& field,
                     const std::string& description) {
  return addValue(
      app, name, typeName,
      [&field](const std::string& value) {
        if (value.empty()) return false;
        field = value;
        return true;
      },
      description);
}

void setUp(CLI::App& app, const std::string& description,
           const std::string& footer, size_t columnWidth) {
  app.description(description);
  app.footer(footer);
  app.get_formatter()->column_width(columnWidth);
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.set_help_flag();
}

bool parse(CLI::App& app, const std::vector<std::string>& args,
           std::string& error) {
  // CLI11 would take a bare "--" as the end of the options; the tools have
  // no arguments but options, so it is as unexpected as any other.
  for (const std::string& arg : args) {
    if (arg == "--") {
      error = "The following argument was not expected: --";
      return false;
    }
  }
  try {
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& mistake) {
    error = mistake.what();
    return false;
  }
  return true;
}

bool checkGiven(const CLI::App& app, std::initializer_list<const char*> names,
                std::string& error) {
  for (const char* name : names) {
    if (app.count(name) == 0) {
      error = std::string(name) + " is missing";
      return false;
    }
  }
  return true;
}

}  // namespace cli_helpers
