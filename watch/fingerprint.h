// A block's fingerprint: the thirteen fields of its block-information record
// other than its type and number, in the form the change watch records,
// compares and reports them.
#ifndef DRAVIK_WATCH_FINGERPRINT_H_
#define DRAVIK_WATCH_FINGERPRINT_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Texts from the PLC are kept escaped: printable ASCII only, with every
// character a monitor's XML or a record line could stumble on written
// "\xHH". See escapeText.
struct BlockFingerprint {
  std::uint32_t loadSize = 0;  // 0..4294967295
  int mc7Size = 0;             // 0..65535
  int localData = 0;           // 0..65535
  int sbbLength = 0;           // 0..65535
  int checksum = 0;            // 0..65535
  int version = 0;             // 0..255
  int language = 0;            // 0..255
  int flags = 0;               // 0..255
  std::string codeDate;        // escaped, "YYYY/MM/DD" as Snap7 gives it
  std::string interfaceDate;   // escaped, "YYYY/MM/DD" as Snap7 gives it
  std::string author;          // escaped
  std::string family;          // escaped
  std::string name;            // escaped

  bool operator==(const BlockFingerprint&) const = default;
};

// The most bytes of the record's dates, each read up to its first zero
// byte, and the bytes the PLC sends for author, family and name.
inline constexpr std::uint32_t kCodeDateBytes = 11;
inline constexpr std::uint32_t kInterfaceDateBytes = 11;
inline constexpr std::uint32_t kBlockTextBytes = 8;

// `bytes` with its trailing zero bytes dropped, then every byte outside
// 0x20..0x7E and each of `" \ < > & |` written "\xHH" (two upper-case
// hexadecimal digits); every other byte stays as it is.
std::string escapeText(std::string_view bytes);

// The bytes an escaped text stands for, or nothing when `text` is not
// exactly what escapeText gives for some bytes (a raw byte escapeText would
// have escaped, an escape of a byte it keeps, a malformed escape, a trailing
// "\x00").
std::optional<std::string> unescapeText(std::string_view text);

// The thirteen fields, in the order the record and the messages use.
enum class FieldKind {
  Number,    // decimal
  Checksum,  // four upper-case hexadecimal digits
  Date,      // an escaped text, written bare
  Text,      // an escaped text, written in double quotes in messages
};

struct FingerprintField {
  std::string_view name;
  FieldKind kind;
  // The highest number for FieldKind::Number and Checksum; for Date and Text
  // the most bytes the escaped text may stand for (what the record holds).
  std::uint32_t highest;
};

inline constexpr std::array<FingerprintField, 13> kFingerprintFields = {{
    {"load size", FieldKind::Number, 4294967295u},
    {"MC7 size", FieldKind::Number, 65535},
    {"local data", FieldKind::Number, 65535},
    {"SBB length", FieldKind::Number, 65535},
    {"checksum", FieldKind::Checksum, 65535},
    {"version", FieldKind::Number, 255},
    {"language", FieldKind::Number, 255},
    {"flags", FieldKind::Number, 255},
    {"code date", FieldKind::Date, kCodeDateBytes},
    {"interface date", FieldKind::Date, kInterfaceDateBytes},
    {"author", FieldKind::Text, kBlockTextBytes},
    {"family", FieldKind::Text, kBlockTextBytes},
    {"name", FieldKind::Text, kBlockTextBytes},
}};

// Field `index` (0..12, the order of kFingerprintFields) as the record
// writes it: decimal, four hexadecimal digits or the escaped text.
std::string fieldText(const BlockFingerprint& fingerprint, size_t index);

// Field `index` as a change message shows it: as fieldText, texts in double
// quotes.
std::string fieldMessageText(const BlockFingerprint& fingerprint, size_t index);

// Sets field `index` from `text` in the form fieldText writes; false, and
// the field unchanged, when `text` is not exactly such a form (a number with
// a sign, a blank or a leading zero, one above the field's highest, a
// checksum not of four upper-case hexadecimal digits, a text unescapeText
// refuses or that stands for more bytes than the field holds).
bool setFieldFromText(BlockFingerprint& fingerprint, size_t index,
                      std::string_view text);

}  // namespace dravik

#endif  // DRAVIK_WATCH_FINGERPRINT_H_
