#include "watch/fingerprint.h"

namespace dravik {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool mustEscape(unsigned char byte) {
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (byte) {
    case '"':
    case '\\':
    case '<':
    case '>':
    case '&':
    case '|':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (mustEscape(byte)) {
      text += "\\x";
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0x0F];
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> unescapeText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\\') {
      if (mustEscape(byte)) return std::nullopt;
      bytes += text[i];
      continue;
    }
    if (text.size() - i < 4 || text[i + 1] != 'x') return std::nullopt;
    int high = hexValue(text[i + 2]);
    int low = hexValue(text[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    auto escaped = static_cast<unsigned char>(high * 16 + low);
    if (!mustEscape(escaped)) return std::nullopt;
    bytes += static_cast<char>(escaped);
    i += 3;
  }
  // escapeText drops trailing zero bytes, so it never writes one.
  if (!bytes.empty() && bytes.back() == '\0') return std::nullopt;
  return bytes;
}

std::string fieldText(const BlockFingerprint& fingerprint, size_t index) {
  if (const std::string* text = textField(fingerprint, index)) return *text;
  std::uint32_t value = numberField(fingerprint, index);
  if (kFingerprintFields[index].kind != FieldKind::Checksum) {
    return std::to_string(value);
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
  std::string text = fieldText(fingerprint, index);
  if (kFingerprintFields[index].kind == FieldKind::Text) {
    return "\"" + text + "\"";
  }
  return text;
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
        int digit = hexValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
      }
      setNumberField(fingerprint, index, value);
      return true;
    }
    case FieldKind::Date:
    case FieldKind::Text: {
      std::optional<std::string> bytes = unescapeText(text);
      if (!bytes || bytes->size() > field.highest) return false;
      *textField(fingerprint, index) = std::string(text);
      return true;
    }
  }
  return false;
}

}  // namespace dravik
