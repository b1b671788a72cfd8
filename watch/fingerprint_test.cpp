// The fingerprint: the escape of the PLC's texts, and each field's record
// form.
#include "watch/fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/block_fingerprints.h"

namespace dravik {
namespace {

std::string hexEscape(unsigned byte) {
  const char* digits = "0123456789ABCDEF";
  return std::string("\\x") + digits[byte >> 4] + digits[byte & 0x0F];
}

TEST(FingerprintEscapeTest, EveryByteAloneAndBetweenLetters) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    bool kept = byte >= 0x20 && byte <= 0x7E &&
                std::strchr("\"\\<>&|", static_cast<int>(byte)) == nullptr;
    std::string raw(1, static_cast<char>(byte));
    std::string expected = kept ? raw : hexEscape(byte);
    // A zero byte alone is a trailing one, and dropped.
    EXPECT_EQ(escapeText(raw), byte == 0 ? "" : expected) << "byte " << byte;
    EXPECT_EQ(escapeText("a" + raw + "b"), "a" + expected + "b")
        << "byte " << byte;
    std::optional<std::string> back = unescapeText("a" + expected + "b");
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, "a" + raw + "b") << "byte " << byte;
  }
}

struct EscapeCase {
  std::string bytes;
  std::string text;
};

TEST(FingerprintEscapeTest, TrailingZerosDroppedOthersKept) {
  const EscapeCase cases[] = {
      {"", ""},
      {std::string("ACME\0\0\0\0", 8), "ACME"},
      {std::string("\0\0\0\0\0\0\0\0", 8), ""},
      {std::string("\0ACME", 5), "\\x00ACME"},
      {std::string("AC\0ME\0\0", 7), "AC\\x00ME"},
      {std::string("A \0", 3), "A "},
      {"<b>&\"|\\", "\\x3Cb\\x3E\\x26\\x22\\x7C\\x5C"},
      {"Tank;1=2", "Tank;1=2"},
      {"\r\n\t\x7F\xC3\xA4", "\\x0D\\x0A\\x09\\x7F\\xC3\\xA4"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(escapeText(c.bytes), c.text) << c.text;
  }
}

TEST(FingerprintEscapeTest, RefusesWhatEscapeTextNeverWrites) {
  const std::string refused[] = {
      "\"",          // raw characters that are escaped
      "a\\b",        //
      "<",           //
      "|",           //
      "\t",          //
      "\x7F",        //
      "\xC3\xA4",    //
      "\\x41",       // an escape of a byte that is kept
      "\\x3B",       //
      "\\x20",       //
      "\\x0a",       // lower-case hexadecimal digits
      "\\X0A",       //
      "\\x0",        // short escapes
      "A\\x",        //
      "\\",          //
      "\\xG0",       //
      "A\\x00",      // a trailing zero byte
      "\\x00\\x00",  //
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(unescapeText(text).has_value()) << text;
  }
  EXPECT_EQ(unescapeText("\\x00A"), std::string("\0A", 2));
  EXPECT_EQ(unescapeText(""), "");
}

TEST(FingerprintFieldTest, RecordAndMessageFormsOfEveryField) {
  BlockFingerprint f = recipeFingerprint();
  f.family = "A\\x22B";
  const char* record[] = {
      "1116", "1024",       "0",          "20",   "1A2B",    "1",     "5",
      "1",    "2026/12/14", "2026/12/14", "ACME", "A\\x22B", "RECIPE"};
  const char* message[] = {
      "1116",     "1024",        "0",         "20",         "1A2B",
      "1",        "5",           "1",         "2026/12/14", "2026/12/14",
      "\"ACME\"", "\"A\\x22B\"", "\"RECIPE\""};
  for (size_t index = 0; index < kFingerprintFields.size(); ++index) {
    EXPECT_EQ(fieldText(f, index), record[index]) << index;
    EXPECT_EQ(fieldMessageText(f, index), message[index]) << index;
  }
  f.checksum = 0x00A;
  EXPECT_EQ(fieldText(f, 4), "000A");
}

struct FieldTextCase {
  size_t field;
  std::string text;
  bool accepted;
};

TEST(FingerprintFieldTest, SetsOnlyFromTheExactRecordForm) {
  const FieldTextCase cases[] = {
      {0, "0", true},
      {0, "4294967295", true},
      {0, "4294967296", false},
      {0, "99999999999", false},
      {0, "01", false},
      {0, "+1", false},
      {0, "-1", false},
      {0, " 1", false},
      {0, "1 ", false},
      {0, "", false},
      {0, "1x", false},
      {1, "65535", true},
      {1, "65536", false},
      {2, "65535", true},
      {2, "65536", false},
      {3, "65535", true},
      {3, "65536", false},
      {4, "FFFF", true},
      {4, "0000", true},
      {4, "ffff", false},
      {4, "FFF", false},
      {4, "FFFFF", false},
      {4, "65535", false},
      {4, "G000", false},
      {5, "255", true},
      {5, "256", false},
      {6, "255", true},
      {6, "256", false},
      {7, "255", true},
      {7, "256", false},
      {8, "2026/12/15", true},
      {8, "", true},
      {8, "2026<12", false},
      {9, "2026/12/15", true},
      {9, "\\x41", false},
      {10, "EVE", true},
      {10, "\\x00E", true},
      {10, "E\\x00", false},
      {11, "a b", true},
      {11, "a&b", false},
      {12, "x;y", true},
      {12, "\\x5C", true},
      {12, "\\x5c", false},
      {8, "2026/12/15X", true},
      {8, "2026/12/15XY", false},
      {10, "12345678", true},
      {10, "123456789", false},
      {11, "\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01", true},
      {11, "\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01", false},
      {12, ";;;;;;;;", true},
      {13, "0", false},
  };
  for (const FieldTextCase& c : cases) {
    BlockFingerprint f = recipeFingerprint();
    bool accepted = setFieldFromText(f, c.field, c.text);
    EXPECT_EQ(accepted, c.accepted) << c.field << " \"" << c.text << "\"";
    if (accepted) {
      EXPECT_EQ(fieldText(f, c.field), c.text) << c.field;
    } else {
      EXPECT_EQ(f, recipeFingerprint()) << c.field << " \"" << c.text << "\"";
    }
  }
}

}  // namespace
}  // namespace dravik
