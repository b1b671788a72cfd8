#include "watch/change_record.h"

#include <algorithm>
#include <cstdio>

#include "util/lines.h"
#include "util/text.h"

namespace dravik {
namespace {

constexpr std::string_view kHeaderStart = "dravik change record ";
constexpr std::string_view kUnread = "unread";
constexpr std::string_view kHeld = "held ";
constexpr std::string_view kLost = "lost since=";
constexpr std::string_view kSince = "since=";
constexpr std::string_view kRemoved = "removed";
constexpr std::string_view kBack = "back ";
constexpr std::string_view kEnd = "end ";
// A ";" inside a text, in the record only.
constexpr std::string_view kSemicolon = "\\x3B";

bool isNamePartCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool isSelected(const RecordOwner& owner, int number) {
  if (!owner.selection) return true;
  const std::vector<SelectedRange>& ranges = *owner.selection;
  // The first range that ends at or after `number`.
  auto range = std::lower_bound(
      ranges.begin(), ranges.end(), number,
      [](const SelectedRange& r, int n) { return r.last < n; });
  return range != ranges.end() && range->first <= number;
}

bool isTextField(size_t index) {
  return kFingerprintFields[index].kind == FieldKind::Date ||
         kFingerprintFields[index].kind == FieldKind::Text;
}

std::string recordValue(const BlockFingerprint& fingerprint, size_t index) {
  std::string text = fieldText(fingerprint, index);
  if (!isTextField(index) || text.find(';') == std::string::npos) return text;
  std::string value;
  value.reserve(text.size() + 3 * kSemicolon.size());
  for (char c : text) {
    if (c == ';') {
      value += kSemicolon;
    } else {
      value += c;
    }
  }
  return value;
}

// The text a record value stands for: "\x3B" back to ";", every other
// character as it is.
std::string recordValueText(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.substr(i, kSemicolon.size()) == kSemicolon) {
      text += ';';
      i += kSemicolon.size() - 1;
    } else {
      text += value[i];
    }
  }
  return text;
}

// Sets `fingerprint` from a block line's fields; false when they are not
// exactly what formatRecord writes. No second look is needed for that: a
// value ends at the first ";"; setFieldFromText takes numbers and checksums
// in fieldText's one form alone (a "\x3B" fails on its "\"), and texts in
// escapeText's form, which keeps a ";" as it is, so that "\x3B" is the
// record's one way to write it.
bool parseFields(std::string_view fields, BlockFingerprint& fingerprint) {
  size_t at = 0;  // where the next field's name starts
  for (size_t index = 0; index < kFingerprintFields.size(); ++index) {
    // "<name>=<value>", the value up to the next ";" or the line's end.
    std::string_view name = kFingerprintFields[index].name;
    if (fields.compare(at, name.size(), name) != 0 ||
        fields.size() - at <= name.size() || fields[at + name.size()] != '=') {
      return false;
    }
    at += name.size() + 1;
    size_t end = fields.find(';', at);
    bool last = index + 1 == kFingerprintFields.size();
    if (last != (end == std::string_view::npos)) return false;
    std::string_view value = fields.substr(at, end - at);
    // Only a text's value may hold the record's "\x3B"; the others are read
    // as they stand.
    bool set =
        isTextField(index) && value.find(kSemicolon) != value.npos
            ? setFieldFromText(fingerprint, index, recordValueText(value))
            : setFieldFromText(fingerprint, index, value);
    if (!set) return false;
    at = end + 1;
  }
  return true;
}

// A fingerprint as a record line writes it after the block's name.
std::string fieldsText(const BlockFingerprint& fingerprint) {
  std::string line;
  for (size_t index = 0; index < kFingerprintFields.size(); ++index) {
    if (index > 0) line += ';';
    line += kFingerprintFields[index].name;
    line += '=';
    line += recordValue(fingerprint, index);
  }
  return line;
}

// "<fields>" or "removed": a fingerprint, or a block that is gone.
std::optional<std::optional<BlockFingerprint>> parseState(
    std::string_view text) {
  if (text == kRemoved) return std::optional<BlockFingerprint>();
  BlockFingerprint fingerprint;
  if (!parseFields(text, fingerprint)) return std::nullopt;
  return std::optional<BlockFingerprint>(std::move(fingerprint));
}

}  // namespace

std::string sanitizeNamePart(std::string_view text) {
  std::string part(text);
  for (char& c : part) {
    if (!isNamePartCharacter(c)) c = '_';
  }
  return part;
}

