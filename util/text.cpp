#include "util/text.h"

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

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace dravik
