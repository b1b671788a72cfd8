#include "watch/station_record.h"

#include "util/lines.h"
#include "util/text.h"

namespace dravik {
namespace {

constexpr std::string_view kHeaderStart = "dravik station record 1 ";
constexpr std::string_view kIdentityRead = "identity-read=";
constexpr std::string_view kDiagnostic = "diagnostic=";
constexpr std::string_view kLost = "lost since=";
constexpr std::string_view kHeldEvent = "held event ";
constexpr std::string_view kHeld = "held ";
constexpr std::string_view kSince = "since=";
constexpr std::string_view kBack = "back ";
constexpr std::string_view kValue = "value=";
constexpr std::string_view kRemoved = "removed";
constexpr std::string_view kEnd = "end ";

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool mustEscape(unsigned char byte) {
  return byte < 0x20 || byte > 0x7E || byte == '\\';
}

// "value=<v>" or "removed": a value, or a field not served.
std::optional<std::optional<std::string>> parseState(std::string_view text) {
  if (text == kRemoved) return std::optional<std::string>();
  if (!text.starts_with(kValue)) return std::nullopt;
  std::optional<std::string> value =
      unescapeStationValue(text.substr(kValue.size()));
  if (!value) return std::nullopt;
  return value;
}

std::string stateText(const std::optional<std::string>& value) {
  return value ? std::string(kValue) + escapeStationValue(*value)
               : std::string(kRemoved);
}

// Where a line stands in the record; each kind of line comes after those
// before it in this order.
enum class Part { Field, IdentityRead, Diagnostic, Lost, HeldField, Event };

}  // namespace

std::optional<size_t> stationFieldIndex(std::string_view key) {
  for (size_t index = 0; index < kStationFields.size(); ++index) {
    if (kStationFields[index].key == key) return index;
  }
  return std::nullopt;
}

std::optional<std::string_view> stationFieldLabel(std::string_view key) {
  std::optional<size_t> index = stationFieldIndex(key);
  if (!index) return std::nullopt;
  return kStationFields[*index].label;
}

RecordOwner stationRecordOwner(std::string_view profileArgument,
                               bool foldCase) {
  return RecordOwner{std::string(profileArgument),
                     std::string(kStationRecordType), std::nullopt, foldCase};
}

std::string escapeStationValue(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (!mustEscape(byte)) {
      text += c;
      continue;
    }
    text += "\\x";
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  return text;
}

std::optional<std::string> unescapeStationValue(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\\') {
      if (mustEscape(byte)) return std::nullopt;
      value += text[i];
      continue;
    }
    if (text.size() - i < 4 || text[i + 1] != 'x') return std::nullopt;
    int high = upperHexDigitValue(text[i + 2]);
    int low = upperHexDigitValue(text[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    auto escaped = static_cast<unsigned char>(high * 16 + low);
    if (!mustEscape(escaped)) return std::nullopt;
    value += static_cast<char>(escaped);
    i += 3;
  }
  return value;
}

std::string stationRecordHeader(const RecordOwner& owner) {
  std::string header(kHeaderStart);
  header += escapeNamePart(owner.profileArgument);
  header += ' ';
  header += sanitizeNamePart(owner.blockType);
  return header;
}

std::string formatStationRecord(const RecordOwner& owner,
                                const StationRecord& record) {
  std::string text;
  size_t lines = 0;
  auto add = [&](const std::string& line) {
    appendLine(text, line);
    ++lines;
  };
  appendLine(text, stationRecordHeader(owner));
  for (const StationField& field : kStationFields) {
    auto value = record.fields.find(std::string(field.key));
    if (value == record.fields.end()) continue;
    add(std::string(field.key) + "=" + escapeStationValue(value->second));
  }
  if (record.identityRead) {
    add(std::string(kIdentityRead) + formatUtcTime(*record.identityRead));
  }
  if (record.newestEntry) {
    add(std::string(kDiagnostic) +
        (*record.newestEntry ? diagnosticEntryHex(**record.newestEntry)
                             : std::string()));
  }
  if (record.lost) {
    add(std::string(kLost) + formatUtcTime(record.lost->since) + " " +
        escapeStationValue(record.lost->reason));
  }
  for (const StationField& field : kStationFields) {
    auto held = record.held.find(std::string(field.key));
    if (held == record.held.end()) continue;
    const HeldField& item = held->second;
    std::string line = std::string(kHeld) + std::string(field.key) + " " +
                       std::string(kSince) + formatUtcTime(item.since) + " ";
    if (item.back) line += kBack;
    line += stateText(item.back ? item.via : item.now);
    add(line);
  }
  for (const HeldEvent& event : record.events) {
    add(std::string(kHeldEvent) + std::string(kSince) +
        formatUtcTime(event.since) + " " + diagnosticEntryHex(event.entry));
  }
  appendLine(text, std::string(kEnd) + std::to_string(lines));
  return text;
}

std::optional<StationRecord> parseStationRecord(std::string_view text,
                                                const RecordOwner& owner,
                                                std::string* reason) {
  auto refuse = [reason](std::string why) -> std::optional<StationRecord> {
    if (reason != nullptr) *reason = std::move(why);
    return std::nullopt;
  };
  std::string why;
  std::optional<std::vector<std::string_view>> split = recordLines(text, why);
  if (!split) return refuse(why);
  const std::vector<std::string_view>& lines = *split;
  const std::string header = stationRecordHeader(owner);
  if (owner.foldCase ? asciiLower(lines.front()) != asciiLower(header)
                     : lines.front() != header) {
    return refuse("not a record of these arguments");
  }
  if (lines.size() < 2) return refuse("no end line");
  auto lineRefused = [&](size_t i, std::string_view why) {
    return refuse("line " + std::to_string(i + 1) + " " + std::string(why));
  };

  StationRecord record;
  Part part = Part::Field;
  // The index of the last field line and of the last held field line read.
  std::optional<size_t> lastField;
  std::optional<size_t> lastHeld;
  // Moves on to `next`: false when a line of `next` cannot stand here, after
  // a later part, or a second line of a part that has one line.
  auto reach = [&part](Part next, bool single) {
    if (next < part || (single && next == part)) return false;
    part = next;
    return true;
  };
  size_t i = 1;
  for (; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.starts_with(kHeldEvent)) {
      if (!reach(Part::Event, false)) return lineRefused(i, "out of order");
      line.remove_prefix(kHeldEvent.size());
      if (!line.starts_with(kSince)) return lineRefused(i, "malformed");
      line.remove_prefix(kSince.size());
      std::optional<int64_t> since = takeRecordTime(line);
      std::optional<DiagnosticEntry> entry = diagnosticEntryFromHex(line);
      if (!since || !entry) return lineRefused(i, "malformed");
      record.events.push_back(HeldEvent{*since, *entry});
      continue;
    }
    if (line.starts_with(kHeld)) {
      line.remove_prefix(kHeld.size());
      size_t blank = line.find(' ');
      if (blank == std::string_view::npos) return lineRefused(i, "malformed");
      std::optional<size_t> index = stationFieldIndex(line.substr(0, blank));
      if (!index) return lineRefused(i, "unknown field");
      if (!reach(Part::HeldField, false) || (lastHeld && *index <= *lastHeld)) {
        return lineRefused(i, "out of order");
      }
      lastHeld = index;
      line.remove_prefix(blank + 1);
      if (!line.starts_with(kSince)) return lineRefused(i, "malformed");
      line.remove_prefix(kSince.size());
      std::optional<int64_t> since = takeRecordTime(line);
      if (!since) return lineRefused(i, "malformed");
      HeldField item;
      item.since = *since;
      item.back = line.starts_with(kBack);
      if (item.back) line.remove_prefix(kBack.size());
      std::optional<std::optional<std::string>> state = parseState(line);
      if (!state) return lineRefused(i, "malformed");
      const std::string key(kStationFields[*index].key);
      auto base = record.fields.find(key);
      if (base == record.fields.end()) {
        return lineRefused(i, "held without a baseline");
      }
      // The state held must differ from the baseline: the field as it is
      // now, or, for a field that went back, what it was in between.
      if (*state == base->second) return lineRefused(i, "holds its baseline");
      if (item.back) {
        item.now = base->second;
        item.via = std::move(*state);
      } else {
        item.now = std::move(*state);
      }
      record.held.emplace(key, std::move(item));
      continue;
    }
    if (line.starts_with(kLost)) {
      if (!reach(Part::Lost, true)) return lineRefused(i, "out of order");
      line.remove_prefix(kLost.size());
      std::optional<int64_t> since = takeRecordTime(line);
      std::optional<std::string> why = unescapeStationValue(line);
      if (!since || !why) return lineRefused(i, "malformed");
      record.lost = LostBaseline{*since, std::move(*why)};
      continue;
    }
    if (line.starts_with(kDiagnostic)) {
      if (!reach(Part::Diagnostic, true)) return lineRefused(i, "out of order");
      line.remove_prefix(kDiagnostic.size());
      if (line.empty()) {
        record.newestEntry.emplace(std::nullopt);
        continue;
      }
      std::optional<DiagnosticEntry> entry = diagnosticEntryFromHex(line);
      if (!entry) return lineRefused(i, "malformed");
      record.newestEntry.emplace(*entry);
      continue;
    }
    if (line.starts_with(kIdentityRead)) {
      if (!reach(Part::IdentityRead, true)) {
        return lineRefused(i, "out of order");
      }
      std::optional<int64_t> read =
          parseUtcTime(line.substr(kIdentityRead.size()));
      if (!read) return lineRefused(i, "malformed");
      record.identityRead = *read;
      continue;
    }
    // "<key>=<value>".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return lineRefused(i, "malformed");
    std::optional<size_t> index = stationFieldIndex(line.substr(0, equals));
    if (!index) return lineRefused(i, "unknown field");
    if (!reach(Part::Field, false) || (lastField && *index <= *lastField)) {
      return lineRefused(i, "out of order");
    }
    lastField = index;
    std::optional<std::string> value =
        unescapeStationValue(line.substr(equals + 1));
    if (!value) return lineRefused(i, "malformed");
    record.fields.emplace(std::string(kStationFields[*index].key),
                          std::move(*value));
  }
  std::string_view end = lines.back();
  if (!end.starts_with(kEnd)) return refuse("no end line");
  std::optional<long> count = canonicalRecordNumber(
      end.substr(kEnd.size()), static_cast<long>(kMaxRecordLines));
  if (!count || static_cast<size_t>(*count) != lines.size() - 2) {
    return refuse("end line " + std::to_string(lines.size()) + " wrong");
  }
  return record;
}

}  // namespace dravik