std::string escapeNamePart(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string part;
  for (char c : text) {
    if (isNamePartCharacter(c)) {
      part += c;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    part += "\\x";
    part += kHex[byte >> 4];
    part += kHex[byte & 0x0F];
  }
  return part;
}

std::string canonicalSelection(const std::vector<SelectedRange>& ranges) {
  std::string text;
  for (const SelectedRange& range : ranges) {
    if (!text.empty()) text += ',';
    text += std::to_string(range.first);
    if (range.last != range.first) {
      text += '-';
      text += std::to_string(range.last);
    }
  }
  return text;
}

std::uint32_t fnv1a32(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string recordName(std::string_view prefix, const RecordOwner& owner) {
  std::string name(prefix);
  std::string profile = sanitizeNamePart(owner.profileArgument);
  name += profile;
  if (profile != owner.profileArgument) {
    std::string hashed = owner.foldCase ? asciiLower(owner.profileArgument)
                                        : owner.profileArgument;
    char hash[10];
    std::snprintf(hash, sizeof hash, "+%08x",
                  static_cast<unsigned>(fnv1a32(hashed)));
    name += hash;
  }
  name += '.';
  name += sanitizeNamePart(owner.blockType);
  if (owner.selection) {
    std::string selection = canonicalSelection(*owner.selection);
    if (selection.size() > kMaxSelectionNameLength) {
      char hash[9];
      std::snprintf(hash, sizeof hash, "%08x",
                    static_cast<unsigned>(fnv1a32(selection)));
      selection = hash;
    }
    name += '.';
    name += selection;
  }
  name += ".watch";
  return name;
}

std::string recordHeader(const RecordOwner& owner, int version) {
  std::string header(kHeaderStart);
  header += std::to_string(version);
  header += ' ';
  header += escapeNamePart(owner.profileArgument);
  header += ' ';
  header += sanitizeNamePart(owner.blockType);
  header += ' ';
  header += owner.selection ? canonicalSelection(*owner.selection) : "all";
  return header;
}

std::string formatRecord(const RecordOwner& owner,
                         const RecordEntries& entries) {
  return formatChangeRecord(owner, ChangeRecord{entries, {}, std::nullopt});
}

std::string formatChangeRecord(const RecordOwner& owner,
                               const ChangeRecord& record) {
  const bool holds = !record.held.empty() || record.lost.has_value();
  std::string text;
  appendLine(text, recordHeader(owner, holds ? 2 : 1));
  for (const auto& [number, fingerprint] : record.baseline) {
    std::string line = owner.blockType + std::to_string(number) + " ";
    if (!fingerprint) {
      line += kUnread;
    } else {
      line += fieldsText(*fingerprint);
    }
    appendLine(text, line);
  }
  size_t lines = record.baseline.size();
  if (record.lost) {
    appendLine(text, std::string(kLost) + formatUtcTime(record.lost->since) +
                         " " + escapeText(record.lost->reason));
    ++lines;
  }
  for (const auto& [number, item] : record.held) {
    std::string line = std::string(kHeld) + owner.blockType +
                       std::to_string(number) + " " + std::string(kSince) +
                       formatUtcTime(item.since) + " ";
    const std::optional<BlockFingerprint>& shown =
        item.back ? item.via : item.now;
    if (item.back) line += kBack;
    line += shown ? fieldsText(*shown) : std::string(kRemoved);
    appendLine(text, line);
    ++lines;
  }
  appendLine(text, std::string(kEnd) + std::to_string(lines));
  return text;
}

std::optional<long> canonicalRecordNumber(std::string_view text, long highest) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > highest) return std::nullopt;
  return value;
}

std::optional<int64_t> takeRecordTime(std::string_view& line) {
  constexpr size_t kTimeLength = 20;
  if (line.size() <= kTimeLength || line[kTimeLength] != ' ') {
    return std::nullopt;
  }
  std::optional<int64_t> time = parseUtcTime(line.substr(0, kTimeLength));
  line.remove_prefix(kTimeLength + 1);
  return time;
}

std::optional<std::vector<std::string_view>> recordLines(std::string_view text,
                                                         std::string& reason) {
  if (text.size() > kMaxRecordBytes) {
    reason = "larger than " + std::to_string(kMaxRecordBytes) + " bytes";
    return std::nullopt;
  }
  // Counted before the text is split, so a record of many short lines costs
  // no more than its bytes.
  if (countLines(text) > kMaxRecordLines) {
    reason = "more than " + std::to_string(kMaxRecordLines) + " lines";
    return std::nullopt;
  }
  std::vector<std::string_view> lines = splitLineViews(text);
  if (lines.empty()) {
    reason = "empty";
    return std::nullopt;
  }
  return lines;
}

