// Command line of dravik-hostile-plc: where in an S7 conversation the peer
// misbehaves, how, and what it answers otherwise.
#ifndef DRAVIK_TOOLS_HOSTILE_HOSTILE_OPTIONS_H_
#define DRAVIK_TOOLS_HOSTILE_HOSTILE_OPTIONS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "block_info/block_info.h"

namespace hostile {

// The requests of a sensor run, in the order they come.
enum class Step {
  Connect,     // ISO connection request (COTP CR)
  Setup,       // S7 set-up communication (PDU negotiation)
  Clock,       // read the PLC clock
  List,        // list all blocks
  ListOfType,  // list the blocks of one type, every slice
  Info,        // block information
};

enum class Action {
  Answer,       // answer as a PLC does
  Mute,         // take the request, never answer, keep the connection
  Hangup,       // close the connection on the request
  Half,         // send the first half of the answer, then close
  Truncate,     // send the answer cut short, then stay silent
  Garbage,      // answer with bytes that are no telegram, then stay silent
  Refuse,       // answer with the protocol's refusal or error code
  Flood,        // answer with an endless stream of bytes
  Fragments,    // answer with an endless run of empty, unfinished fragments
  Overlong,     // (list-of-type) slices announce more numbers than they hold
  EmptySlices,  // (list-of-type) endless slices without numbers
  EmptyLast,    // (list-of-type) an empty slice ends the list
  Nonsense,     // (info) senseless load sizes and dates
  Short,        // (list, info) the answer cut after its length field
  Stall,        // (connect) never complete a TCP handshake: a full backlog
  // (info) the whole record with the data return code 0x00.
  NoReturnCode,
  // (list, list-of-type, info) the answer's header and the first 8 of its 12
  // parameter bytes: no error code, no data.
  Headless,
  // Answers that do not belong to the request (clock, list, list-of-type,
  // info):
  Stale,           // an earlier answer again, then the answer
  WrongReference,  // the answer with another PDU reference
  WrongFunction,   // another function's answer, with the request's reference
  // (setup, clock, list, list-of-type, info) the answer's S7 PDU in several
  // COTP data units, each with its own TPKT header, all sent at once; only
  // the last carries the end-of-transmission mark.
  Units,
  // Answer as a PLC does, but only after --delay milliseconds: a busy or
  // remote PLC (at any step; at connect the connection confirm comes late).
  Slow,
};

// The S7 block type codes, as requests and the list of all blocks carry them.
inline constexpr int kBlockOb = 0x38;
inline constexpr int kBlockFb = 0x45;
inline constexpr int kBlockFc = 0x43;
inline constexpr int kBlockDb = 0x41;
inline constexpr int kBlockSfb = 0x46;
inline constexpr int kBlockSfc = 0x44;
inline constexpr int kBlockSdb = 0x42;

// The most data units --units takes: as many as Snap7's client joins into
// one answer before it gives up on the end-of-transmission mark.
inline constexpr int kMostDataUnits = 64;

struct HostileOptions {
  int port = 102;
  int timeLimitSeconds = 120;
  Step at = Step::Connect;
  // With at == Step::Info: the request (1 for the first) the action applies to;
  // 0 for every one.
  int atIndex = 0;
  Action action = Action::Answer;
  // The block type code of the blocks it holds; it holds no block of any
  // other type.
  int blockType = kBlockDb;
  // The block numbers returned by the list of the blocks of `blockType`, in
  // this order.
  std::vector<int> blocks = {1, 2, 30};
  // The count of `blockType` in the list of all blocks; the length of
  // `blocks` when not given.
  std::optional<int> announced;
  // Block numbers per slice of the list of a type.
  int slice = 52;
  // Load size of every block; 100 + its number when not given.
  std::optional<int64_t> loadSize;
  // What a block's information record reports in place of the PLC's own
  // values (--info), by block type code and number. After a successful parse
  // every type is `blockType`; a block is served whether `blocks` lists it or
  // not.
  std::map<std::pair<int, int>, block_info::BlockInfoChoice> info;
  int pduLength = 480;
  // The S7 error (class and code) of a refusal at clock, list, list-of-type
  // and info (Action::Refuse); 0xD209 is "item not available".
  int refusalError = 0xD209;
  // The data units of an answer sent in pieces (Action::Units), 1 to 64.
  int units = 5;
  // The pause before each answer of Action::Slow, in milliseconds.
  int delayMs = 1000;
  // A file that receives one line per request, as it arrives: "connect",
  // "setup", "clock", "list", "list-of-type", "info N" (the block number),
  // and "closed" once a connection has ended. Empty: no log.
  std::string logPath;
  bool help = false;
};

// Reads the arguments (without the program name). False with `error` set
// when they are not understood.
bool parseOptions(const std::vector<std::string>& args, HostileOptions& options,
                  std::string& error);

std::string usage();

}  // namespace hostile

#endif  // DRAVIK_TOOLS_HOSTILE_HOSTILE_OPTIONS_H_
