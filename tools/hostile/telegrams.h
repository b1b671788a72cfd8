// The telegrams of a small S7 PLC: ISO-on-TCP framing (RFC 1006 TPKT and
// ISO 8073 COTP) and the S7 answers a sensor run asks for. Byte layouts
// follow what Snap7's client sends and expects; multi-byte fields are
// big-endian on the wire unless noted.
#ifndef DRAVIK_TOOLS_HOSTILE_TELEGRAMS_H_
#define DRAVIK_TOOLS_HOSTILE_TELEGRAMS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostile_options.h"

namespace hostile {

// Raw bytes of a telegram.
using Bytes = std::string;

// A request of the client, as far as the answers need it.
struct Request {
  Step step = Step::Connect;
  Bytes telegram;  // the whole telegram, TPKT header included
  // The S7 header's PDU reference, echoed in the answer (raw bytes).
  Bytes reference;
  // The userdata parameters' sequence number.
  uint8_t sequence = 0;
  // List of a type: the first request of the sequence (not a follow-up).
  bool firstSlice = true;
  // List of a type and block information: the block type code.
  int blockType = 0;
  // Block information: the block number.
  int blockNumber = 0;
};

// Length of a telegram from its 4-byte TPKT header.
int tpktLength(const Bytes& header);

// What a complete telegram asks for; nothing for one this PLC does not know.
std::optional<Request> readRequest(const Bytes& telegram);

// COTP connection confirm (CC) for a connection request, and a disconnect
// request (DR) that refuses it.
Bytes connectionConfirm(const Request& request);
Bytes disconnectRequest(const Request& request);

// S7 set-up communication answer with `pduLength`; a non-zero `error` in
// the header refuses the set-up.
Bytes setupAnswer(const Request& request, int pduLength, uint16_t error);

// The PLC clock, always 05.03.24 14:07:09.
Bytes clockAnswer(const Request& request, uint16_t error);

// The list of all blocks: `count` blocks of the type `blockType`, none of
// the other types. `cut` ends the telegram after the list's length field.
Bytes listAllAnswer(const Request& request, int blockType, int count,
                    uint16_t error, bool cut = false);

// One slice of the list of the blocks of `blockType`. `last` marks the end
// of the sequence; `claimed`, when given, is the number count the slice
// announces instead of the count it holds.
Bytes listOfTypeAnswer(const Request& request, int blockType,
                       const std::vector<int>& numbers, bool last,
                       uint16_t error,
                       std::optional<int> claimed = std::nullopt);

// Block information record; what a well-answered block of the PLC reports
// unless chosen otherwise.
struct BlockRecord {
  uint32_t loadSize = 0;     // sent as is: any 32-bit pattern
  uint16_t codeDate = 5800;  // days since 1.1.1984
  uint16_t interfaceDate = 5800;
  uint16_t mc7Size = 0;
  uint16_t localData = 0;
  uint16_t sbbLength = 0x14;
  uint16_t checksum = 0;
  uint8_t version = 0;
  // The block type's own language when not given: the data block language
  // (5) for data blocks and system data blocks, STL (1) for the others.
  std::optional<uint8_t> language;
  uint8_t flags = 1;
  // Sent in 8 bytes each, cut there or padded with zero bytes.
  std::string author = "HOSTILE";
  std::string family = "PLCTEST";
  std::string name = "BLOCK";
  // The record's announced length; 78 for a whole record.
  uint16_t length = 78;
  // Cut the telegram after the record's length field.
  bool cut = false;
  // The data return code: 0xFF is success.
  uint8_t returnCode = 0xFF;
};
// The record of the block the request names, of the request's type.
Bytes blockInfoAnswer(const Request& request, const BlockRecord& record,
                      uint16_t error);

// The parameter bytes a headless answer keeps: the head, the parameter
// length, the method, the type and group, the sub-function and the sequence
// number. The S7 header is 10 bytes, so the S7 part is 18: enough to name
// the request it answers, not enough to hold the error code or the data.
inline constexpr size_t kHeadlessParameterBytes = 8;

// A userdata answer cut after the first `parameterBytes` bytes of its
// parameters, with its header's parameter length set to them and its data
// length to 0, and the TPKT length to what is left.
Bytes headless(const Bytes& answer,
               size_t parameterBytes = kHeadlessParameterBytes);

// A PDU reference that differs from `reference`: each byte inverted.
Bytes otherReference(const Bytes& reference);

// A data telegram sent as `count` COTP data units: its S7 PDU cut into
// `count` pieces of nearly equal length (empty ones when it is shorter than
// `count` bytes), each framed by its own TPKT header and COTP data header,
// only the last with the end-of-transmission mark. Any other telegram (a
// connection confirm, a disconnect request) is given back as it is.
Bytes dataUnits(const Bytes& telegram, int count);

// An empty data fragment without the end-of-transmission mark.
Bytes emptyFragment();

// The first half of `telegram`: a telegram cut short, whose TPKT header
// still announces all of it.
Bytes firstHalf(const Bytes& telegram);

// Bytes a web server would answer: no ISO telegram at all.
Bytes garbage();

// The S7 error codes it uses for refusals.
inline constexpr uint16_t kItemNotAvailable = 0xD209;
inline constexpr uint16_t kFunctionNotAvailable = 0x8104;
// "No (further) block available": the list of a type it holds no block of,
// or asked past its end, as Snap7's own server answers it.
inline constexpr uint16_t kNoBlockAvailable = 0xD20E;

}  // namespace hostile

#endif  // DRAVIK_TOOLS_HOSTILE_TELEGRAMS_H_
