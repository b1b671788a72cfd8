// The CPU's diagnostic buffer as the station watch reads it: the newest
// entries of SZL-ID 0x01A0 (index: how many), each a 20-byte record, the
// newest first; which events tell of a change to the program or the
// station, their texts, and the entry's time stamp.
#ifndef DRAVIK_PLC_DIAGNOSTIC_EVENTS_H_
#define DRAVIK_PLC_DIAGNOSTIC_EVENTS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plc/szl_records.h"

namespace dravik {

// How many entries the watch asks for: their answer fits one PDU of 240
// bytes.
inline constexpr int kDiagnosticEntriesRead = 10;

// One entry as the CPU sent it: event ID (a word, big-endian), priority
// class, OB number, DatID (a word), info 1 (a word), info 2 (a double word)
// and an 8-byte BCD time stamp.
using DiagnosticEntry = std::array<uint8_t, 20>;

// The entries of a 0x01A0 (or 0x00A0) answer in the answer's order, the
// newest first. Refused besides the answer's shape (readSzlAnswer): a record
// length other than 20. An empty diagnostic buffer answers no record: a
// header of LENTHDR 20 and N_DR 0 with nothing after it is no refusal but an
// empty list (readSzlAnswer itself refuses a count of 0).
SzlResult<std::vector<DiagnosticEntry>> decodeDiagnosticEntries(
    std::span<const uint8_t> answer);

uint16_t diagnosticEventId(const DiagnosticEntry& entry);

// The entry's time stamp (bytes 12 to 19, S7's BCD DATE_AND_TIME), the
// CPU's local time without a zone and without the milliseconds:
// "1994-02-05 08:00:00" (two-digit years 90 to 99 are 1990 to 1999, 00 to
// 89 are 2000 to 2089). Nothing when any of its 16 nibbles is no BCD digit,
// or the month (1 to 12), the day (1 to the month's last, 29 February in a
// leap year), the hour (0 to 23), the minute or the second (0 to 59) is out
// of its range. The milliseconds and the weekday (the last nibble, 1 Sunday
// to 7 Saturday) are not shown and only have to be BCD digits: a weekday
// that does not match the date, or of 0, 8 or 9, is taken.
std::optional<std::string> diagnosticTime(const DiagnosticEntry& entry);

// The text of an event that tells of a change to the program or the
// station ("STOP by mode switch", "memory reset executed", ...), or
// nothing for any other event. The texts are short, stable and ASCII: a
// monitor shows them. The table and its sources: diagnostic_events.cpp.
std::optional<std::string_view> programEventText(uint16_t eventId);

// The entry as a change item names it: its text (or "event 16#4302" for an
// event outside the table) and its time ("time not readable" when
// diagnosticTime gives none), one blank between: "STOP by mode switch
// 1994-02-05 08:00:00", "event 16#4302 time not readable".
std::string diagnosticEventItem(const DiagnosticEntry& entry);

// The entry's 20 bytes as 40 upper-case hexadecimal digits, and back:
// nothing for any other text, lower-case digits included, so that one entry
// has one text.
std::string diagnosticEntryHex(const DiagnosticEntry& entry);
std::optional<DiagnosticEntry> diagnosticEntryFromHex(std::string_view text);

}  // namespace dravik

#endif  // DRAVIK_PLC_DIAGNOSTIC_EVENTS_H_
