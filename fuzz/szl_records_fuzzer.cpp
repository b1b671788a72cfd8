// The SZL decoders on any bytes. The input's last byte, modulo 4, chooses
// the decoder (0 the answer's shape alone, 1 the operating mode, 2 the
// protection, 3 the module identification); the bytes before it are the
// answer as Snap7's client hands it back, its header in the host's order.
// Besides the sanitizers, each run checks that a decoder takes an answer
// exactly when its shape, its record length and its records are right, that
// every value it gives is the bytes of the record it came from (the fields
// are written back and compared), and that every text it gives, its reason
// for a refusal too, is printable ASCII.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "plc/szl_records.h"

namespace dravik {
namespace {

bool printable(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool blankOrZero(uint8_t byte) { return byte == ' ' || byte == 0; }

uint16_t bigEndian(std::span<const uint8_t> record, size_t at) {
  return static_cast<uint16_t>((record[at] << 8) | record[at + 1]);
}

// The header as the client leaves it, when there is one.
struct Header {
  uint16_t length = 0;
  uint16_t count = 0;
};

std::optional<Header> headerOf(std::span<const uint8_t> answer) {
  if (answer.size() < 4) return std::nullopt;
  Header header;
  std::memcpy(&header.length, answer.data(), 2);
  std::memcpy(&header.count, answer.data() + 2, 2);
  return header;
}

// The records when the shape is right: exactly N_DR records of LENTHDR > 0.
std::optional<std::vector<std::span<const uint8_t>>> recordsOf(
    std::span<const uint8_t> answer) {
  std::optional<Header> header = headerOf(answer);
  if (!header || header->length == 0 || header->count == 0) return std::nullopt;
  if (uint64_t{header->length} * header->count != answer.size() - 4) {
    return std::nullopt;
  }
  std::vector<std::span<const uint8_t>> records;
  for (size_t i = 0; i < header->count; ++i) {
    records.push_back(answer.subspan(4 + i * header->length, header->length));
  }
  return records;
}

template <typename T>
void checkRefusal(const SzlResult<T>& result) {
  if (!result.ok()) {
    FUZZ_CHECK(!result.error().empty());
    FUZZ_CHECK(printable(result.error()));
  } else {
    FUZZ_CHECK(result.error().empty());
  }
}

void checkShape(std::span<const uint8_t> answer) {
  auto read = readSzlAnswer(answer);
  checkRefusal(read);
  auto records = recordsOf(answer);
  FUZZ_CHECK(read.ok() == records.has_value());
  if (!read.ok()) return;
  FUZZ_CHECK(read.value().recordLength == headerOf(answer)->length);
  FUZZ_CHECK(read.value().records.size() == records->size());
  for (size_t i = 0; i < records->size(); ++i) {
    FUZZ_CHECK(read.value().records[i].data() == (*records)[i].data());
    FUZZ_CHECK(read.value().records[i].size() == (*records)[i].size());
  }
}

// The records when the shape is right and each is `length` bytes long.
std::optional<std::vector<std::span<const uint8_t>>> recordsOfLength(
    std::span<const uint8_t> answer, uint16_t length) {
  auto records = recordsOf(answer);
  if (!records || headerOf(answer)->length != length) return std::nullopt;
  return records;
}

void checkMode(std::span<const uint8_t> answer) {
  auto decoded = decodeOperatingMode(answer);
  checkRefusal(decoded);
  auto records = recordsOfLength(answer, 20);
  bool classesKnown = records.has_value();
  if (records) {
    for (auto record : *records) {
      const unsigned eventClass = record[0] >> 4;
      if (eventClass != 4 && eventClass != 5) classesKnown = false;
    }
  }
  FUZZ_CHECK(decoded.ok() == classesKnown);
  if (!decoded.ok()) return;
  FUZZ_CHECK(decoded.value().size() == records->size());
  for (size_t i = 0; i < records->size(); ++i) {
    const OperatingMode& mode = decoded.value()[i];
    auto record = (*records)[i];
    FUZZ_CHECK(mode.eventId == bigEndian(record, 0));
    FUZZ_CHECK(mode.ae == record[2]);
    FUZZ_CHECK(mode.bzuId == record[3]);
    if (record[0] >> 4 == 4) {
      FUZZ_CHECK(mode.recordClass == ModeRecordClass::Transition);
      FUZZ_CHECK(mode.modeId == (record[3] & 0x0Fu));
      FUZZ_CHECK(mode.previousModeId == static_cast<unsigned>(record[3] >> 4));
    } else {
      FUZZ_CHECK(mode.recordClass == ModeRecordClass::Current);
      FUZZ_CHECK(mode.modeId == record[3]);
      FUZZ_CHECK(!mode.previousModeId.has_value());
    }
    FUZZ_CHECK(mode.mode == cpuModeOfId(mode.modeId));
    FUZZ_CHECK((mode.mode == CpuMode::Unknown) ==
               (mode.modeId == 0 || mode.modeId > 0x0F));
    FUZZ_CHECK(!cpuModeText(mode.mode).empty());
    FUZZ_CHECK(printable(cpuModeText(mode.mode)));
    FUZZ_CHECK(printable(cpuModeIdText(mode.modeId)));
  }
}

void checkProtection(std::span<const uint8_t> answer) {
  auto decoded = decodeProtection(answer);
  checkRefusal(decoded);
  auto records = recordsOfLength(answer, 40);
  bool indexesKnown = records.has_value();
  if (records) {
    for (auto record : *records) {
      if (record[1] != 0x04) indexesKnown = false;
      if (record[0] != 0x00 && (record[0] & 0xF0) != 0xF0) {
        indexesKnown = false;
      }
    }
  }
  FUZZ_CHECK(decoded.ok() == indexesKnown);
  if (!decoded.ok()) return;
  FUZZ_CHECK(decoded.value().size() == records->size());
  for (size_t i = 0; i < records->size(); ++i) {
    const ProtectionRecord& p = decoded.value()[i];
    // Written back, the fields are the record's first 24 bytes.
    uint8_t written[24];
    written[0] = p.hCpu ? static_cast<uint8_t>(0xF0 | p.hCpu->rack |
                                               (p.hCpu->master ? 0x08 : 0))
                        : 0x00;
    written[1] = 0x04;
    const uint16_t bigEndianWords[] = {
        p.switchLevel,   p.parameterLevel, p.validLevel, p.keySwitch,
        p.startupSwitch, p.reserved,       p.checksumsId};
    for (size_t w = 0; w < 7; ++w) {
      written[2 + 2 * w] = static_cast<uint8_t>(bigEndianWords[w] >> 8);
      written[3 + 2 * w] = static_cast<uint8_t>(bigEndianWords[w]);
    }
    const uint16_t littleEndianWords[] = {
        p.hardwareChecksum1, p.hardwareChecksum2, p.programChecksum1,
        p.programChecksum2};
    for (size_t w = 0; w < 4; ++w) {
      written[16 + 2 * w] = static_cast<uint8_t>(littleEndianWords[w]);
      written[17 + 2 * w] = static_cast<uint8_t>(littleEndianWords[w] >> 8);
    }
    FUZZ_CHECK(std::memcmp(written, (*records)[i].data(), 24) == 0);
    FUZZ_CHECK(p.checksumsValid() == (p.checksumsId != 0));
    for (const std::string& text :
         {checksumPairText(p.hardwareChecksum1, p.hardwareChecksum2),
          checksumPairText(p.programChecksum1, p.programChecksum2)}) {
      FUZZ_CHECK(text.size() == 8);
      FUZZ_CHECK(text.find_first_not_of("0123456789ABCDEF") ==
                 std::string::npos);
    }
    FUZZ_CHECK(printable(keySwitchText(p.keySwitch)));
    FUZZ_CHECK(printable(startupSwitchText(p.startupSwitch)));
  }
}

// MlfB's bytes are blanks and zero bytes, then `text`, then blanks and zero
// bytes, and `text` neither begins nor ends with a blank.
bool isFieldOf(std::string_view text, std::span<const uint8_t> field) {
  size_t begin = 0;
  while (begin < field.size() && blankOrZero(field[begin])) ++begin;
  if (begin == field.size()) return text.empty();
  if (field.size() - begin < text.size()) return false;
  if (std::memcmp(field.data() + begin, text.data(), text.size()) != 0) {
    return false;
  }
  for (size_t i = begin + text.size(); i < field.size(); ++i) {
    if (!blankOrZero(field[i])) return false;
  }
  return !text.empty() && text.front() != ' ' && text.back() != ' ';
}

std::string expectedVersion(uint16_t ausbg1, uint16_t ausbg2) {
  char text[32];
  const unsigned high = ausbg1 >> 8;
  if (high >= 'A' && high <= 'Z') {
    std::snprintf(text, sizeof text, "%c%u.%u.%u", static_cast<char>(high),
                  ausbg1 & 0xFFu, ausbg2 >> 8u, ausbg2 & 0xFFu);
    return text;
  }
  if (high == 0) return std::to_string(ausbg1);
  return "";
}

void checkIdentification(std::span<const uint8_t> answer) {
  auto decoded = decodeModuleIdentification(answer);
  checkRefusal(decoded);
  auto records = recordsOfLength(answer, 28);
  bool recordsRight = records.has_value();
  if (records) {
    std::set<uint16_t> indexes;
    for (auto record : *records) {
      if (!indexes.insert(bigEndian(record, 0)).second) recordsRight = false;
      auto field = record.subspan(2, 20);
      size_t begin = 0;
      size_t end = field.size();
      while (begin < end && blankOrZero(field[begin])) ++begin;
      while (end > begin && blankOrZero(field[end - 1])) --end;
      for (size_t i = begin; i < end; ++i) {
        if (field[i] < 0x20 || field[i] > 0x7E) recordsRight = false;
      }
    }
  }
  FUZZ_CHECK(decoded.ok() == recordsRight);
  if (!decoded.ok()) return;
  FUZZ_CHECK(decoded.value().size() == records->size());
  for (size_t i = 0; i < records->size(); ++i) {
    const ModuleIdentification& id = decoded.value()[i];
    auto record = (*records)[i];
    FUZZ_CHECK(id.index == bigEndian(record, 0));
    FUZZ_CHECK(printable(id.orderNumber));
    FUZZ_CHECK(isFieldOf(id.orderNumber, record.subspan(2, 20)));
    FUZZ_CHECK(id.moduleType == bigEndian(record, 22));
    FUZZ_CHECK(id.ausbg1 == bigEndian(record, 24));
    FUZZ_CHECK(id.ausbg2 == bigEndian(record, 26));
    FUZZ_CHECK(printable(id.version));
    FUZZ_CHECK(id.version == expectedVersion(id.ausbg1, id.ausbg2));
    FUZZ_CHECK(findIdentification(decoded.value(), id.index) == &id);
  }
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const int decoder = provider.ConsumeIntegralInRange<int>(0, 3);
  // A copy of exactly the answer's size, so that a byte read past it is a
  // heap overflow the sanitizer reports.
  const std::vector<uint8_t> answer = provider.ConsumeRemainingBytes<uint8_t>();
  switch (decoder) {
    case 0:
      dravik::checkShape(answer);
      break;
    case 1:
      dravik::checkMode(answer);
      break;
    case 2:
      dravik::checkProtection(answer);
      break;
    default:
      dravik::checkIdentification(answer);
      break;
  }
  return 0;
}
