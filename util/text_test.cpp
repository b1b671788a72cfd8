// The text helpers: trimming, the fixed time and date formats, the two
// ways of cutting a text and the reading of decimal numbers.
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {
namespace {

struct TrimCase {
  std::string text;
  std::string trimmed;
};

TEST(TrimTest, RemovesEveryCodeUpTo32FromBothEndsOnly) {
  const TrimCase cases[] = {
      {"", ""},
      {"   ", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"a b  c", "a b  c"},
      {"\t\r\nabc\r\n", "abc"},
      {std::string("\0\x01\x1F x \x20\0", 8), "x"},
      {"\x21x\x21", "\x21x\x21"},
      // Codes above 32 stay, the high single-byte ones included.
      {"\x7Fx\x7F", "\x7Fx\x7F"},
      {"\xA0x\xFF", "\xA0x\xFF"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << "text \"" << c.text << "\"";
  }
}

TEST(TimeAndDateFormatTest, TwoDigitsEachWithFixedSeparators) {
  EXPECT_EQ(formatTime(0, 0, 0), "00:00:00");
  EXPECT_EQ(formatTime(9, 5, 7), "09:05:07");
  EXPECT_EQ(formatTime(23, 59, 59), "23:59:59");
  EXPECT_EQ(formatTime(14, 7, 30), "14:07:30");

  EXPECT_EQ(formatDate(5, 3, 2024), "05.03.24");
  EXPECT_EQ(formatDate(30, 12, 1899), "30.12.99");
  EXPECT_EQ(formatDate(1, 1, 2000), "01.01.00");
  EXPECT_EQ(formatDate(31, 12, 2109), "31.12.09");
}

struct FromCharacterCase {
  std::string text;
  size_t from;
  size_t count;
  std::string taken;
};

TEST(FromCharacterTest, TakesWhatExistsCountingFromOne) {
  const FromCharacterCase cases[] = {
      {"abcdef", 1, 99, "abcdef"},
      {"abcdef", 3, 2, "cd"},
      {"abcdef", 6, 99, "f"},
      {"abcdef", 7, 99, ""},
      {"abcdef", 100, 1, ""},
      {"abcdef", 0, 99, ""},
      {"", 1, 99, ""},
      {"abcdef", 2, 0, ""},
  };
  for (const FromCharacterCase& c : cases) {
    EXPECT_EQ(fromCharacter(c.text, c.from, c.count), c.taken)
        << c.text << " from " << c.from << " at most " << c.count;
  }
}

TEST(UpToTest, CutsBeforeTheFirstSeparatorOrKeepsTheWholeText) {
  EXPECT_EQ(upTo("DB,NoChk x", " "), "DB,NoChk");
  EXPECT_EQ(upTo("DB,NoChk", " "), "DB,NoChk");
  EXPECT_EQ(upTo("a #b #c", " #"), "a");
  EXPECT_EQ(upTo(" #x", " #"), "");
  EXPECT_EQ(upTo("", ","), "");
}

struct DecimalCase {
  std::string text;
  bool valid;
  int32_t value;
};

TEST(ParseDecimalTest, SignedDecimal32BitWithLeadingBlanks) {
  const DecimalCase cases[] = {
      {"0", true, 0},
      {"2", true, 2},
      {"007", true, 7},
      {"  12", true, 12},
      {"+5", true, 5},
      {"-5", true, -5},
      {" -5", true, -5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"0 ", false, 0},
      {"x", false, 0},
      {"1x", false, 0},
      {"- 1", false, 0},
      {"+-1", false, 0},
      {"\t1", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
  };
  for (const DecimalCase& c : cases) {
    int32_t value = 12345;
    EXPECT_EQ(parseDecimal(c.text, value), c.valid) << "\"" << c.text << "\"";
    EXPECT_EQ(value, c.valid ? c.value : 12345) << "\"" << c.text << "\"";
  }
}

TEST(AsciiLowerTest, OnlyTheLettersAToZChange) {
  EXPECT_EQ(asciiLower("Press7.PRF WATCH=5"), "press7.prf watch=5");
  EXPECT_EQ(asciiLower("@[`{\xC3\x84"), "@[`{\xC3\x84");
  EXPECT_EQ(asciiLower(""), "");
}

TEST(UtcTimeTest, FormatsAndReadsBackTheIsoForm) {
  struct Case {
    int64_t seconds;
    std::string_view text;
  };
  for (const Case& c : std::vector<Case>{
           {0, "1970-01-01T00:00:00Z"},
           {951782400, "2000-02-29T00:00:00Z"},  // a leap day
           {1797330727, "2026-12-15T10:32:07Z"},
           {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
           {253402300799, "9999-12-31T23:59:59Z"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatUtcTime(c.seconds), c.text);
    EXPECT_EQ(parseUtcTime(c.text), c.seconds);
  }
  // Out of range moments are written as the nearest end.
  EXPECT_EQ(formatUtcTime(-1), "1970-01-01T00:00:00Z");
  EXPECT_EQ(formatUtcTime(253402300800), "9999-12-31T23:59:59Z");
}

TEST(UtcTimeTest, RefusesEveryOtherForm) {
  for (std::string_view text : {
           "",
           "2026-12-15T10:32:07",
           "2026-12-15 10:32:07Z",
           "2026-12-15T10:32:07z",
           "2026-12-15T10:32:7Z",
           "2026-12-15T10:32:07Z ",
           " 2026-12-15T10:32:07Z",
           "2026-13-01T00:00:00Z",
           "2026-00-01T00:00:00Z",
           "2026-02-29T00:00:00Z",
           "2026-04-31T00:00:00Z",
           "2026-12-00T00:00:00Z",
           "2026-12-15T24:00:00Z",
           "2026-12-15T23:60:00Z",
           "2026-12-15T23:59:60Z",
           "1969-12-31T23:59:59Z",
           "+026-12-15T10:32:07Z",
           "2026-12-15T1a:32:07Z",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseUtcTime(text), std::nullopt);
  }
}

TEST(UpperHexDigitValueTest, OnlyUpperCaseHexadecimalDigitsHaveAValue) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15},
               {'a', -1}, {'f', -1}, {'G', -1}, {'/', -1},
               {':', -1}, {'@', -1}, {' ', -1}, {'\0', -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(upperHexDigitValue(c.c), c.value) << c.c;
  }
}

}  // namespace
}  // namespace dravik
