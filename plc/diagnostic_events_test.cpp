// The diagnostic buffer's entries: the CPU 315-2 PN/DP's answer (Snap7's
// server keeps it) to what it decodes to, every field of the time stamp at
// and beyond its range, the table of program events, the change item, the
// entry in hexadecimal, and every shape of answer that must be refused.
#include "plc/diagnostic_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/szl_answers.h"

namespace dravik {
namespace {

DiagnosticEntry entryOf(const Bytes& record) {
  DiagnosticEntry entry{};
  EXPECT_EQ(record.size(), entry.size());
  std::copy_n(record.begin(), std::min(record.size(), entry.size()),
              entry.begin());
  return entry;
}

DiagnosticEntry entryAt(const Bytes& time) {
  return entryOf(diagnosticRecord(0x4304, time));
}

// ---------------------------------------------------------------------------

TEST(DiagnosticEntriesTest, TheCpu315sTenNewestEntriesNewestFirst) {
  auto decoded =
      decodeDiagnosticEntries(asClientReturns(kCpu315DiagnosticBuffer));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // STARTUP to RUN, the request for a warm restart, STOP to STARTUP, STOP by
  // the programming device, and the same three times over from the start.
  const uint16_t ids[] = {0x4302, 0x1381, 0x4301, 0x4304, 0x4302,
                          0x1381, 0x4301, 0x4304, 0x4302, 0x1381};
  ASSERT_EQ(decoded.value().size(), std::size(ids));
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(diagnosticEventId(decoded.value()[i]), ids[i]) << i;
  }
  const DiagnosticEntry& stop = decoded.value()[3];
  EXPECT_EQ(diagnosticTime(stop), "1994-02-04 23:52:13");
  EXPECT_EQ(diagnosticEventItem(stop),
            "STOP by programming device or SFB 20 1994-02-04 23:52:13");
  EXPECT_EQ(diagnosticEventItem(decoded.value()[0]),
            "event 16#4302 1994-02-04 23:52:16");
  EXPECT_EQ(diagnosticEventItem(decoded.value()[9]),
            "event 16#1381 1994-02-04 23:50:45");
  // The entry's bytes as they came.
  EXPECT_EQ(diagnosticEntryHex(stop),
            "4304FF8400000000000000009402042352139016");
}

TEST(DiagnosticEntriesTest, AnEmptyBufferIsAnEmptyList) {
  // readSzlAnswer refuses N_DR 0; the decoder takes it.
  ASSERT_FALSE(readSzlAnswer(asClientReturns(kCpu315NoDiagnosticEntry)).ok());
  auto decoded =
      decodeDiagnosticEntries(asClientReturns(kCpu315NoDiagnosticEntry));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_TRUE(decoded.value().empty());
}

TEST(DiagnosticEntriesTest, MadeEntriesKeepEveryByte) {
  const Bytes first = diagnosticRecord(
      0x4307, kDiagnosticTime,
      DiagnosticFields{0xFE, 0x64, 0xC772, 0x4304, 0x08147714});
  const Bytes second = diagnosticRecord(0x79E7);
  auto decoded =
      decodeDiagnosticEntries(answer(20, 2, concat({first, second})));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().size(), 2u);
  EXPECT_EQ(decoded.value()[0], entryOf(first));
  EXPECT_EQ(decoded.value()[1], entryOf(second));
  EXPECT_EQ(diagnosticEventItem(decoded.value()[0]),
            "memory reset by programming device 1994-02-05 08:00:00");
  EXPECT_EQ(diagnosticEventItem(decoded.value()[1]),
            "F simulation block loaded 1994-02-05 08:00:00");
}

