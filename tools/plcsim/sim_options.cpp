#include "sim_options.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "cli_helpers/cli_helpers.h"

namespace plcsim {
namespace {

using cli_helpers::readInt;

// --info names data blocks only, those that --db and --blocks may serve.
const block_info::InfoBlocks kInfoBlocks{{"DB"}, 1};

bool readBlock(const std::string& numberText, const std::string& sizeText,
               DataBlock& block) {
  int number = 0;
  int size = 0;
  if (!readInt(numberText, 1, 65535, number) ||
      !readInt(sizeText, 0, 65535, size)) {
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
tests. It listens on 127.0.0.1 only, answers the PLC clock with the local
time and serves the data blocks it is given. Without --family it accepts
any rack and slot (rack 0, slot 2 is the usual S7-300 address) and the PDU
size the client asks for (480 from Snap7's client); --family plays a CPU
family as public reports of real ones describe it.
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
    plus 92 bytes (DB1 of 100 bytes: load size 192), an MC7 size of its
    size, checksum 0, version 1, language 5 (DB), flags 1, SBB length 20,
    local data 0, code and interface date 1999/11/18, and no author,
    family or name, unless --info chooses other values.
  - Snap7's server holds at most 2048 data blocks.

The families of --family (PDU: the size it imposes; a slot: rack 0):
  s7-300     PDU 240, slot 2; serves the block functions and the clock.
  s7-400     PDU 480, slot 3 (a real S7-400 answers on its CPU's slot,
             usually 3); serves the block functions and the clock.
  s7-1200    PDU 240, slot 1 or 0; refuses the list of all blocks, the list
             of one type, the block information and the clock with 0x8104
             ("CPU : Function not available" in Snap7's words).
  s7-1500    PDU 480 (it offers 960; Snap7's client asks for 480), slot 1;
             refuses what s7-1200 refuses, with 0x8104.
  protected  an s7-300 under a protection level: refuses the information
             of the blocks it holds with 0xD241 ("CPU : Function not
             authorized for current protection level").
  What they follow: the PDU sizes, slots and 0x8104 refusals the public
  reports python-snap7 issues #100 and #301 and its doc/plc-support.rst,
  gos7 issue #27, nodes7 issue #10 and s7netplus issue #522 describe; 0xD241
  is the S7 error of a protection level as Snap7 names it.
  Any other rack or slot is refused with a COTP disconnect request (reason
  2, no one at that TSAP) and the connection closed; Snap7's client then
  reports "ISO : Bad PDU format". That refusal is this simulator's choice,
  not taken from a capture of a real CPU.)";

// The command line, read into `options` as it is parsed: --db and --blocks
// add their blocks in the order they are given.
void describe(CLI::App& app, SimOptions& options, bool& noBlocks) {
  cli_helpers::setUp(app, kDescription, kFooter, 20);

  cli_helpers::addChecked(
      app, "--port", "N",
      [&options](const std::string& value) -> std::string {
        if (readInt(value, 0, 65535, options.port)) return "";
        return "--port takes a number from 0 to 65535, not '" + value + "'";
      },
      "TCP port to listen on (default 102, which needs\n"
      "privileges on most systems). 0 picks a free port.");
  cli_helpers::addChecked(
      app, "--db", "NUMBER:SIZE",
      [&options](const std::string& value) -> std::string {
        auto colon = value.find(':');
        DataBlock block;
        if (colon == std::string::npos ||
            !readBlock(value.substr(0, colon), value.substr(colon + 1),
                       block)) {
          return "--db takes NUMBER:SIZE (number 1-65535, size 0-65535), "
                 "not '" +
                 value + "'";
        }
        options.blocks.push_back(block);
        return "";
      },
      "serve data block NUMBER (1-65535) of SIZE bytes\n"
      "(0-65535); repeat for more blocks.")
      ->trigger_on_parse();
  cli_helpers::addChecked(
      app, "--blocks", "FILE",
      [&options](const std::string& value) {
        std::string error;
        readBlocksFile(value, options.blocks, error);
        return error;
      },
      "serve the data blocks listed in FILE, one \"NUMBER SIZE\"\n"
      "per line; blank lines and lines starting with # are\n"
      "skipped. Adds to --db, in order.")
      ->trigger_on_parse();
  cli_helpers::addChecked(
      app, "--info", "DBN:KEY=VALUE,...",
      [&options](const std::string& value) {
        block_info::BlockName block;
        BlockInfoChoice choice;
        std::string error;
        if (block_info::parseBlockInfoChoice(value, kInfoBlocks, block, choice,
                                             error)) {
          options.info[block.number].mergeFrom(choice);
        }
        return error;
      },
      "what served data block N reports in its information\n"
      "record, each KEY optional: checksum=HEX (up to\n"
      "FFFF), load=BYTES, mc7=BYTES, local=BYTES, sbb=BYTES\n"
      "(0-65535 but load), version=, language=, flags=\n"
      "(0-255), code-date=YYYY/MM/DD, interface-date=\n"
      "YYYY/MM/DD (1984/01/01 to 2163/06/06), author=,\n"
      "family=, name= (1-8 printable ASCII characters, no\n"
      "comma). Repeat for more blocks; a later KEY for the\n"
      "same block wins.")
      ->trigger_on_parse();
  cli_helpers::addChecked(
      app, "--family", "NAME",
      [&options](const std::string& value) -> std::string {
        options.family = findFamily(value);
        if (options.family != nullptr) return "";
        std::string names;
        for (const std::string& name : familyNames()) {
          names += (names.empty() ? "" : ", ") + name;
        }
        return "--family takes one of " + names + ", not '" + value + "'";
      },
      "play a CPU family: s7-300, s7-400, s7-1200, s7-1500\n"
      "or protected (see below). Without it, the simulator\n"
      "of earlier versions: every rack and slot, the\n"
      "client's PDU size, every function served.");
  app.add_flag("--no-blocks", noBlocks,
               "serve no data blocks (the same as giving none).");
  cli_helpers::addChecked(
      app, "--time-limit", "S",
      [&options](const std::string& value) -> std::string {
        if (readInt(value, 0, 24 * 3600 * 365, options.timeLimitSeconds)) {
          return "";
        }
        return "--time-limit takes a number of seconds, not '" + value + "'";
      },
      "stop by itself after S seconds (default 600; 0 runs\n"
      "until stopped).");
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
  if (!cli_helpers::parse(app, args, error)) return false;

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
  for (const auto& [number, choice] : options.info) {
    if (!seen.contains(number)) {
      error = "--info names DB" + std::to_string(number) +
              ", which is not served (--db or --blocks)";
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
