#include "plc/szl_records.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <set>

namespace dravik {
namespace {

constexpr size_t kHeaderBytes = 4;
constexpr uint16_t kModeRecordBytes = 20;
constexpr uint16_t kProtectionRecordBytes = 40;
constexpr uint16_t kIdentificationRecordBytes = 28;
constexpr size_t kOrderNumberBytes = 20;
constexpr uint16_t kComponentRecordBytes = 34;

// A header word as Snap7's client left it: in the host's byte order.
uint16_t hostWord(std::span<const uint8_t> bytes, size_t at) {
  uint16_t word;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

uint16_t bigEndianWord(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

uint16_t littleEndianWord(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string hex(unsigned value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, value);
  return text.data();
}

// "1 record", "2 records".
std::string counted(uint64_t number, std::string_view noun) {
  return std::to_string(number) + " " + std::string(noun) +
         (number == 1 ? "" : "s");
}

std::string recordPrefix(size_t number) {
  return "record " + std::to_string(number) + ": ";
}

// The answer's records, when each is exactly `expected` bytes long.
SzlResult<SzlAnswer> readRecords(std::span<const uint8_t> answer,
                                 uint16_t expected, std::string_view what) {
  SzlResult<SzlAnswer> read = readSzlAnswer(answer);
  if (!read.ok()) return read;
  if (read.value().recordLength != expected) {
    return SzlResult<SzlAnswer>::failure(
        "record length " + std::to_string(read.value().recordLength) +
        " is not the " + counted(expected, "byte") + " of " +
        std::string(what));
  }
  return read;
}

bool isPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

SzlResult<SzlAnswer> readSzlAnswer(std::span<const uint8_t> answer) {
  using Result = SzlResult<SzlAnswer>;
  if (answer.size() < kHeaderBytes) {
    return Result::failure("answer of " + counted(answer.size(), "byte") +
                           " is shorter than its 4-byte header");
  }
  const uint16_t length = hostWord(answer, 0);
  const uint16_t count = hostWord(answer, 2);
  const uint64_t held = answer.size() - kHeaderBytes;
  if (length == 0) return Result::failure("record length is 0");
  if (count == 0) return Result::failure("answer holds no record");
  const uint64_t promised = uint64_t{length} * count;
  if (promised > held) {
    return Result::failure("answer promises " + counted(count, "record") +
                           " of " + counted(length, "byte") + " but holds " +
                           counted(held, "byte") + " after its header");
  }
  if (promised < held) {
    return Result::failure("answer holds " + counted(held - promised, "byte") +
                           " after its " + counted(count, "record") + " of " +
                           counted(length, "byte"));
  }
  SzlAnswer cut;
  cut.recordLength = length;
  cut.records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    cut.records.push_back(answer.subspan(kHeaderBytes + i * length, length));
  }
  return Result::success(std::move(cut));
}

// ---------------------------------------------------------------------------

std::string_view cpuModeText(CpuMode mode) {
  switch (mode) {
    case CpuMode::Unknown:
      return "UNKNOWN";
    case CpuMode::Stop:
      return "STOP";
    case CpuMode::Startup:
      return "STARTUP";
    case CpuMode::Run:
      return "RUN";
    case CpuMode::Hold:
      return "HOLD";
    case CpuMode::Defect:
      return "DEFECT";
    case CpuMode::RunRedundant:
      return "RUN-REDUNDANT";
    case CpuMode::LinkUp:
      return "LINK-UP";
    case CpuMode::Update:
      return "UPDATE";
    case CpuMode::SelfTest:
      return "SELFTEST";
    case CpuMode::NoPower:
      return "NO POWER";
  }
  return "UNKNOWN";
}

CpuMode cpuModeOfId(unsigned modeId) {
  switch (modeId) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
      return CpuMode::Stop;
    case 0x5:
    case 0x6:
    case 0x7:
      return CpuMode::Startup;
    case 0x8:
      return CpuMode::Run;
    case 0x9:
      return CpuMode::RunRedundant;
    case 0xA:
      return CpuMode::Hold;
    case 0xB:
      return CpuMode::LinkUp;
    case 0xC:
      return CpuMode::Update;
    case 0xD:
      return CpuMode::Defect;
    case 0xE:
      return CpuMode::SelfTest;
    case 0xF:
      return CpuMode::NoPower;
    default:
      return CpuMode::Unknown;
  }
}

std::string_view cpuModeIdText(unsigned modeId) {
  switch (modeId) {
    case 0x1:
      return "STOP (update)";
    case 0x2:
      return "STOP (memory reset)";
    case 0x3:
      return "STOP (self-initialization)";
    case 0x4:
      return "STOP (internal)";
    case 0x5:
      return "STARTUP (cold restart)";
    case 0x6:
      return "STARTUP (warm restart)";
    case 0x7:
      return "STARTUP (hot restart)";
    case 0x8:
      return "RUN";
    case 0x9:
      return "RUN-R (redundant mode)";
    case 0xA:
      return "HOLD";
    case 0xB:
      return "LINK-UP";
    case 0xC:
      return "UPDATE";
    case 0xD:
      return "DEFECT";
    case 0xE:
      return "SELFTEST";
    case 0xF:
      return "NO POWER";
    default:
      return "unknown";
  }
}

SzlResult<std::vector<OperatingMode>> decodeOperatingMode(
    std::span<const uint8_t> answer) {
  using Result = SzlResult<std::vector<OperatingMode>>;
  SzlResult<SzlAnswer> read =
      readRecords(answer, kModeRecordBytes, "an operating-mode record");
  if (!read.ok()) return Result::failure(read.error());
  std::vector<OperatingMode> modes;
  size_t number = 0;
  for (std::span<const uint8_t> record : read.value().records) {
    ++number;
    OperatingMode mode;
    mode.eventId = bigEndianWord(record, 0);
    mode.ae = record[2];
    mode.bzuId = record[3];
    switch (mode.eventId >> 12) {
      case 0x4:
        mode.recordClass = ModeRecordClass::Transition;
        mode.modeId = mode.bzuId & 0x0F;
        mode.previousModeId = mode.bzuId >> 4;
        break;
      case 0x5:
        mode.recordClass = ModeRecordClass::Current;
        mode.modeId = mode.bzuId;
        break;
      default:
        return Result::failure(recordPrefix(number) + "event ID 0x" +
                               hex(mode.eventId, 4) +
                               " is neither a mode transition (0x4xxx) nor a "
                               "current mode (0x5xxx)");
    }
    mode.mode = cpuModeOfId(mode.modeId);
    modes.push_back(mode);
  }
  return Result::success(std::move(modes));
}

// ---------------------------------------------------------------------------

SzlResult<std::vector<ProtectionRecord>> decodeProtection(
    std::span<const uint8_t> answer) {
  using Result = SzlResult<std::vector<ProtectionRecord>>;
  SzlResult<SzlAnswer> read =
      readRecords(answer, kProtectionRecordBytes, "a protection record");
  if (!read.ok()) return Result::failure(read.error());
  std::vector<ProtectionRecord> protections;
  size_t number = 0;
  for (std::span<const uint8_t> record : read.value().records) {
    ++number;
    if (record[1] != 0x04) {
      return Result::failure(recordPrefix(number) + "index 0x" +
                             hex(bigEndianWord(record, 0), 4) +
                             " is not a protection record's (xx04)");
    }
    ProtectionRecord protection;
    const uint8_t cpu = record[0];
    if ((cpu & 0xF0) == 0xF0) {
      protection.hCpu = HCpuPlace{cpu & 0x07u, (cpu & 0x08) != 0};
    } else if (cpu != 0x00) {
      return Result::failure(recordPrefix(number) + "index byte 0x" +
                             hex(cpu, 2) +
                             " is neither a standard CPU's 00 nor an H "
                             "CPU's Fx");
    }
    protection.switchLevel = bigEndianWord(record, 2);
    protection.parameterLevel = bigEndianWord(record, 4);
    protection.validLevel = bigEndianWord(record, 6);
    protection.keySwitch = bigEndianWord(record, 8);
    protection.startupSwitch = bigEndianWord(record, 10);
    protection.reserved = bigEndianWord(record, 12);
    protection.checksumsId = bigEndianWord(record, 14);
    protection.hardwareChecksum1 = littleEndianWord(record, 16);
    protection.hardwareChecksum2 = littleEndianWord(record, 18);
    protection.programChecksum1 = littleEndianWord(record, 20);
    protection.programChecksum2 = littleEndianWord(record, 22);
    protections.push_back(protection);
  }
  return Result::success(std::move(protections));
}

std::string_view keySwitchText(uint16_t keySwitch) {
  switch (keySwitch) {
    case 0:
      return "undefined";
    case 1:
      return "RUN";
    case 2:
      return "RUN-P";
    case 3:
      return "STOP";
    case 4:
      return "MRES";
    default:
      return "unknown";
  }
}

std::string_view startupSwitchText(uint16_t startupSwitch) {
  switch (startupSwitch) {
    case 0:
      return "undefined";
    case 1:
      return "CRST";
    case 2:
      return "WRST";
    default:
      return "unknown";
  }
}

std::string checksumPairText(uint16_t first, uint16_t second) {
  return hex(first, 4) + hex(second, 4);
}

// ---------------------------------------------------------------------------

namespace {

bool isBlankOrZero(uint8_t byte) { return byte == ' ' || byte == 0; }

// MlfB without blanks and zero bytes at its ends, or nothing when what is
// left holds a byte outside printable ASCII.
std::optional<std::string> orderNumberOf(std::span<const uint8_t> mlfb) {
  size_t begin = 0;
  size_t end = mlfb.size();
  while (begin < end && isBlankOrZero(mlfb[begin])) ++begin;
  while (end > begin && isBlankOrZero(mlfb[end - 1])) --end;
  std::string text;
  for (size_t i = begin; i < end; ++i) {
    if (!isPrintable(mlfb[i])) return std::nullopt;
    text.push_back(static_cast<char>(mlfb[i]));
  }
  return text;
}

std::string versionOf(uint16_t ausbg1, uint16_t ausbg2) {
  const unsigned letter = ausbg1 >> 8;
  if (letter >= 'A' && letter <= 'Z') {
    return std::string(1, static_cast<char>(letter)) +
           std::to_string(ausbg1 & 0xFF) + "." + std::to_string(ausbg2 >> 8) +
           "." + std::to_string(ausbg2 & 0xFF);
  }
  if (letter == 0) return std::to_string(ausbg1);
  return "";
}

}  // namespace

SzlResult<std::vector<ModuleIdentification>> decodeModuleIdentification(
    std::span<const uint8_t> answer) {
  using Result = SzlResult<std::vector<ModuleIdentification>>;
  SzlResult<SzlAnswer> read = readRecords(answer, kIdentificationRecordBytes,
                                          "an identification record");
  if (!read.ok()) return Result::failure(read.error());
  std::vector<ModuleIdentification> identities;
  std::set<uint16_t> indexes;
  size_t number = 0;
  for (std::span<const uint8_t> record : read.value().records) {
    ++number;
    ModuleIdentification identity;
    identity.index = bigEndianWord(record, 0);
    if (!indexes.insert(identity.index).second) {
      return Result::failure(recordPrefix(number) + "index 0x" +
                             hex(identity.index, 4) + " is given twice");
    }
    std::optional<std::string> orderNumber =
        orderNumberOf(record.subspan(2, kOrderNumberBytes));
    if (!orderNumber) {
      return Result::failure(recordPrefix(number) + "order number of index 0x" +
                             hex(identity.index, 4) +
                             " holds a byte that is not printable ASCII");
    }
    identity.orderNumber = std::move(*orderNumber);
    identity.moduleType = bigEndianWord(record, 22);
    identity.ausbg1 = bigEndianWord(record, 24);
    identity.ausbg2 = bigEndianWord(record, 26);
    identity.version = versionOf(identity.ausbg1, identity.ausbg2);
    identities.push_back(std::move(identity));
  }
  return Result::success(std::move(identities));
}

const ModuleIdentification* findIdentification(
    const std::vector<ModuleIdentification>& records, uint16_t index) {
  for (const ModuleIdentification& record : records) {
    if (record.index == index) return &record;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------

namespace {

// The length of the text field of a component identification record, 0
// for one without text.
size_t componentTextBytes(uint16_t index) {
  switch (index) {
    case kComponentSystemName:
    case kComponentModuleName:
    case kComponentSerialNumber:
      return 24;
    case kComponentCopyright:
      return 26;
    case kComponentPlantDesignation:
    case kComponentModuleTypeName:
    case kComponentMemoryCardSerialNumber:
    case kComponentLocationDesignation:
      return 32;
    default:
      return 0;
  }
}

// The field's bytes up to its first zero byte, without blanks at the end.
std::string componentTextOf(std::span<const uint8_t> field) {
  size_t end = 0;
  while (end < field.size() && field[end] != 0) ++end;
  while (end > 0 && field[end - 1] == ' ') --end;
  return std::string(field.begin(), field.begin() + end);
}

}  // namespace

SzlResult<std::vector<ComponentIdentification>> decodeComponentIdentification(
    std::span<const uint8_t> answer) {
  using Result = SzlResult<std::vector<ComponentIdentification>>;
  SzlResult<SzlAnswer> read = readRecords(answer, kComponentRecordBytes,
                                          "a component identification record");
  if (!read.ok()) return Result::failure(read.error());
  std::vector<ComponentIdentification> components;
  std::set<uint16_t> indexes;
  size_t number = 0;
  for (std::span<const uint8_t> record : read.value().records) {
    ++number;
    ComponentIdentification component;
    component.index = bigEndianWord(record, 0);
    if (!indexes.insert(component.index).second) {
      return Result::failure(recordPrefix(number) + "index 0x" +
                             hex(component.index, 4) + " is given twice");
    }
    component.text =
        componentTextOf(record.subspan(2, componentTextBytes(component.index)));
    components.push_back(std::move(component));
  }
  return Result::success(std::move(components));
}

const ComponentIdentification* findComponent(
    const std::vector<ComponentIdentification>& records, uint16_t index) {
  for (const ComponentIdentification& record : records) {
    if (record.index == index) return &record;
  }
  return nullptr;
}

}  // namespace dravik
