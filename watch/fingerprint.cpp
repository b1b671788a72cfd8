#include "watch/fingerprint.h"

#include <charconv>

#include "util/text.h"

namespace dravik {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// For each byte, whether escapeText writes it "\xHH".
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (size_t byte = 0; byte < escaped.size(); ++byte) {
    escaped[byte] = byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\' ||
                    byte == '<' || byte == '>' || byte == '&' || byte == '|';
  }
  return escaped;
}();

bool mustEscape(unsigned char byte) { return kEscaped[byte]; }

std::string* textField(BlockFingerprint& f, size_t index) {
  switch (index) {
    case 8:
      return &f.codeDate;
    case 9:
      return &f.interfaceDate;
    case 10:
      return &f.author;
    case 11:
      return &f.family;
    case 12:
      return &f.name;
    default:
      return nullptr;
  }
}

const std::string* textField(const BlockFingerprint& f, size_t index) {
  return textField(const_cast<BlockFingerprint&>(f), index);
}

std::uint32_t numberField(const BlockFingerprint& f, size_t index) {
  switch (index) {
    case 0:
      return f.loadSize;
    case 1:
      return static_cast<std::uint32_t>(f.mc7Size);
    case 2:
      return static_cast<std::uint32_t>(f.localData);
    case 3:
      return static_cast<std::uint32_t>(f.sbbLength);
    case 4:
      return static_cast<std::uint32_t>(f.checksum);
    case 5:
      return static_cast<std::uint32_t>(f.version);
    case 6:
      return static_cast<std::uint32_t>(f.language);
    default:
      return static_cast<std::uint32_t>(f.flags);
  }
}

void setNumberField(BlockFingerprint& f, size_t index, std::uint32_t value) {
  int small = static_cast<int>(value & 0xFFFFu);
  switch (index) {
    case 0:
      f.loadSize = value;
      break;
    case 1:
      f.mc7Size = small;
      break;
    case 2:
      f.localData = small;
      break;
    case 3:
      f.sbbLength = small;
      break;
    case 4:
      f.checksum = small;
      break;
    case 5:
      f.version = small;
      break;
    case 6:
      f.language = small;
      break;
    default:
      f.flags = small;
      break;
  }
}

// Calls `take` with each byte an escaped text stands for, in order; false,
// part way through, when `text` is not exactly what escapeText gives for
// some bytes (see unescapeText).
template <typename Take>
bool forEachUnescaped(std::string_view text, Take take) {
  bool zeroLast = false;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\\') {
      if (mustEscape(byte)) return false;
      take(text[i]);
      zeroLast = false;
      continue;
    }
    if (text.size() - i < 4 || text[i + 1] != 'x') return false;
    int high = upperHexDigitValue(text[i + 2]);
    int low = upperHexDigitValue(text[i + 3]);
    if (high < 0 || low < 0) return false;
    auto escaped = static_cast<unsigned char>(high * 16 + low);
    if (!mustEscape(escaped)) return false;
    take(static_cast<char>(escaped));
    zeroLast = escaped == 0;
    i += 3;
  }
  // escapeText drops trailing zero bytes, so it never writes one.
  return !zeroLast;
}

// A decimal number without sign, blank or leading zero, at most `highest`.
std::optional<std::uint32_t> decimal(std::string_view text,
                                     std::uint32_t highest) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > highest) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string escapeText(std::string_view bytes) {
  size_t end = bytes.find_last_not_of('\0');
  bytes = bytes.substr(0, end == std::string_view::npos ? 0 : end + 1);
  size_t escapes = 0;
  for (char c : bytes) {
    if (mustEscape(static_cast<unsigned char>(c))) ++escapes;
  }
  if (escapes == 0) return std::string(bytes);
  // Each escaped byte takes four characters.
  std::string text(bytes.size() + 3 * escapes, '\0');
  char* out = text.data();
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (mustEscape(byte)) {
      *out++ = '\\';
      *out++ = 'x';
      *out++ = kHexDigits[byte >> 4];
      *out++ = kHexDigits[byte & 0x0F];
    } else {
      *out++ = c;
    }
  }
  return text;
}

std::optional<std::string> unescapeText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  if (!forEachUnescaped(text, [&bytes](char byte) { bytes += byte; })) {
    return std::nullopt;
  }
  return bytes;
}

std::string fieldText(const BlockFingerprint& fingerprint, size_t index) {
  if (const std::string* text = textField(fingerprint, index)) return *text;
  std::uint32_t value = numberField(fingerprint, index);
  if (kFingerprintFields[index].kind != FieldKind::Checksum) {
    char digits[10];  // 4294967295
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
  }
  std::string hex(4, '0');
  for (int digit = 3; digit >= 0; --digit) {
    hex[static_cast<size_t>(digit)] = kHexDigits[value & 0x0F];
    value >>= 4;
  }
  return hex;
}

std::string fieldMessageText(const BlockFingerprint& fingerprint,
                             size_t index) {
  if (kFingerprintFields[index].kind != FieldKind::Text) {
    return fieldText(fingerprint, index);
  }
  const std::string& text = *textField(fingerprint, index);
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

bool setFieldFromText(BlockFingerprint& fingerprint, size_t index,
                      std::string_view text) {
  if (index >= kFingerprintFields.size()) return false;
  const FingerprintField& field = kFingerprintFields[index];
  switch (field.kind) {
    case FieldKind::Number: {
      std::optional<std::uint32_t> value = decimal(text, field.highest);
      if (!value) return false;
      setNumberField(fingerprint, index, *value);
      return true;
    }
    case FieldKind::Checksum: {
      if (text.size() != 4) return false;
      std::uint32_t value = 0;
      for (char c : text) {
        int digit = upperHexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
      }
      setNumberField(fingerprint, index, value);
      return true;
    }
    case FieldKind::Date:
    case FieldKind::Text: {
      size_t bytes = 0;
      if (!forEachUnescaped(text, [&bytes](char) { ++bytes; }) ||
          bytes > field.highest) {
        return false;
      }
      textField(fingerprint, index)->assign(text);
      return true;
    }
  }
  return false;
}

}  // namespace dravik
