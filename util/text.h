// Text helpers shared by the whole run: trimming, the run's fixed time and
// date formats, which never depend on the system's regional settings, and
// the reading of decimal numbers.
#ifndef DRAVIK_UTIL_TEXT_H_
#define DRAVIK_UTIL_TEXT_H_

#include <cstdint>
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

}  // namespace dravik

#endif  // DRAVIK_UTIL_TEXT_H_
