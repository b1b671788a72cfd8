#include "sim_options.h"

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

}  // namespace

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                     std::string& error) {
  bool noBlocks = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    if (auto equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      hasValue = true;
    }
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };

    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--no-blocks") {
      noBlocks = true;
    } else if (name == "--log") {
      options.log = true;
    } else if (name == "--port") {
      long port = 0;
      if (!takeValue()) return false;
      if (!readNumber(value, 0, 65535, port)) {
        error = "--port takes a number from 0 to 65535, not '" + value + "'";
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (name == "--time-limit") {
      long seconds = 0;
      if (!takeValue()) return false;
      if (!readNumber(value, 0, 24L * 3600 * 365, seconds)) {
        error = "--time-limit takes a number of seconds, not '" + value + "'";
        return false;
      }
      options.timeLimitSeconds = static_cast<int>(seconds);
    } else if (name == "--db") {
      if (!takeValue()) return false;
      auto colon = value.find(':');
      DataBlock block;
      if (colon == std::string::npos ||
          !readBlock(value.substr(0, colon), value.substr(colon + 1), block)) {
        error = "--db takes NUMBER:SIZE (number 1-65535, size 0-65535), not '" +
                value + "'";
        return false;
      }
      options.blocks.push_back(block);
    } else if (name == "--blocks") {
      if (!takeValue()) return false;
      if (!readBlocksFile(value, options.blocks, error)) return false;
    } else {
      error = "unknown argument '" + args[i] + "'";
      return false;
    }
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
  return R"(Usage: dravik-plcsim [OPTIONS]

A simulated Siemens S7 PLC on Snap7's server, for trying dravik and for its
tests. It listens on 127.0.0.1 only, accepts any rack and slot (rack 0,
slot 2 is the usual S7-300 address), answers the PLC clock with the local
time and serves the data blocks it is given.

Options:
  --port N          TCP port to listen on (default 102, which needs
                    privileges on most systems). 0 picks a free port.
  --db NUMBER:SIZE  serve data block NUMBER (1-65535) of SIZE bytes
                    (0-65535); repeat for more blocks.
  --blocks FILE     serve the data blocks listed in FILE, one "NUMBER SIZE"
                    per line; blank lines and lines starting with # are
                    skipped. Adds to --db, in order.
  --no-blocks       serve no data blocks (the same as giving none).
  --time-limit S    stop by itself after S seconds (default 600; 0 runs
                    until stopped).
  --log             print each request the server handles to stderr.
  --help            show this text.

When it accepts connections it prints one line to standard output:
  dravik-plcsim ready on 127.0.0.1:PORT
It stops on SIGINT or SIGTERM, or at the time limit, with status 0.
Status 2 is a mistake on the command line, 1 a server that cannot start.

What a client sees (this is Snap7's server, not a real CPU):
  - Only data blocks exist; OB, FB, FC, SFB, SFC and SDB lists are empty.
  - Data blocks are listed in the order they were registered, which is the
    order of --db and --blocks, not sorted by number.
  - A data block's information record reports a load size of its size
    plus 92 bytes (DB1 of 100 bytes: load size 192).
  - Snap7's server holds at most 2048 data blocks.
)";
}

}  // namespace plcsim