TEST(DiagnosticEntriesTest, RefusesWhatIsNoAnswerOfEntries) {
  const Bytes one = diagnosticRecord(0x4304);
  struct Case {
    const char* name;
    Bytes answer;
    std::string error;
  };
  const Case cases[] = {
      {"nothing", {}, "answer of 0 bytes is shorter than its 4-byte header"},
      {"half a header", Bytes{0x14, 0x00},
       "answer of 2 bytes is shorter "
       "than its 4-byte header"},
      {"a record of 28 bytes", answer(28, 1, Bytes(28, 0)),
       "record length 28 is not the 20 bytes of a diagnostic entry"},
      {"a record of 19 bytes", answer(19, 1, Bytes(19, 0)),
       "record length 19 is not the 20 bytes of a diagnostic entry"},
      {"a record of 0 bytes", answer(0, 0, {}), "record length is 0"},
      {"no record of 28 bytes", answer(28, 0, {}), "answer holds no record"},
      {"bytes after no record", answer(20, 0, one),
       "answer holds 20 bytes after its 0 records of 20 bytes"},
      {"a byte after no record", answer(20, 0, Bytes{0x00}),
       "answer holds 1 byte after its 0 records of 20 bytes"},
      {"a record cut short", answer(20, 1, Bytes(one.begin(), one.end() - 1)),
       "answer promises 1 record of 20 bytes but holds 19 bytes after its "
       "header"},
      {"two records promised, one sent", answer(20, 2, one),
       "answer promises 2 records of 20 bytes but holds 20 bytes after its "
       "header"},
      {"a byte after the records", answer(20, 1, concat({one, {0x00}})),
       "answer holds 1 byte after its 1 record of 20 bytes"},
  };
  for (const Case& c : cases) {
    auto decoded = decodeDiagnosticEntries(c.answer);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error(), c.error) << c.name;
  }
  // The CPU 315's answer cut short by a byte.
  Bytes cut = asClientReturns(kCpu315DiagnosticBuffer);
  cut.pop_back();
  auto decoded = decodeDiagnosticEntries(cut);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(),
            "answer promises 10 records of 20 bytes but holds 199 bytes after "
            "its header");
}

// ---------------------------------------------------------------------------

