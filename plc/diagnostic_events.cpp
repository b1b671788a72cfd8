#include "plc/diagnostic_events.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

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
  // An empty diagnostic buffer: a header of N_DR 0 and nothing after it.
  // readSzlAnswer refuses a count of 0, so that answer is read here.
  if (answer.size() >= kHeaderBytes && hostWord(answer, 2) == 0 &&
      hostWord(answer, 0) == kEntryBytes) {
    if (answer.size() > kHeaderBytes) {
      const size_t extra = answer.size() - kHeaderBytes;
      return Result::failure("answer holds " + std::to_string(extra) +
                             (extra == 1 ? " byte" : " bytes") +
                             " after its 0 records of 20 bytes");
    }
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
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month,
                day, hour, minute, second);
  return std::string(text);
}

namespace {

struct ProgramEvent {
  uint16_t id;
  std::string_view text;
};

// The events that tell of a change to the program or the station: a STOP
// or HOLD someone or something asked for, a memory reset, a firmware
// update, a change of the configuration in RUN (CiR) and the F-program's
// (the safety program's) events, its errors included: each of them shuts
// the safety program down. Other faults, and the mode transitions that
// follow an event here (0x4301 STOP to STARTUP, 0x4302 STARTUP to RUN),
// are left out. Sorted by ID.
//
// The IDs are those of Wireshark's S7 dissector (packet-s7comm.c,
// cpu_diag_eventid_fix_names), whose texts follow the reference manual's list
// of diagnostic buffer event IDs (System Software for S7-300/400, System
// and Standard Functions); its text follows each ID here. The manual itself
// was not at hand. The texts here are our own short forms: a monitor shows
// them, and they do not change.
//
// Bit 8 of an ID tells whether the event enters its state (set) or leaves
// it (Wireshark decodes it so: 0x4304 is "Event entering state"). Where an
// event comes as such a pair and the sources disagree which half is which,
// both halves get one text that says either: Wireshark gives 0x74DF the
// start of the F-program's initialization and 0x75DF its end, and 0x73DB
// safety mode enabled, 0x72DB disabled, the other way round from how bit 8
// reads elsewhere (0x73D8 "Safety mode disabled", 0x75DE "Shutdown of the
// F program enabled"), and a table derived from the manual names each pair
// "start / end" and "enabled/disabled"; for 0x5445 and 0x5545 Wireshark has
// one text, the start of the reconfiguration in RUN.
constexpr ProgramEvent kProgramEvents[] = {
    // "Resume RUN mode after CiR"
    {0x350A, "RUN resumed after CiR"},
    // "STOP caused by stop switch being activated"
    {0x4303, "STOP by mode switch"},
    // "STOP caused by PG STOP operation or by SFB 20 STOP": one ID for both;
    // the short text names the first, as monitors show it
    {0x4304, "STOP by programming device"},
    // "HOLD: breakpoint reached"
    {0x4305, "HOLD at breakpoint"},
    // "HOLD: breakpoint exited"
    {0x4306, "HOLD breakpoint exited"},
    // "Memory reset started by PG operation"
    {0x4307, "memory reset by programming device"},
    // "Memory reset started by switch setting"
    {0x4308, "memory reset by mode switch"},
    // "Memory reset started automatically (power on not backed up)"
    {0x4309, "memory reset after unbacked power on"},
    // "HOLD exited, transition to STOP"
    {0x430A, "HOLD exited to STOP"},
    // "Memory reset executed"
    {0x430E, "memory reset executed"},
    // "Start of CiR"
    {0x4318, "CiR started"},
    // "CiR completed"
    {0x4319, "CiR completed"},
    // "Firmware update was successful"
    {0x43B0, "firmware update successful"},
    // "STOP caused by STOP command"
    {0x457F, "STOP by STOP command"},
    // "Reset to factory setting"
    {0x53FF, "reset to factory settings"},
    // "Start of System reconfiguration in RUN mode": Wireshark's text for
    // both halves of the pair
    {0x5445, "reconfiguration in RUN started or ended"},
    {0x5545, "reconfiguration in RUN started or ended"},
    // "Firmware update: End of firmware download over the network"
    {0x6253, "firmware download over network ended"},
    // "Firmware update: Start of firmware download over the network"
    {0x6353, "firmware download over network started"},
    // "Safety program: safety mode disabled" (0x72DB) and "... enabled"
    // (0x73DB); a table from the manual: "enabled/disabled" for both
    {0x72DB, "F-program safety mode enabled or disabled"},
    // "Safety mode disabled"
    {0x73D8, "F-program safety mode disabled"},
    {0x73DB, "F-program safety mode enabled or disabled"},
    // "Safety program: Shutdown of a fail-save runtime group disabled"
    {0x74DD, "F runtime group shutdown ended"},
    // "Safety program: Shutdown of the F program disabled"
    {0x74DE, "F-program shutdown ended"},
    // "Start of F program initialization" (0x74DF), "End of F program
    // initialization" (0x75DF)
    {0x74DF, "F-program initialization started or ended"},
    // "Safety program: Internal CPU error"
    {0x75D1, "F-program internal CPU error"},
    // "Safety program error: Cycle time time-out"
    {0x75D2, "F-program cycle time exceeded"},
    // "Data corrupted in safety program prior to the output to F I/O"
    {0x75D6, "F-program data corrupted before F-I/O output"},
    // "Data corrupted in safety program prior to the output to partner
    // F-CPU"
    {0x75D7, "F-program data corrupted before partner F-CPU output"},
    // "Safety program: Error in safety data format"
    {0x75DA, "F-program safety data format error"},
    // "Safety program: Shutdown of a fail-save runtime group enabled"
    {0x75DD, "F runtime group shutdown"},
    // "Safety program: Shutdown of the F program enabled"
    {0x75DE, "F-program shutdown"},
    {0x75DF, "F-program initialization started or ended"},
    // "Safety program: Error in FB "F_PLK" or "F_PLK_O" or "F_CYC_CO" or
    // "F_TEST" or "F_TESTC""
    {0x75E1, "F-program error in F system block"},
    // "Safety program: Area length error"
    {0x75E2, "F-program area length error"},
    // "Inconsistent safety program"
    {0x79E6, "F-program inconsistent"},
    // "Simulation block (F system block) loaded"
    {0x79E7, "F simulation block loaded"},
};

constexpr bool sortedOnce() {
  for (size_t i = 1; i < std::size(kProgramEvents); ++i) {
    if (kProgramEvents[i - 1].id >= kProgramEvents[i].id) return false;
  }
  return true;
}
static_assert(sortedOnce(), "kProgramEvents: sorted by ID, each ID once");

}  // namespace

std::optional<std::string_view> programEventText(uint16_t eventId) {
  const auto* end = std::end(kProgramEvents);
  const auto* found = std::lower_bound(
      std::begin(kProgramEvents), end, eventId,
      [](const ProgramEvent& event, uint16_t id) { return event.id < id; });
  if (found == end || found->id != eventId) return std::nullopt;
  return found->text;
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
