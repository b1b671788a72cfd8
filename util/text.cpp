#include "util/text.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace dravik {

std::string trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

namespace {

// Two decimal digits of `value`, which the callers keep within 0..99.
void appendTwoDigits(std::string& out, int value) {
  if (value < 0) value = -value;
  value %= 100;
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string formatTime(int hour, int minute, int second) {
  std::string out;
  appendTwoDigits(out, hour);
  out.push_back(':');
  appendTwoDigits(out, minute);
  out.push_back(':');
  appendTwoDigits(out, second);
  return out;
}

std::string formatDate(int day, int month, int year) {
  std::string out;
  appendTwoDigits(out, day);
  out.push_back('.');
  appendTwoDigits(out, month);
  out.push_back('.');
  appendTwoDigits(out, year % 100);
  return out;
}

std::string_view fromCharacter(std::string_view text, size_t from,
                               size_t count) {
  if (from == 0 || from > text.size()) return std::string_view();
  return text.substr(from - 1, count);
}

std::string_view upTo(std::string_view text, std::string_view separator) {
  size_t at = text.find(separator);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

bool parseDecimal(std::string_view text, int32_t& value) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (at == text.size()) return false;
  int64_t number = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
    if (number > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) number = -number;
  if (number > std::numeric_limits<int32_t>::max() ||
      number < std::numeric_limits<int32_t>::min()) {
    return false;
  }
  value = static_cast<int32_t>(number);
  return true;
}

int upperHexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// The first second of 1970-01-01 and the last of 9999-12-31.
constexpr int64_t kFirstUtcSecond = 0;
constexpr int64_t kLastUtcSecond = 253402300799;

// The digits text[from .. from + count) as a number, or -1 when one is not
// a digit.
int digitsAt(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string formatUtcTime(int64_t seconds) {
  if (seconds < kFirstUtcSecond) seconds = kFirstUtcSecond;
  if (seconds > kLastUtcSecond) seconds = kLastUtcSecond;
  const int64_t dayNumber = seconds / 86400;
  const int64_t second = seconds % 86400;
  const year_month_day date{sys_days{days{dayNumber}}};
  // Room for every value the format could take, though the clamp keeps
  // to 20 characters: GCC checks the format alone.
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<int>(second / 3600),
      static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return text;
}

std::optional<int64_t> parseUtcTime(std::string_view text) {
  // "YYYY-MM-DDThh:mm:ssZ"
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' ||
      text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  const int year = digitsAt(text, 0, 4);
  const int month = digitsAt(text, 5, 2);
  const int day = digitsAt(text, 8, 2);
  const int hour = digitsAt(text, 11, 2);
  const int minute = digitsAt(text, 14, 2);
  const int second = digitsAt(text, 17, 2);
  if (year < 1970 || month < 0 || day < 0 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  const int64_t dayNumber = sys_days{date}.time_since_epoch().count();
  return dayNumber * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace dravik