std::optional<ChangeRecord> parseChangeRecord(std::string_view text,
                                              const RecordOwner& owner,
                                              std::string* reason) {
  auto refuse = [reason](std::string why) -> std::optional<ChangeRecord> {
    if (reason != nullptr) *reason = std::move(why);
    return std::nullopt;
  };
  std::string why;
  std::optional<std::vector<std::string_view>> split = recordLines(text, why);
  if (!split) return refuse(why);
  const std::vector<std::string_view>& lines = *split;
  auto isHeader = [&](int version) {
    const std::string header = recordHeader(owner, version);
    return owner.foldCase ? asciiLower(lines.front()) == asciiLower(header)
                          : lines.front() == header;
  };
  const int version = isHeader(1) ? 1 : isHeader(2) ? 2 : 0;
  if (version == 0) return refuse("not a record of these arguments");
  if (lines.size() < 2) return refuse("no end line");
  auto malformed = [&](size_t i) {
    return refuse("line " + std::to_string(i + 1) + " malformed");
  };
  // "DB10 " at the start of `line`: the block's number, and `line` moved on
  // past the blank; nothing for a number outside 0..65535.
  auto blockNumberOf = [&owner](std::string_view& line) -> std::optional<int> {
    if (!line.starts_with(owner.blockType)) return std::nullopt;
    line.remove_prefix(owner.blockType.size());
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::optional<long> number =
        canonicalRecordNumber(line.substr(0, blank), 65535);
    if (!number) return std::nullopt;
    line.remove_prefix(blank + 1);
    return static_cast<int>(*number);
  };
  ChangeRecord record;
  int previous = -1;
  size_t i = 1;
  for (; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (version == 2 && (line.starts_with(kHeld) || line.starts_with(kLost))) {
      break;
    }
    std::optional<int> blockNumber = blockNumberOf(line);
    if (!blockNumber || *blockNumber <= previous ||
        !isSelected(owner, *blockNumber)) {
      return malformed(i);
    }
    previous = *blockNumber;
    // Numbers ascend: each entry goes at the end.
    if (line == kUnread) {
      record.baseline.emplace_hint(record.baseline.end(), *blockNumber,
                                   std::nullopt);
      continue;
    }
    // The fingerprint is read in its place.
    auto entry = record.baseline.emplace_hint(record.baseline.end(),
                                              *blockNumber, BlockFingerprint());
    if (!parseFields(line, *entry->second)) return malformed(i);
  }
  if (i + 1 < lines.size() && lines[i].starts_with(kLost)) {
    std::string_view line = std::string_view(lines[i]).substr(kLost.size());
    std::optional<int64_t> since = takeRecordTime(line);
    std::optional<std::string> why = unescapeText(line);
    if (!since || !why) return malformed(i);
    record.lost = LostBaseline{*since, std::move(*why)};
    ++i;
  }
  previous = -1;
  for (; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.starts_with(kHeld)) return malformed(i);
    line.remove_prefix(kHeld.size());
    std::optional<int> blockNumber = blockNumberOf(line);
    if (!blockNumber || *blockNumber <= previous ||
        !isSelected(owner, *blockNumber) || !line.starts_with(kSince)) {
      return malformed(i);
    }
    previous = *blockNumber;
    line.remove_prefix(kSince.size());
    std::optional<int64_t> since = takeRecordTime(line);
    if (!since) return malformed(i);
    HeldItem item;
    item.since = *since;
    item.back = line.starts_with(kBack);
    if (item.back) line.remove_prefix(kBack.size());
    std::optional<std::optional<BlockFingerprint>> state = parseState(line);
    if (!state) return malformed(i);
    auto base = record.baseline.find(*blockNumber);
    const bool hasBase = base != record.baseline.end();
    // A block recorded unread has no fingerprint to be held against.
    if (hasBase && !base->second) return malformed(i);
    std::optional<BlockFingerprint> baseline =
        hasBase ? base->second : std::nullopt;
    // The state held must differ from the baseline: from the block as it is
    // now, or, for a block that went back, from what it was in between.
    if (*state == baseline) return malformed(i);
    if (item.back) {
      item.now = baseline;
      item.via = std::move(*state);
    } else {
      item.now = std::move(*state);
    }
    record.held.emplace(*blockNumber, std::move(item));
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

std::optional<RecordEntries> parseRecord(std::string_view text,
                                         const RecordOwner& owner,
                                         std::string* reason) {
  std::optional<ChangeRecord> record = parseChangeRecord(text, owner, reason);
  if (!record) return std::nullopt;
  return std::move(record->baseline);
}

}  // namespace dravik
