#include "util/text.h"

#include <cstdio>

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

}  // namespace dravik
