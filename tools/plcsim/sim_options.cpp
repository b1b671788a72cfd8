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
  not taken from a capture of a real CPU.

The station of --station KEY=VALUE,... (each KEY optional; the defaults are
those of the CPU 315-2 PN/DP whose answers Snap7's server keeps):
  mode=         stop, startup, run, run-redundant, hold, link-up, update,
                defect, selftest or no-power (default run): the mode ID of
                SZL 0x0424 (4, 6, 8, 9, 0x0A to 0x0F)
  key=          the mode selector: run, run-p, stop, mres or 0 to 4
                (default run-p)
  startup=      the startup switch: crst, wrst or 0 to 2 (default 0,
                undefined)
  switch-level=, parameter-level=, valid-level=
                the protection levels: 1 to 3, 0 to 3, 1 to 3 (default
                1, 0, 1)
  ken-rel=      whether the checksums are valid, 1 to 4 hexadecimal digits,
                0 for not (default 5656)
  hw=, program= the hardware configuration's and the user program's
                checksum pairs, WORD:WORD of 1 to 4 hexadecimal digits each
                (default hw=0110:7B33, program=0002:F475)
  h-cpus=       0 a standard CPU (default), 1 an H CPU alone, 2 an H
                system: a protection record for each CPU (rack 0 the
                master, rack 1 the standby)
  order=        the order number, 1 to 20 printable ASCII characters
                without a blank at either end (default 6ES7 315-2EH14-0AB0)
  module-version=  0 to 255 (default 4)
  firmware=, boot-loader=
                a capital letter and three numbers from 0 to 255 (default
                V3.2.6, A32.9.9)
  since=        the time stamp of the mode, YYYY/MM/DD-HH:MM:SS from 1990 to
                2089 (default: when the simulator starts, local time)
  as-name=, module-name=, serial=
                the AS name, the module name and the module's serial
                number, at most 24 characters (default SNAP7-SERVER, CPU
                315-2 PN/DP, S C-C2UR28922012)
  copyright=    at most 26 characters (default Original Siemens Equipment)
  plant=, location=, module-type=, card=
                the plant and the location designations, the module type
                name and the memory card's serial number, at most 32
                characters (default empty, empty, CPU 315-2 PN/DP, MMC
                267FF11F)
                Each of these texts: printable ASCII, blanks inside but not
                at either end, no comma (it ends the KEY=VALUE); empty for
                none. A longer one is refused.
  events=       the diagnostic buffer, the newest entry first: none (empty),
                or up to 100 entries joined by +, each EVENT@TIME,
                EVENT:REST@TIME or default (the default buffer's entries).
                EVENT: the event ID, 4 hexadecimal digits; REST: 20
                hexadecimal digits, the priority class, OB number, DatID,
                info 1 and info 2 as sent (else FF and nine zero bytes);
                TIME: YYYY/MM/DD-HH:MM:SS or YYYY/MM/DD-HH:MM:SS.mmm from
                1990 to 2089, sent as BCD with its weekday. Default: the
                CPU 315's last start, 4302, 1381, 4301 and 4304 of
                1994/02/04 23:52. A new entry before them:
                events=4304@1994/02/05-08:00:00+default
  refuse=       SZL-IDs it refuses at every index, 4 hexadecimal digits
                joined by +, each with :ERROR, the S7 error (4 hexadecimal
                digits), or without: D401 ("object does not exist")
  serve=        SZL-IDs it answers although the family refuses them, joined
                by +
  A later --station or KEY wins.
  What it answers from these values: SZL 0x0424 index 0 (the current mode),
  0x0232 and 0x0132 index 4 (protection and checksums), 0x0011 index 0 (the
  module, its hardware, firmware and boot loader), 0x001C index 0 (the ten
  records of the component identification) and 0x011C index 1 to 5, 7 to
  0x0B (one of them), 0x01A0 index N (the newest N entries of the
  diagnostic buffer, fewer when it holds fewer, none for an empty one or
  index 0; the answer names index 0, as the CPU 315's do) and 0x00A0 index
  0 (the whole buffer); another index of 0x0424, 0x0011, 0x001C, 0x011C or
  0x00A0 is refused with 0xD402, the other parts are Snap7's own.
  A refusal carries its S7 error in the answer's parameters and the data
  return code 0x0A ("object does not exist"); Snap7's client as dravik
  patches it reads the error: D4xx as "CPU : Item not available", 8104 as
  "CPU : Function not available". An answer longer than one PDU comes in
  data units, each but the last marked "more follows", the next at each
  continuation request. A new request while an answer is still open drops
  that answer and is answered; a continuation that names no open answer is
  refused with 0xD803. Both are this simulator's choices.
  The families: s7-1200 refuses 0x001C (python-snap7 issue #710), 0x011C,
  0x0232 and 0x0132 with D401; s7-1500 refuses 0x0232 and 0x0132 with D401
  and serves 0x001C and 0x011C; both serve 0x0424, 0x0011, 0x01A0 and
  0x00A0. For 0x011C, 0x0232, 0x0132, 0x0424 and the diagnostic buffer on
  them no report of a real CPU was found: that is our choice.
  The other families serve every part. Without --station, every read of
  the system status list gets Snap7's own answer, whatever the family.)";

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
  cli_helpers::addChecked(
      app, "--station", "KEY=VALUE,...",
      [&options](const std::string& value) {
        if (!options.station) options.station.emplace();
        std::string error;
        parseStation(value, *options.station, error);
        return error;
      },
      "play a station: the CPU's mode, protection,\n"
      "checksums, identification, component identification\n"
      "and diagnostic buffer in its system status list, and\n"
      "the parts it refuses (keys below).")
      ->trigger_on_parse();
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
