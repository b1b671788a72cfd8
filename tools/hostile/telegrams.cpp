#include "telegrams.h"

#include <array>

namespace hostile {
namespace {

constexpr int kCotpConnectionRequest = 0xE0;
constexpr int kCotpConnectionConfirm = 0xD0;
constexpr int kCotpDisconnectRequest = 0x80;
constexpr int kCotpData = 0xF0;

constexpr int kS7Request = 0x01;
constexpr int kS7Response = 0x03;
constexpr int kS7Userdata = 0x07;
constexpr int kNegotiate = 0xF0;
constexpr int kGroupBlocks = 0x43;
constexpr int kGroupClock = 0x47;
constexpr int kOctets = 0x09;
constexpr int kNoResource = 0x0A;

// What the records and lists tell of a block of each type: the record's
// block type and the block language, data blocks in the data block
// language and code blocks in STL.
struct BlockKind {
  int code;
  int recordType;
  int language;
};
constexpr std::array<BlockKind, 7> kBlockKinds = {{
    {kBlockOb, 0x08, 0x01},
    {kBlockFb, 0x0E, 0x01},
    {kBlockFc, 0x0C, 0x01},
    {kBlockDb, 0x0A, 0x05},
    {kBlockSfb, 0x0F, 0x01},
    {kBlockSfc, 0x0D, 0x01},
    {kBlockSdb, 0x0B, 0x05},
}};

BlockKind kindOf(int code) {
  for (const BlockKind& kind : kBlockKinds) {
    if (kind.code == code) return kind;
  }
  return kBlockKinds[3];  // a data block
}

uint8_t at(const Bytes& bytes, size_t index) {
  return static_cast<uint8_t>(bytes[index]);
}

void putByte(Bytes& bytes, int value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
}

void putWord(Bytes& bytes, int value) {
  putByte(bytes, value >> 8);
  putByte(bytes, value);
}

void putDWord(Bytes& bytes, uint32_t value) {
  putWord(bytes, static_cast<int>(value >> 16));
  putWord(bytes, static_cast<int>(value & 0xFFFF));
}

// `text` in a field of `width` bytes: cut there or padded with zero bytes.
void putText(Bytes& bytes, const std::string& text, size_t width) {
  Bytes field = text.substr(0, width);
  field.resize(width, '\0');
  bytes += field;
}

// TPKT (4 bytes) and COTP data header (3 bytes) before the S7 PDU.
constexpr size_t kDataHeaderBytes = 7;
// The COTP data header's end-of-transmission mark.
constexpr int kEndOfTransmission = 0x80;

// TPKT + COTP data header + payload; `last` marks the end of transmission.
Bytes dataTelegram(const Bytes& payload, bool last = true) {
  Bytes telegram;
  putByte(telegram, 0x03);
  putByte(telegram, 0x00);
  putWord(telegram, static_cast<int>(payload.size() + kDataHeaderBytes));
  putByte(telegram, 0x02);
  putByte(telegram, kCotpData);
  putByte(telegram, last ? kEndOfTransmission : 0x00);
  return telegram + payload;
}

// A userdata answer: the 10-byte header, the 12 bytes of parameters and the
// data. `last` is the "last data unit" mark of a sequence.
Bytes userdataAnswer(const Request& request, uint8_t typeAndGroup,
                     uint8_t subFunction, bool last, uint16_t error,
                     const Bytes& data) {
  Bytes payload;
  putByte(payload, 0x32);
  putByte(payload, kS7Userdata);
  putWord(payload, 0);
  payload += request.reference;
  putWord(payload, 12);
  putWord(payload, static_cast<int>(data.size()));
  for (int byte : {0x00, 0x01, 0x12, 0x08, 0x12}) putByte(payload, byte);
  putByte(payload, typeAndGroup);
  putByte(payload, subFunction);
  putByte(payload, request.sequence);
  putByte(payload, 0x00);  // data unit reference
  putByte(payload, last ? 0x00 : 0x01);
  putWord(payload, error);
  return dataTelegram(payload + data);
}

// The data part of a refused userdata request.
Bytes noResource() {
  Bytes data;
  putByte(data, kNoResource);
  putByte(data, 0x00);
  putWord(data, 0);
  return data;
}

int asciiNumber(const Bytes& payload, size_t first, size_t count) {
  int number = 0;
  for (size_t i = first; i < first + count; ++i) {
    number = number * 10 + (at(payload, i) - '0');
  }
  return number;
}

}  // namespace

int tpktLength(const Bytes& header) {
  return at(header, 2) * 256 + at(header, 3);
}

std::optional<Request> readRequest(const Bytes& telegram) {
  if (telegram.size() < 7) return std::nullopt;
  Request request;
  request.telegram = telegram;
  uint8_t cotpType = at(telegram, 5);
  if (cotpType == kCotpConnectionRequest) {
    request.step = Step::Connect;
    return request;
  }
  size_t start = 5 + at(telegram, 4);
  if (cotpType != kCotpData || telegram.size() < start + 10) {
    return std::nullopt;
  }
  Bytes payload = telegram.substr(start);
  if (at(payload, 0) != 0x32) return std::nullopt;
  request.reference = payload.substr(4, 2);
  if (at(payload, 1) == kS7Request && payload.size() >= 18 &&
      at(payload, 10) == kNegotiate) {
    request.step = Step::Setup;
    return request;
  }
  if (at(payload, 1) != kS7Userdata || payload.size() < 18) {
    return std::nullopt;
  }
  uint8_t parameterLength = at(payload, 13);
  uint8_t typeAndGroup = at(payload, 15);
  uint8_t subFunction = at(payload, 16);
  request.sequence = at(payload, 17);
  if (typeAndGroup == kGroupClock && subFunction == 0x01) {
    request.step = Step::Clock;
    return request;
  }
  if (typeAndGroup != kGroupBlocks) return std::nullopt;
  switch (subFunction) {
    case 0x01:
      request.step = Step::List;
      return request;
    case 0x02:
      request.step = Step::ListOfType;
      request.firstSlice = parameterLength == 4;
      if (request.firstSlice && payload.size() >= 24) {
        request.blockType = at(payload, 23);
      }
      return request;
    case 0x03:
      if (payload.size() < 30) return std::nullopt;
      request.step = Step::Info;
      request.blockType = at(payload, 23);
      request.blockNumber = asciiNumber(payload, 24, 5);
      return request;
    default:
      return std::nullopt;
  }
}

Bytes connectionConfirm(const Request& request) {
  Bytes telegram = request.telegram;
  telegram[5] = static_cast<char>(kCotpConnectionConfirm);
  // The confirm's destination reference is the request's source reference.
  telegram[6] = request.telegram[8];
  telegram[7] = request.telegram[9];
  telegram[8] = 0x01;
  telegram[9] = 0x00;
  return telegram;
}

Bytes disconnectRequest(const Request& request) {
  Bytes telegram;
  for (int byte : {0x03, 0x00, 0x00, 0x0B, 0x06}) putByte(telegram, byte);
  putByte(telegram, kCotpDisconnectRequest);
  telegram += request.telegram.substr(8, 2);
  putWord(telegram, 0x0100);
  putByte(telegram, 0x80);  // reason: not specified
  return telegram;
}

Bytes setupAnswer(const Request& request, int pduLength, uint16_t error) {
  Bytes payload;
  putByte(payload, 0x32);
  putByte(payload, kS7Response);
  putWord(payload, 0);
  payload += request.reference;
  putWord(payload, 8);
  putWord(payload, 0);
  putWord(payload, error);
  putByte(payload, kNegotiate);
  putByte(payload, 0x00);
  putWord(payload, 1);
  putWord(payload, 1);
  putWord(payload, pduLength);
  return dataTelegram(payload);
}

Bytes clockAnswer(const Request& request, uint16_t error) {
  Bytes data;
  if (error != 0) {
    data = noResource();
  } else {
    for (int byte : {0xFF, kOctets, 0x00, 0x0A, 0x00, 0x20}) {
      putByte(data, byte);
    }
    // BCD: year, month, day, hour, minute, second, milliseconds, weekday.
    for (int byte : {0x24, 0x03, 0x05, 0x14, 0x07, 0x09, 0x00, 0x03}) {
      putByte(data, byte);
    }
  }
  return userdataAnswer(request, 0x87, 0x01, true, error, data);
}

Bytes listAllAnswer(const Request& request, int blockType, int count,
                    uint16_t error, bool cut) {
  Bytes data;
  if (error != 0) {
    data = noResource();
  } else {
    putByte(data, 0xFF);
    putByte(data, kOctets);
    putWord(data, 28);
    if (!cut) {
      // In the order Snap7's own server lists them.
      for (int type : {kBlockOb, kBlockFb, kBlockFc, kBlockDb, kBlockSdb,
                       kBlockSfc, kBlockSfb}) {
        putByte(data, 0x30);
        putByte(data, type);
        putWord(data, type == blockType ? count : 0);
      }
    }
  }
  return userdataAnswer(request, 0x83, 0x01, true, error, data);
}

Bytes listOfTypeAnswer(const Request& request, int blockType,
                       const std::vector<int>& numbers, bool last,
                       uint16_t error, std::optional<int> claimed) {
  Bytes data;
  if (error != 0) {
    data = noResource();
  } else {
    putByte(data, 0xFF);
    putByte(data, kOctets);
    putWord(data, 4 * claimed.value_or(static_cast<int>(numbers.size())));
    for (int number : numbers) {
      putWord(data, number);
      putByte(data, 0x22);
      putByte(data, kindOf(blockType).language);
    }
  }
  return userdataAnswer(request, 0x83, 0x02, last, error, data);
}

Bytes blockInfoAnswer(const Request& request, const BlockRecord& record,
                      uint16_t error) {
  Bytes data;
  if (error != 0) {
    data = noResource();
  } else {
    putByte(data, record.returnCode);
    putByte(data, kOctets);
    putWord(data, record.length);
    if (!record.cut) {
      BlockKind kind = kindOf(request.blockType);
      for (int byte :
           {0x01, 0x00, 0x00, 0x4A, 0x00, 0x22, 0x70, 0x70, 0x01,
            int{record.flags}, int{record.language.value_or(kind.language)},
            kind.recordType}) {
        putByte(data, byte);
      }
      putWord(data, request.blockNumber);
      putDWord(data, record.loadSize);
      putDWord(data, 0);  // security
      putDWord(data, 0);  // code time, milliseconds
      putWord(data, record.codeDate);
      putDWord(data, 0);  // interface time, milliseconds
      putWord(data, record.interfaceDate);
      putWord(data, record.sbbLength);
      putWord(data, 0);  // additional length
      putWord(data, record.localData);
      putWord(data, record.mc7Size);
      putText(data, record.author, 8);
      putText(data, record.family, 8);
      putText(data, record.name, 8);
      putByte(data, record.version);
      putByte(data, 0x00);
      putWord(data, record.checksum);
      for (int i = 0; i < 8; ++i) putByte(data, 0);  // reserved
    }
  }
  return userdataAnswer(request, 0x83, 0x03, true, error, data);
}

Bytes headless(const Bytes& answer, size_t parameterBytes) {
  // TPKT (4) and COTP data header (3), then the S7 header (10).
  constexpr size_t kS7Start = 7;
  constexpr size_t kS7HeaderBytes = 10;
  Bytes telegram = answer.substr(0, kS7Start + kS7HeaderBytes + parameterBytes);
  Bytes lengths;
  putWord(lengths, static_cast<int>(telegram.size()));
  telegram.replace(2, 2, lengths);
  lengths.clear();
  putWord(lengths, static_cast<int>(parameterBytes));
  putWord(lengths, 0);
  telegram.replace(kS7Start + 6, 4, lengths);
  return telegram;
}

Bytes otherReference(const Bytes& reference) {
  Bytes other = reference;
  for (char& byte : other) byte = static_cast<char>(~byte);
  return other;
}

Bytes dataUnits(const Bytes& telegram, int count) {
  if (count < 1 || telegram.size() < kDataHeaderBytes ||
      at(telegram, 5) != kCotpData) {
    return telegram;
  }
  Bytes pdu = telegram.substr(kDataHeaderBytes);
  size_t pieces = static_cast<size_t>(count);
  Bytes units;
  for (size_t i = 0; i < pieces; ++i) {
    size_t first = i * pdu.size() / pieces;
    size_t end = (i + 1) * pdu.size() / pieces;
    units += dataTelegram(pdu.substr(first, end - first), i + 1 == pieces);
  }
  return units;
}

Bytes emptyFragment() {
  Bytes telegram;
  for (int byte : {0x03, 0x00, 0x00, 0x07, 0x02, kCotpData, 0x00}) {
    putByte(telegram, byte);
  }
  return telegram;
}

Bytes firstHalf(const Bytes& telegram) {
  return telegram.substr(0, telegram.size() / 2);
}

Bytes garbage() { return "HTTP/1.1 400 Bad Request\r\n\r\n"; }

}  // namespace hostile
