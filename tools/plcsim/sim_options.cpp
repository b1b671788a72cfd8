#include "sim_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace plcsim {
namespace {

// A whole decimal number within [low, high], nothing else around it.
bool readNumber(const std::string& text, long low, long high, long& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, status] = std::from_chars(first, last, value);
  return status == std::errc() && end == last && !text.empty() &&
         value >= low && value <= high;
}

bool readBlock(const std::string& numberText, const std::string& sizeText,
               DataBlock& block) {
  long number = 0;
  long size = 0;
  if (!readNumber(numberText, 1, 65535, number) ||
      !readNumber(sizeText, 0, 65535, size)) {
    return false;
  }
  block.number = static_cast<uint16_t>(number);
  block.size = static_cast<uint16_t>(size);
  return true;
}

// One "number size" per line; blank lines and lines starting with '#' are
// skipped.
bool readBlocksFile(const std::string& path, std::vector<DataBlock>& blocks,
                    std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the blocks file '" + path + "'";
    return false;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    std::istringstream fields(line);
    std::string number, size, extra;
    fields >> number >> size >> extra;
    if (number.empty() || number[0] == '#') continue;
    DataBlock block;
    if (!extra.empty() || !readBlock(number, size, block)) {
      error = path + ":" + std::to_string(lineNumber) +
              ": expected 'NUMBER SIZE' (number 1-65535, size 0-65535)";
      return false;
    }
    blocks.push_back(block);
  }
  return true;
}

const char* const kDescription =
    R"(A simulated Siemens S7 PLC on Snap7's server, for trying dravik and for its
tests. It listens on 127.0.0.1 only, accepts any rack and slot (rack 0,
slot 2 is the usual S7-300 address), answers the PLC clock with the local
time and serves the data blocks it is given.
)";

const char* const kFooter =
    R"(When it accepts connections it prints one line to standard output:
  dravik-plcsim ready on 127.0.0.1:PORT
It stops on SIGINT or SIGTERM, or at the time limit, with status 0.
Status 2 is a mistake on the command line, 1 a server that cannot start.

What a client sees (this is Snap7's server, not a real CPU):
  - Only data blocks exist; OB, FB, FC, SFB, SFC and SDB lists are empty.
  - Data blocks are listed in the order they were registered, which is the
    order of --db and --blocks, not sorted by number.
  - A data block's information record reports a load size of its size
    plus 92 bytes (DB1 of 100 bytes: load size 192).
  - Snap7's server holds at most 2048 data blocks.)";

// The command line, read into `options` as it is parsed: --db and --blocks
// add their blocks in the order they are given.
void describe(CLI::App& app, SimOptions& options, bool& noBlocks) {
  app.description(kDescription);
  app.footer(kFooter);
  app.get_formatter()->column_width(20);
  // An option given twice counts as given last, as with most tools.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // --help is an option like the others, so that a mistake elsewhere on the
  // command line is still a mistake.
  app.set_help_flag();

  app.add_option_function<std::string>(
         "--port",
         [&options](const std::string& value) {
           long port = 0;
           if (!readNumber(value, 0, 65535, port)) {
             throw CLI::ValidationError(
                 "--port takes a number from 0 to 65535, not '" + value + "'");
           }
           options.port = static_cast<int>(port);
         },
         "TCP port to listen on (default 102, which needs\n"
         "privileges on most systems). 0 picks a free port.")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--db",
         [&options](const std::string& value) {
           auto colon = value.find(':');
           DataBlock block;
           if (colon == std::string::npos ||
               !readBlock(value.substr(0, colon), value.substr(colon + 1),
                          block)) {
             throw CLI::ValidationError(
                 "--db takes NUMBER:SIZE (number 1-65535, size 0-65535), "
                 "not '" +
                 value + "'");
           }
           options.blocks.push_back(block);
         },
         "serve data block NUMBER (1-65535) of SIZE bytes\n"
         "(0-65535); repeat for more blocks.")
      ->type_name("NUMBER:SIZE")
      ->trigger_on_parse();
  app.add_option_function<std::string>(
         "--blocks",
         [&options](const std::string& value) {
           std::string error;
           if (!readBlocksFile(value, options.blocks, error)) {
             throw CLI::ValidationError(error);
           }
         },
         "serve the data blocks listed in FILE, one \"NUMBER SIZE\"\n"
         "per line; blank lines and lines starting with # are\n"
         "skipped. Adds to --db, in order.")
      ->type_name("FILE")
      ->trigger_on_parse();
  app.add_flag("--no-blocks", noBlocks,
               "serve no data blocks (the same as giving none).");
  app.add_option_function<std::string>(
         "--time-limit",
         [&options](const std::string& value) {
           long seconds = 0;
           if (!readNumber(value, 0, 24L * 3600 * 365, seconds)) {
             throw CLI::ValidationError(
                 "--time-limit takes a number of seconds, not '" + value + "'");
           }
           options.timeLimitSeconds = static_cast<int>(seconds);
         },
         "stop by itself after S seconds (default 600; 0 runs\n"
         "until stopped).")
      ->type_name("S");
  app.add_flag("--log", options.log,
               "print each request the server handles to stderr.");
  app.add_flag("-h,--help", options.help, "show this text.");
}

}  // namespace

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                     std::string& error) {
  CLI::App app("", "dravik-plcsim");
  bool noBlocks = false;
  describe(app, options, noBlocks);
  try {
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& mistake) {
    error = mistake.what();
    return false;
  }

  if (noBlocks && !options.blocks.empty()) {
    error = "--no-blocks cannot be combined with --db or --blocks";
    return false;
  }
  if (options.blocks.size() > static_cast<size_t>(kMaxDataBlocks)) {
    error = "Snap7's server holds at most " + std::to_string(kMaxDataBlocks) +
            " data blocks, " + std::to_string(options.blocks.size()) +
            " were given";
    return false;
  }
  std::set<uint16_t> seen;
  for (const DataBlock& block : options.blocks) {
    if (!seen.insert(block.number).second) {
      error = "DB" + std::to_string(block.number) + " is given twice";
      return false;
    }
  }
  return true;
}

std::string simUsage() {
  CLI::App app("", "dravik-plcsim");
  SimOptions options;
  bool noBlocks = false;
  describe(app, options, noBlocks);
  return app.help();
}

}  // namespace plcsim
