#include "bench_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace bench {
namespace {

// Snap7's server, and so the simulated PLC, holds at most this many blocks.
constexpr int kMostBlocks = 2048;

// A whole decimal number within [low, high], nothing else around it.
bool readInt(std::string_view text, int low, int high, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  int number = 0;
  auto [end, status] = std::from_chars(first, last, number);
  if (status != std::errc() || end != last || text.empty() || number < low ||
      number > high) {
    return false;
  }
  value = number;
  return true;
}

// A decimal number of seconds, 0 or more, such as 5 or 0.5.
bool readSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() ||
      !(seconds >= 0 && seconds < 1e6)) {
    return false;
  }
  value = seconds;
  return true;
}

// "1,50,400,2000": one block count or more.
bool readCounts(std::string_view text, std::vector<int>& counts) {
  counts.clear();
  while (true) {
    size_t comma = text.find(',');
    int count = 0;
    if (!readInt(text.substr(0, comma), 1, kMostBlocks, count)) return false;
    counts.push_back(count);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

const char* const kDescription =
    R"(The end-to-end benchmark of the sensor against the protocol floor. For
each block count it starts dravik-plcsim on 127.0.0.1 and runs the sensor
(trace off and on), the floor program on the patched Snap7 and the floor
program on the stock Snap7 side by side; then the start-up and the failure
paths. It writes a Markdown report and a data file for the plot.
bench/run.sh starts it with the programs of two built trees.
)";

const char* const kFooter =
    R"(Status 0 when every run did its whole job and the files are written, 1
when a run failed or a file could not be written, 2 a mistake on the
command line.)";

// An option whose value `read` takes in; false from `read` is a mistake.
void addValue(CLI::App& app, const std::string& name,
              const std::string& typeName,
              std::function<bool(const std::string&)> read,
              const std::string& description) {
  app.add_option_function<std::string>(
         name,
         [name, read](const std::string& value) {
           if (!read(value)) {
             throw CLI::ValidationError("invalid value '" + value + "' for " +
                                        name);
           }
         },
         description)
      ->type_name(typeName);
}

// A path or text option whose value goes to `field`.
void addText(CLI::App& app, const std::string& name,
             const std::string& typeName, std::string& field,
             const std::string& description) {
  addValue(
      app, name, typeName,
      [&field](const std::string& value) {
        field = value;
        return !value.empty();
      },
      description);
}

// The names of the required options and their fields, for the check after
// parsing (so that --help alone shows the help).
struct Required {
  const char* name;
  std::string BenchOptions::*field;
};
constexpr Required kRequired[] = {
    {"--sensor", &BenchOptions::sensor},
    {"--stock-sensor", &BenchOptions::stockSensor},
    {"--floor", &BenchOptions::floor},
    {"--stock-floor", &BenchOptions::stockFloor},
    {"--plcsim", &BenchOptions::plcsim},
    {"--markdown", &BenchOptions::markdown},
    {"--data", &BenchOptions::data},
};

// The command line, read into `options` as it is parsed.
void describe(CLI::App& app, BenchOptions& options) {
  app.description(kDescription);
  app.footer(kFooter);
  app.get_formatter()->column_width(24);
  // An option given twice counts as given last.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // --help is an option like the others, so that a mistake elsewhere on the
  // command line is still a mistake.
  app.set_help_flag();
  app.add_flag("-h,--help", options.help, "show this text");

  addText(app, "--sensor", "P", options.sensor,
          "the sensor on the patched Snap7 (required)");
  addText(app, "--stock-sensor", "P", options.stockSensor,
          "the sensor on the stock Snap7 (required)");
  addText(app, "--floor", "P", options.floor,
          "the floor program on the patched Snap7 (required)");
  addText(app, "--stock-floor", "P", options.stockFloor,
          "the floor program on the stock Snap7 (required)");
  addText(app, "--plcsim", "P", options.plcsim, "dravik-plcsim (required)");
  addText(app, "--markdown", "FILE", options.markdown,
          "the report to write (required)");
  addText(app, "--data", "FILE", options.data,
          "the data file of the plot to write (required)");
  addValue(
      app, "--counts", "LIST",
      [&options](const std::string& value) {
        return readCounts(value, options.counts);
      },
      "the block counts, 1 to 2048 each (default 1,50,400,2000)");
  addValue(
      app, "--runs", "N",
      [&options](const std::string& value) {
        return readInt(value, 1, 1000000, options.runs);
      },
      "the fewest rounds of a point and of the start-up\n(default 31)");
  addValue(
      app, "--min-seconds", "S",
      [&options](const std::string& value) {
        return readSeconds(value, options.minSeconds);
      },
      "more rounds of a point until S seconds have passed\n"
      "(default 5)");
  addValue(
      app, "--slow-runs", "N",
      [&options](const std::string& value) {
        return readInt(value, 1, 1000000, options.slowRuns);
      },
      "runs of each slow failure path (default 3)");
  app.add_option("--revision", options.revision,
                 "the revision the report names (default none)")
      ->type_name("TEXT");
}

}  // namespace

bool parseBenchOptions(const std::vector<std::string>& args,
                       BenchOptions& options, std::string& error) {
  CLI::App app("", "dravik-bench");
  describe(app, options);
  try {
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& mistake) {
    error = mistake.what();
    return false;
  }
  if (options.help) return true;
  for (const Required& required : kRequired) {
    if ((options.*required.field).empty()) {
      error = std::string(required.name) + " is missing";
      return false;
    }
  }
  return true;
}

std::string benchUsage() {
  CLI::App app("", "dravik-bench");
  BenchOptions options;
  describe(app, options);
  return app.help();
}

}  // namespace bench
