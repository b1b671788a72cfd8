#include "plc/diagnostic_events.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace dravik {
namespace {

constexpr size_t kHeaderBytes = 4;
constexpr uint16_t kEntryBytes = 20;
constexpr size_t kTimeAt = 12;

uint16_t hostWord(std::span<const uint8_t> bytes, size_t at) {
  uint16_t word;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The two BCD digits of `byte`, or nothing when a nibble is above 9.
std::optional<unsigned> bcd(uint8_t byte) {
  const unsigned high = byte >> 4;
  const unsigned low = byte & 0x0F;
  if (high > 9 || low > 9) return std::nullopt;
  return high * 10 + low;
}

// The days of `month` (1 to 12) in `year` (1990 to 2089, where every year
// divisible by 4 is a leap year, 2000 included).
unsigned daysIn(unsigned month, unsigned year) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

std::optional<unsigned> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  // Upper case only: the one form diagnosticEntryHex writes.
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

SzlResult<std::vector<DiagnosticEntry>> decodeDiagnosticEntries(
    std::span<const uint8_t> answer) {
  using Result = SzlResult<std::vector<DiagnosticEntry>>;
  // An empty diagnostic buffer: its header says no record, and nothing
  // follows it. readSzlAnswer refuses a count of 0, so it is taken here.
  if (answer.size() == kHeaderBytes && hostWord(answer, 2) == 0 &&
      hostWord(answer, 0) == kEntryBytes) {
    return Result::success({});
  }
  SzlResult<SzlAnswer> read = readSzlAnswer(answer);
  if (!read.ok()) return Result::failure(read.error());
  if (read.value().recordLength != kEntryBytes) {
    return Result::failure("record length " +
                           std::to_string(read.value().recordLength) +
                           " is not the 20 bytes of a diagnostic entry");
  }
  std::vector<DiagnosticEntry> entries;
  entries.reserve(read.value().records.size());
  for (std::span<const uint8_t> record : read.value().records) {
    DiagnosticEntry entry;
    std::memcpy(entry.data(), record.data(), entry.size());
    entries.push_back(entry);
  }
  return Result::success(std::move(entries));
}

uint16_t diagnosticEventId(const DiagnosticEntry& entry) {
  return static_cast<uint16_t>((entry[0] << 8) | entry[1]);
}

std::optional<std::string> diagnosticTime(const DiagnosticEntry& entry) {
  std::array<unsigned, 6> fields{};  // year, month, day, hour, minute, second
  for (size_t i = 0; i < fields.size(); ++i) {
    std::optional<unsigned> value = bcd(entry[kTimeAt + i]);
    if (!value) return std::nullopt;
    fields[i] = *value;
  }
  // The milliseconds' three digits and the weekday's one: each a BCD digit.
  for (size_t at = kTimeAt + 6; at < kTimeAt + 8; ++at) {
    if (!bcd(entry[at])) return std::nullopt;
  }
  const unsigned year = fields[0] >= 90 ? 1900 + fields[0] : 2000 + fields[0];
  const unsigned month = fields[1], day = fields[2], hour = fields[3],
                 minute = fields[4], second = fields[5];
  if (month < 1 || month > 12 || day < 1 || day > daysIn(month, year) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year,
                month, day, hour, minute, second);
  return std::string(text);
}

std::optional<std::string_view> programEventText(uint16_t) {
  return std::nullopt;
}

std::string diagnosticEventItem(const DiagnosticEntry& entry) {
  const uint16_t id = diagnosticEventId(entry);
  std::string text;
  if (std::optional<std::string_view> known = programEventText(id)) {
    text = std::string(*known);
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "event 16#%04X", id);
    text = number;
  }
  return text + " " + diagnosticTime(entry).value_or("time not readable");
}

std::string diagnosticEntryHex(const DiagnosticEntry& entry) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(entry.size() * 2);
  for (uint8_t byte : entry) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::optional<DiagnosticEntry> diagnosticEntryFromHex(std::string_view text) {
  DiagnosticEntry entry{};
  if (text.size() != entry.size() * 2) return std::nullopt;
  for (size_t i = 0; i < entry.size(); ++i) {
    std::optional<unsigned> high = hexDigit(text[2 * i]);
    std::optional<unsigned> low = hexDigit(text[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    entry[i] = static_cast<uint8_t>((*high << 4) | *low);
  }
  return entry;
}

}  // namespace dravik
