// The station's change record: the text file in which a station sensor
// keeps what its previous runs saw of the CPU (its identity, versions,
// checksums, protection and the newest entry of its diagnostic buffer), the
// changes it holds, and the file's name. Texts in, texts out; reading and
// replacing the file is the caller's.
#ifndef DRAVIK_WATCH_STATION_RECORD_H_
#define DRAVIK_WATCH_STATION_RECORD_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plc/diagnostic_events.h"
#include "watch/change_record.h"

namespace dravik {

// One field of the station the record keeps: its key in the record and its
// label in change texts.
struct StationField {
  std::string_view key;
  std::string_view label;
};

// Every field, in the order of the record and of the report.
inline constexpr std::array<StationField, 14> kStationFields = {{
    {"order", "order number"},
    {"hardware", "hardware version"},
    {"firmware", "firmware"},
    {"boot-loader", "boot loader"},
    {"checksum-id", "checksum ID"},
    {"hardware-checksum", "hardware checksum"},
    {"program-checksum", "program checksum"},
    {"protection-parameter", "parameterised protection level"},
    {"as-name", "AS name"},
    {"module-name", "module name"},
    {"plant-id", "plant ID"},
    {"location", "location"},
    {"serial-number", "serial number"},
    {"memory-card", "memory card"},
}};

// The place of `key` in kStationFields, or nothing for a key outside it.
std::optional<size_t> stationFieldIndex(std::string_view key);

// The label of `key` ("program checksum"), or nothing for a key outside
// kStationFields.
std::optional<std::string_view> stationFieldLabel(std::string_view key);

// The block type of a station record's owner: its record is
// recordName(prefix, stationRecordOwner(...)), "<profile>.CPU.watch".
inline constexpr std::string_view kStationRecordType = "CPU";

// The owner of a profile's station record: the profile as given, type
// "CPU", no selection.
RecordOwner stationRecordOwner(std::string_view profileArgument, bool foldCase);

// A held field: what it became and since when. Only for a field with a
// baseline value: a field without one takes its first value silently (a
// first sight is no change), so nothing can be held against it.
struct HeldField {
  // The first run that saw the field as it is now, in seconds since
  // 1970-01-01 UTC.
  int64_t since = 0;
  // What the field is now; nothing when it is no longer served. When
  // `back`, the baseline's value.
  std::optional<std::string> now;
  // The field went back to its baseline during the hold: `via` is what it
  // was in between (nothing when it was not served).
  bool back = false;
  std::optional<std::string> via;

  bool operator==(const HeldField&) const = default;
};

// A program-relevant diagnostic entry (programEventText gives it a text),
// held as a change of the station since the run that found it.
struct HeldEvent {
  int64_t since = 0;
  DiagnosticEntry entry{};

  bool operator==(const HeldEvent&) const = default;
};

// The whole station record. Values are the bytes as the CPU served them
// (decoded, not escaped): the record escapes them, and so do change texts.
struct StationRecord {
  // The baseline: the value of each field served so far, by key. A field
  // without a value has never been served, or has been released as no
  // longer served.
  std::map<std::string, std::string> fields;
  // When the component identity (SZL-ID 0x001C) was last read, in seconds
  // since 1970-01-01 UTC; nothing when never.
  std::optional<int64_t> identityRead;
  // The newest diagnostic entry seen: nothing when the buffer was never
  // read, an empty entry when it was read empty.
  std::optional<std::optional<DiagnosticEntry>> newestEntry;
  // The held fields by key, and the held events, oldest first.
  std::map<std::string, HeldField> held;
  std::vector<HeldEvent> events;
  // A record that could not be read and was started anew.
  std::optional<LostBaseline> lost;

  bool operator==(const StationRecord&) const = default;
};

// `value` as the record writes it: every byte outside 0x20..0x7E, and "\",
// written "\xHH" (two upper-case hexadecimal digits), every other byte as it
// is, blanks included. Unlike escapeText it keeps trailing zero bytes (a
// record gives back every value exactly) and leaves `" < > & |` readable;
// unlike escapeNamePart it keeps blanks.
std::string escapeStationValue(std::string_view value);

// The bytes a record value stands for, or nothing when `text` is not
// exactly what escapeStationValue writes for some bytes (a raw byte it would
// have escaped, an escape of a byte it keeps, lower-case hexadecimal, a
// malformed escape).
std::optional<std::string> unescapeStationValue(std::string_view text);

// The record's first line, without its line end: "dravik station record 1
// <profile> CPU", the profile escaped as recordHeader escapes it
// (escapeNamePart), the type sanitized.
std::string stationRecordHeader(const RecordOwner& owner);

// The whole record, each line ending with CR LF:
//
//   dravik station record 1 <profile> CPU
//   <key>=<value>                  each field with a value, in kStationFields'
//                                  order
//   identity-read=<time>           when identityRead is set
//   diagnostic=<40 hex digits>     the newest entry seen; "diagnostic=" for a
//                                  buffer read empty; no line when never read
//   lost since=<time> <reason>     a held lost baseline
//   held <key> since=<time> value=<v>       the field is now <v>
//   held <key> since=<time> removed         it is no longer served
//   held <key> since=<time> back value=<v>  it went back by way of <v>
//   held <key> since=<time> back removed    it went back by way of not being
//                                           served
//   held event since=<time> <40 hex digits> a held event
//   end <n>                        n: the lines between the header and this
//
// Held fields in kStationFields' order, held events in the record's order
// (oldest first). Values and the reason are escapeStationValue's, times
// formatUtcTime's, entries diagnosticEntryHex's. A key outside
// kStationFields is not written (it has no place in the order).
// parseStationRecord(formatStationRecord(owner, x), owner) == x for every
// record parseStationRecord or watchStation gives.
std::string formatStationRecord(const RecordOwner& owner,
                                const StationRecord& record);

// The record a text holds, or nothing when it cannot be read: a first line
// other than stationRecordHeader(owner) (its profile compared without regard
// to ASCII letter case under foldCase); a line in none of the forms above,
// or not exactly in the form formatStationRecord writes (a value or reason
// unescapeStationValue refuses, a time parseUtcTime refuses, an entry
// diagnosticEntryFromHex refuses); a key outside kStationFields; lines out
// of the order above (fields and held fields each in kStationFields' order),
// a field, held field, identity-read, diagnostic or lost line twice; a held
// field without a baseline line (a field without a baseline is never held:
// its first value is taken silently), or one whose value equals its
// baseline's (such an item holds nothing: "value=" must differ, and so must
// the "back value=" it went by); a missing or wrong end line, or any line
// after it; more than kMaxRecordBytes bytes or kMaxRecordLines lines. Lines
// may end with CR LF or LF. Held events may repeat (an entry is taken as
// found) and are not held to the event table (a later build's table does
// not make an older record unreadable). Defined for any input.
// When `reason` is given, a refusal sets it to what was wrong, in a few
// words: "not a record of these arguments", "line 3 malformed", "line 4
// unknown field", "line 5 out of order", "line 6 held without a baseline",
// "line 7 holds its baseline", "no end line", "end line 9 wrong", "empty",
// "larger than ... bytes", "more than ... lines".
std::optional<StationRecord> parseStationRecord(std::string_view text,
                                                const RecordOwner& owner,
                                                std::string* reason = nullptr);

}  // namespace dravik

#endif  // DRAVIK_WATCH_STATION_RECORD_H_
