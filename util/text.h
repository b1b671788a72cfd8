// Text helpers shared by the whole run: trimming, the run's fixed time and
// date formats, which never depend on the system's regional settings, and
// the reading of decimal numbers.
#ifndef DRAVIK_UTIL_TEXT_H_
#define DRAVIK_UTIL_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Removes every character whose code is 32 or less from both ends.
std::string trim(std::string_view text);

// "hh:mm:ss": 24-hour clock, two digits each.
std::string formatTime(int hour, int minute, int second);

// "DD.MM.YY": day, month, year of the century, two digits each.
std::string formatDate(int day, int month, int year);

// Characters from position `from` (counted from 1), at most `count`; empty
// when the text is shorter.
std::string_view fromCharacter(std::string_view text, size_t from,
                               size_t count);

// The text up to, not including, the first `separator`; the whole text when
// it does not occur.
std::string_view upTo(std::string_view text, std::string_view separator);

// Reads a decimal signed 32-bit integer: leading blanks and one sign
// accepted, nothing after the digits. False for anything else, and `value`
// is then left as it was.
bool parseDecimal(std::string_view text, int32_t& value);

// `text` with A to Z in lower case, every other byte as it is: for names
// and words compared without regard to letter case.
std::string asciiLower(std::string_view text);

// The value of an upper-case hexadecimal digit ("0" to "9", "A" to "F"),
// or -1 for any other character.
int upperHexDigitValue(char c);

// A moment in seconds since 1970-01-01 00:00:00 UTC as
// "YYYY-MM-DDThh:mm:ssZ" (ISO 8601, UTC), for years 1970 to 9999; earlier
// moments are written as 1970-01-01T00:00:00Z, later ones as the last
// second of 9999.
std::string formatUtcTime(int64_t seconds);

// The moment formatUtcTime wrote `text` for, or nothing when `text` is not
// exactly such a form (every digit there, a real date, hours to 23, minutes
// and seconds to 59).
std::optional<int64_t> parseUtcTime(std::string_view text);

}  // namespace dravik

#endif  // DRAVIK_UTIL_TEXT_H_
