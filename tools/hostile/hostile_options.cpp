#include "hostile_options.h"

#include <array>
#include <utility>

#include "cli_helpers/cli_helpers.h"

namespace hostile {
namespace {

constexpr std::array<std::pair<const char*, Step>, 6> kSteps = {{
    {"connect", Step::Connect},
    {"setup", Step::Setup},
    {"clock", Step::Clock},
    {"list", Step::List},
    {"list-of-type", Step::ListOfType},
    {"info", Step::Info},
}};

constexpr std::array<std::pair<const char*, Action>, 22> kActions = {{
    {"answer", Action::Answer},
    {"mute", Action::Mute},
    {"hangup", Action::Hangup},
    {"half", Action::Half},
    {"truncate", Action::Truncate},
    {"garbage", Action::Garbage},
    {"refuse", Action::Refuse},
    {"flood", Action::Flood},
    {"fragments", Action::Fragments},
    {"overlong", Action::Overlong},
    {"empty-slices", Action::EmptySlices},
    {"empty-last", Action::EmptyLast},
    {"nonsense", Action::Nonsense},
    {"short", Action::Short},
    {"stall", Action::Stall},
    {"no-return-code", Action::NoReturnCode},
    {"headless", Action::Headless},
    {"stale", Action::Stale},
    {"wrong-reference", Action::WrongReference},
    {"wrong-function", Action::WrongFunction},
    {"units", Action::Units},
    {"slow", Action::Slow},
}};

constexpr std::array<std::pair<const char*, int>, 7> kBlockTypes = {{
    {"OB", kBlockOb},
    {"FB", kBlockFb},
    {"FC", kBlockFc},
    {"DB", kBlockDb},
    {"SFB", kBlockSfb},
    {"SFC", kBlockSfc},
    {"SDB", kBlockSdb},
}};

// --info names a block of any type by its number, 0 included, as --blocks
// lists them.
const block_info::InfoBlocks kInfoBlocks{
    {"OB", "FB", "FC", "DB", "SFB", "SFC", "SDB"}, 0};

using cli_helpers::addInt;
using cli_helpers::addValue;
using cli_helpers::readInt;

// "1,2,30", ranges such as "1-9000", or both; numbers repeat as written.
bool readBlocks(std::string_view text, std::vector<int>& blocks) {
  blocks.clear();
  if (text.empty()) return true;
  while (true) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    if (dash == std::string_view::npos) {
      if (!readInt(item, 0, 65535, first)) return false;
      last = first;
    } else if (!readInt(item.substr(0, dash), 0, 65535, first) ||
               !readInt(item.substr(dash + 1), first, 65535, last)) {
      return false;
    }
    for (int number = first; number <= last; ++number) {
      blocks.push_back(number);
    }
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

bool readStep(std::string_view text, HostileOptions& options) {
  size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  options.atIndex = 0;
  for (const auto& [stepName, step] : kSteps) {
    if (name != stepName) continue;
    options.at = step;
    if (colon == std::string_view::npos) return true;
    return step == Step::Info &&
           readInt(text.substr(colon + 1), 1, 65535, options.atIndex);
  }
  return false;
}

bool readAction(std::string_view text, Action& action) {
  for (const auto& [actionName, value] : kActions) {
    if (text == actionName) {
      action = value;
      return true;
    }
  }
  return false;
}

bool readBlockType(std::string_view text, int& code) {
  for (const auto& [typeName, value] : kBlockTypes) {
    if (text == typeName) {
      code = value;
      return true;
    }
  }
  return false;
}

const char* typeName(int code) {
  for (const auto& [name, value] : kBlockTypes) {
    if (value == code) return name;
  }
  return "?";
}

const char* const kDescription =
    R"(A misbehaving S7 PLC on 127.0.0.1 for tests: it speaks just enough
ISO-on-TCP and S7 to serve a sensor run (connection, set-up, clock,
block lists, block information) and misbehaves at one step.
It serves one connection at a time and prints
'dravik-hostile-plc ready on 127.0.0.1:PORT' once it listens.
)";

const char* const kFooter =
    R"(A block's information record, asked for any number of the type it
holds, listed or not, reports a load size of 100 plus its number (or
--load-size), an MC7 size of its number, checksum 0, version 0, language
5 (DB and SDB) or 1 (the code blocks), flags 1, SBB length 20, local data
0, code and interface date 1999/11/18, author HOSTILE, family PLCTEST and
name BLOCK, unless --info chooses other values. At info, nonsense,
short and no-return-code spoil the record, chosen values or not.)";

// The command line, read into `options` as it is parsed.
void describe(CLI::App& app, HostileOptions& options) {
  cli_helpers::setUp(app, kDescription, kFooter, 20);
  app.add_flag("-h,--help", options.help, "show this text");

  addInt(app, "--port", "N", options.port, 0, 65535,
         "TCP port (default 102; 0 picks a free one)");
  addInt(app, "--time-limit", "S", options.timeLimitSeconds, 1, 3600,
         "end after S seconds (default 120)");
  addValue(
      app, "--at", "STEP",
      [&options](const std::string& value) { return readStep(value, options); },
      "connect, setup, clock, list, list-of-type, info\n"
      "or info:N (the N-th block information only)");
  addValue(
      app, "--do", "ACTION",
      [&options](const std::string& value) {
        return readAction(value, options.action);
      },
      "what to do there: answer, mute, hangup, half,\n"
      "truncate, garbage, refuse, flood, fragments,\n"
      "overlong, empty-slices, empty-last\n"
      "(list-of-type),\n"
      "nonsense (info), short (list, info),\n"
      "no-return-code (info: the record with data\n"
      "return code 0x00), headless (list,\n"
      "list-of-type, info: the answer ends inside its\n"
      "parameters, before the error code),\n"
      "stall (connect: TCP connections never\n"
      "complete),\n"
      "stale (the previous answer again, then the\n"
      "answer), wrong-reference (the answer with\n"
      "another PDU reference), wrong-function\n"
      "(another function's answer); these three at\n"
      "clock, list, list-of-type, info;\n"
      "units (the answer's S7 PDU in --units COTP\n"
      "data units, each with its own TPKT header,\n"
      "only the last marked end of transmission;\n"
      "at setup, clock, list, list-of-type, info);\n"
      "slow (answer well after --delay ms; any step)");
  addValue(
      app, "--type", "T",
      [&options](const std::string& value) {
        return readBlockType(value, options.blockType);
      },
      "block type it holds: OB, FB, FC, DB, SFB, SFC\n"
      "or SDB (default DB); none of any other type");
  addValue(
      app, "--blocks", "LIST",
      [&options](const std::string& value) {
        return readBlocks(value, options.blocks);
      },
      "block numbers listed, in order, such as\n"
      "1,2,30 or 1-9000 (default 1,2,30)");
  addValue(
      app, "--announce", "N",
      [&options](const std::string& value) {
        int count = 0;
        if (!readInt(value, 0, 65535, count)) return false;
        options.announced = count;
        return true;
      },
      "count of the type in the list of all blocks\n"
      "(default: as many as --blocks)");
  addValue(
      app, "--error", "CODE",
      [&options](const std::string& value) {
        return readInt(value, 1, 0xFFFF, options.refusalError,
                       cli_helpers::Digits::DecimalOrHex);
      },
      "S7 error of refuse at clock, list, list-of-type\n"
      "and info, 1 to 0xFFFF (default 0xD209, item not\n"
      "available; 0x8104 is function not available)");
  addInt(app, "--slice", "N", options.slice, 1, 1000,
         "block numbers per list answer (default 52)");
  addValue(
      app, "--load-size", "N",
      [&options](const std::string& value) {
        int64_t size = 0;
        if (!cli_helpers::readInt64(value, INT32_MIN, UINT32_MAX, size)) {
          return false;
        }
        options.loadSize = size;
        return true;
      },
      "load size of every block (default 100 + number)");
  cli_helpers::addChecked(
      app, "--info", "TN:KEY=VALUE,...",
      [&options](const std::string& value) {
        block_info::BlockName block;
        block_info::BlockInfoChoice choice;
        std::string error;
        if (block_info::parseBlockInfoChoice(value, kInfoBlocks, block, choice,
                                             error)) {
          int code = kBlockDb;
          readBlockType(block.type, code);
          options.info[{code, block.number}].mergeFrom(choice);
        }
        return error;
      },
      "what block N of type T (OB, FB, FC, DB, SFB,\n"
      "SFC or SDB; N 0-65535) reports in its information\n"
      "record, each KEY optional: checksum=HEX (up to\n"
      "FFFF), load=BYTES, mc7=BYTES, local=BYTES, sbb=BYTES\n"
      "(0-65535 but load), version=, language=, flags=\n"
      "(0-255), code-date=YYYY/MM/DD, interface-date=\n"
      "YYYY/MM/DD (1984/01/01 to 2163/06/06), author=,\n"
      "family=, name= (1-8 printable ASCII characters, no\n"
      "comma). T must be the type of --type; the block\n"
      "is served when asked for, whether --blocks lists\n"
      "N or not. Repeat for more blocks; a later KEY for\n"
      "the same block wins.")
      ->trigger_on_parse();
  addInt(app, "--delay", "MS", options.delayMs, 0, 600000,
         "pause before each answer of 'slow' (default 1000)");
  addValue(
      app, "--log", "FILE",
      [&options](const std::string& value) {
        options.logPath = value;
        return !value.empty();
      },
      "write one line per request received to FILE:\n"
      "connect, setup, clock, list, list-of-type or\n"
      "info N (the block number); 'closed' when a\n"
      "connection has ended");
  addInt(app, "--pdu", "N", options.pduLength, 0, 65535,
         "PDU length it negotiates (default 480)");
  addInt(app, "--units", "N", options.units, 1, kMostDataUnits,
         "data units of an answer sent by 'units', 1 to\n"
         "64 (default 5); the S7 PDU is cut into N pieces\n"
         "of nearly equal length, empty ones when it is\n"
         "shorter than N bytes");
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, HostileOptions& options,
                  std::string& error) {
  CLI::App app("", "dravik-hostile-plc");
  describe(app, options);
  if (!cli_helpers::parse(app, args, error)) return false;
  // It holds blocks of one type only: a record of another would never be
  // served.
  for (const auto& [block, choice] : options.info) {
    if (block.first != options.blockType) {
      error = "--info names " + std::string(typeName(block.first)) +
              std::to_string(block.second) +
              ", which it does not hold: it holds blocks of type " +
              typeName(options.blockType) + " only (--type)";
      return false;
    }
  }
  return true;
}

std::string usage() {
  CLI::App app("", "dravik-hostile-plc");
  HostileOptions options;
  describe(app, options);
  return app.help();
}

}  // namespace hostile