TEST(DiagnosticTimeTest, EachFieldAtItsLimits) {
  struct Case {
    Bytes time;
    const char* text;  // null: nothing
  };
  const Case cases[] = {
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x12, 0x37}, "1994-02-05 08:00:00"},
      // The century: 90 to 99 are 19xx, 00 to 89 20xx.
      {{0x90, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, "1990-01-01 00:00:00"},
      {{0x99, 0x12, 0x31, 0x23, 0x59, 0x59, 0x99, 0x95}, "1999-12-31 23:59:59"},
      {{0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07}, "2000-01-01 00:00:00"},
      {{0x89, 0x12, 0x31, 0x23, 0x59, 0x59, 0x00, 0x01}, "2089-12-31 23:59:59"},
      {{0x24, 0x06, 0x15, 0x13, 0x45, 0x30, 0x50, 0x07}, "2024-06-15 13:45:30"},
      // The month's last day; 29 February in a leap year, 2000 one too.
      {{0x24, 0x04, 0x30, 0x00, 0x00, 0x00, 0x00, 0x03}, "2024-04-30 00:00:00"},
      {{0x24, 0x04, 0x31, 0x00, 0x00, 0x00, 0x00, 0x03}, nullptr},
      {{0x00, 0x02, 0x29, 0x00, 0x00, 0x00, 0x00, 0x03}, "2000-02-29 00:00:00"},
      {{0x96, 0x02, 0x29, 0x00, 0x00, 0x00, 0x00, 0x05}, "1996-02-29 00:00:00"},
      {{0x97, 0x02, 0x29, 0x00, 0x00, 0x00, 0x00, 0x07}, nullptr},
      {{0x24, 0x02, 0x30, 0x00, 0x00, 0x00, 0x00, 0x06}, nullptr},
      // Each field out of its range.
      {{0x94, 0x00, 0x05, 0x08, 0x00, 0x00, 0x00, 0x07}, nullptr},
      {{0x94, 0x13, 0x05, 0x08, 0x00, 0x00, 0x00, 0x07}, nullptr},
      {{0x94, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x07}, nullptr},
      {{0x94, 0x01, 0x32, 0x08, 0x00, 0x00, 0x00, 0x07}, nullptr},
      {{0x94, 0x02, 0x05, 0x24, 0x00, 0x00, 0x00, 0x07}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x60, 0x00, 0x00, 0x07}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x60, 0x00, 0x07}, nullptr},
      // A nibble that is no BCD digit, in each byte, either half.
      {{0x9A, 0x02, 0x05, 0x08, 0x00, 0x00, 0x12, 0x37}, nullptr},
      {{0xA4, 0x02, 0x05, 0x08, 0x00, 0x00, 0x12, 0x37}, nullptr},
      {{0x94, 0x0A, 0x05, 0x08, 0x00, 0x00, 0x12, 0x37}, nullptr},
      {{0x94, 0x02, 0x0F, 0x08, 0x00, 0x00, 0x12, 0x37}, nullptr},
      {{0x94, 0x02, 0x05, 0x0B, 0x00, 0x00, 0x12, 0x37}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x0C, 0x00, 0x12, 0x37}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x0D, 0x12, 0x37}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0xE2, 0x37}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x1E, 0x37}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x12, 0xF7}, nullptr},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x12, 0x3F}, nullptr},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, nullptr},
      // The weekday and the milliseconds are not checked beyond their
      // digits: a weekday of 0, 8 or 9, or one the date does not fall on.
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x99, 0x90}, "1994-02-05 08:00:00"},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x00, 0x08}, "1994-02-05 08:00:00"},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x00, 0x09}, "1994-02-05 08:00:00"},
      {{0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x00, 0x02}, "1994-02-05 08:00:00"},
  };
  for (const Case& c : cases) {
    const DiagnosticEntry entry = entryAt(c.time);
    const std::string bytes = diagnosticEntryHex(entry).substr(24);
    if (c.text == nullptr) {
      EXPECT_EQ(diagnosticTime(entry), std::nullopt) << bytes;
      EXPECT_EQ(diagnosticEventItem(entry),
                "STOP by programming device or SFB 20 time not readable")
          << bytes;
    } else {
      EXPECT_EQ(diagnosticTime(entry), c.text) << bytes;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(ProgramEventTest, TheEventsOfAChangeToTheProgramOrTheStation) {
  struct Case {
    uint16_t id;
    const char* text;
  };
  const Case cases[] = {
      {0x4303, "STOP by mode switch"},
      {0x4304, "STOP by programming device or SFB 20"},
      {0x457F, "STOP by STOP command"},
      {0x4305, "HOLD at breakpoint"},
      {0x4306, "HOLD breakpoint exited"},
      {0x430A, "HOLD exited to STOP"},
      {0x4307, "memory reset by programming device"},
      {0x4308, "memory reset by mode switch"},
      {0x4309, "memory reset after unbacked power on"},
      {0x430E, "memory reset executed"},
      {0x53FF, "reset to factory settings"},
      {0x43B0, "firmware update successful"},
      {0x6353, "firmware download over network started"},
      {0x6253, "firmware download over network ended"},
      {0x4318, "CiR started"},
      {0x4319, "CiR completed"},
      {0x350A, "RUN resumed after CiR"},
      {0x5545, "reconfiguration in RUN started or ended"},
      {0x5445, "reconfiguration in RUN started or ended"},
      {0x72DB, "F-program safety mode enabled or disabled"},
      {0x73DB, "F-program safety mode enabled or disabled"},
      {0x73D8, "F-program safety mode disabled"},
      {0x75DD, "F runtime group shutdown"},
      {0x74DD, "F runtime group shutdown ended"},
      {0x75DE, "F-program shutdown"},
      {0x74DE, "F-program shutdown ended"},
      {0x74DF, "F-program initialization started or ended"},
      {0x75DF, "F-program initialization started or ended"},
      {0x75D1, "F-program internal CPU error"},
      {0x75D2, "F-program cycle time exceeded"},
      {0x75D6, "F-program data corrupted before F-I/O output"},
      {0x75D7, "F-program data corrupted before partner F-CPU output"},
      {0x75DA, "F-program safety data format error"},
      {0x75E1, "F-program error in F system block"},
      {0x75E2, "F-program area length error"},
      {0x79E6, "F-program inconsistent"},
      {0x79E7, "F simulation block loaded"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(programEventText(c.id), c.text) << std::hex << c.id;
    const DiagnosticEntry entry = entryOf(diagnosticRecord(c.id));
    EXPECT_EQ(diagnosticEventItem(entry),
              std::string(c.text) + " 1994-02-05 08:00:00")
        << std::hex << c.id;
  }
}

TEST(ProgramEventTest, AnyOtherEventHasNoTextAndIsNamedByItsId) {
  // Mode transitions, faults and neighbours of the table's IDs.
  struct Case {
    uint16_t id;
    const char* item;
  };
  const Case cases[] = {
      {0x0000, "event 16#0000 1994-02-05 08:00:00"},
      {0x1381, "event 16#1381 1994-02-05 08:00:00"},
      {0x4300, "event 16#4300 1994-02-05 08:00:00"},
      {0x4301, "event 16#4301 1994-02-05 08:00:00"},
      {0x4302, "event 16#4302 1994-02-05 08:00:00"},
      {0x430D, "event 16#430D 1994-02-05 08:00:00"},
      {0x4520, "event 16#4520 1994-02-05 08:00:00"},
      {0x4562, "event 16#4562 1994-02-05 08:00:00"},
      {0x5144, "event 16#5144 1994-02-05 08:00:00"},
      {0x79E8, "event 16#79E8 1994-02-05 08:00:00"},
      {0xA000, "event 16#A000 1994-02-05 08:00:00"},
      {0xFFFF, "event 16#FFFF 1994-02-05 08:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(programEventText(c.id), std::nullopt) << c.item;
    EXPECT_EQ(diagnosticEventItem(entryOf(diagnosticRecord(c.id))), c.item);
  }
  EXPECT_EQ(diagnosticEventItem(entryOf(diagnosticRecord(
                0x4302, {0x94, 0x02, 0x05, 0x08, 0x00, 0x00, 0x12, 0x3A}))),
            "event 16#4302 time not readable");
}

// ---------------------------------------------------------------------------

TEST(DiagnosticEntryHexTest, UpperCaseDigitsAndBack) {
  const DiagnosticEntry entry = entryOf(diagnosticRecord(
      0x75DE, kDiagnosticTime,
      DiagnosticFields{0xFE, 0x64, 0xABCD, 0xEF01, 0x23456789}));
  const std::string text = diagnosticEntryHex(entry);
  EXPECT_EQ(text, "75DEFE64ABCDEF01234567899402050800001237");
  EXPECT_EQ(diagnosticEntryFromHex(text), entry);

  DiagnosticEntry every{};
  for (size_t i = 0; i < every.size(); ++i) {
    every[i] = static_cast<uint8_t>(i * 13 + 0x0F);
  }
  EXPECT_EQ(diagnosticEntryFromHex(diagnosticEntryHex(every)), every);
  const DiagnosticEntry zeros{};
  EXPECT_EQ(diagnosticEntryHex(zeros), std::string(40, '0'));
  EXPECT_EQ(diagnosticEntryFromHex(std::string(40, '0')), zeros);
  DiagnosticEntry ones;
  ones.fill(0xFF);
  EXPECT_EQ(diagnosticEntryFromHex(std::string(40, 'F')), ones);
}

TEST(DiagnosticEntryHexTest, RefusesAnyOtherText) {
  const std::string good = "75DEFE64ABCDEF01234567899402050800001237";
  ASSERT_TRUE(diagnosticEntryFromHex(good).has_value());
  const std::string cases[] = {
      "",
      good.substr(0, 39),
      good.substr(0, 38),
      good + "0",
      good + "00",
      // Lower case: one entry has one text.
      "75defe64abcdef01234567899402050800001237",
      "75DEFE64ABCDEF01234567899402050800001237"
      "\n",
      "75DEFE64ABCDEF0123456789940205080000123a",
      "75DEFE64ABCDEF0123456789940205080000123G",
      " 5DEFE64ABCDEF01234567899402050800001237",
      "0x75DEFE64ABCDEF012345678994020508000012",
      "75DEFE64ABCDEF01234567899402050800001-37",
      std::string("75DEFE64ABCDEF0123456789940205080000123\0", 40),
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(diagnosticEntryFromHex(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace dravik
