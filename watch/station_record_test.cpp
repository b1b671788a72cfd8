// The station record: its name, every line it writes and reads, and every
// kind of record that cannot be read.
#include "watch/station_record.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/station_records.h"
#include "util/lines.h"
#include "util/text.h"

namespace dravik {
namespace {

const RecordOwner kOwner = stationRecordOwner("Press", false);
constexpr std::string_view kHeader = "dravik station record 1 Press CPU";

// 2026-12-15T10:32:07Z and 2026-12-15T11:32:07Z.
constexpr int64_t kT1 = 1797330727;
constexpr int64_t kT2 = kT1 + 3600;
constexpr std::string_view kT1Text = "2026-12-15T10:32:07Z";
constexpr std::string_view kT2Text = "2026-12-15T11:32:07Z";

DiagnosticEntry entryOf(uint16_t id, uint8_t second = 0) {
  return diagnosticEntryOf(id, second);
}

// The lines, each with CR LF, between kHeader and "end <n>".
std::string recordText(const std::vector<std::string>& lines) {
  std::string text;
  appendLine(text, kHeader);
  for (const std::string& line : lines) appendLine(text, line);
  appendLine(text, "end " + std::to_string(lines.size()));
  return text;
}

StationRecord baselineOf(std::map<std::string, std::string> fields) {
  StationRecord record;
  record.fields = std::move(fields);
  return record;
}

// Both ways: the record is written as `lines`, and they read back as it.
void expectBothWays(const StationRecord& record,
                    const std::vector<std::string>& lines) {
  const std::string text = recordText(lines);
  EXPECT_EQ(formatStationRecord(kOwner, record), text);
  std::string reason;
  std::optional<StationRecord> read = parseStationRecord(text, kOwner, &reason);
  ASSERT_TRUE(read.has_value()) << reason;
  EXPECT_EQ(*read, record);
}

TEST(StationFieldsTest, TheTableAndItsLabels) {
  std::set<std::string_view> keys;
  for (size_t index = 0; index < kStationFields.size(); ++index) {
    const StationField& field = kStationFields[index];
    EXPECT_TRUE(keys.insert(field.key).second) << field.key;
    EXPECT_EQ(stationFieldIndex(field.key), index);
    EXPECT_EQ(stationFieldLabel(field.key), field.label);
    // A key is a word of the record: no blank, "=" or escape.
    EXPECT_EQ(field.key.find_first_of(" =\\"), std::string_view::npos);
  }
  EXPECT_EQ(kStationFields.front().key, "order");
  EXPECT_EQ(kStationFields.back().key, "memory-card");
  EXPECT_EQ(stationFieldLabel("program-checksum"), "program checksum");
  EXPECT_EQ(stationFieldLabel("protection-parameter"),
            "parameterised protection level");
  for (std::string_view other :
       {"", "event", "Order", "identity-read", "diagnostic", "program"}) {
    EXPECT_FALSE(stationFieldLabel(other).has_value()) << other;
    EXPECT_FALSE(stationFieldIndex(other).has_value()) << other;
  }
}

TEST(StationRecordNameTest, TheProfilesCpuRecord) {
  EXPECT_EQ(recordName("", stationRecordOwner("Press", false)),
            "Press.CPU.watch");
  EXPECT_EQ(recordName("check_", stationRecordOwner("Press", true)),
            "check_Press.CPU.watch");
  EXPECT_EQ(stationRecordHeader(stationRecordOwner("Press", false)), kHeader);
  EXPECT_EQ(stationRecordHeader(stationRecordOwner("x y/\xC3\xA4", false)),
            "dravik station record 1 x\\x20y\\x2F\\xC3\\xA4 CPU");
  // Another name than the block records': never one of theirs.
  EXPECT_NE(stationRecordHeader(kOwner),
            recordHeader({"Press", "CPU", std::nullopt}));
}

TEST(StationRecordValueTest, EscapedSoThatNoLineCanBreak) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"6ES7 315-2EH14-0AB0", "6ES7 315-2EH14-0AB0"},
      {" lead and trail ", " lead and trail "},
      {"\"<a&b>|\"", "\"<a&b>|\""},
      {"a\\b", "a\\x5Cb"},
      {"\\x41", "\\x5Cx41"},
      {"line\r\nend", "line\\x0D\\x0Aend"},
      {std::string("zero\0\0", 6), "zero\\x00\\x00"},
      {std::string("\0", 1), "\\x00"},
      {"\x7F\x80\xFF", "\\x7F\\x80\\xFF"},
      {"\xC3\xA4", "\\xC3\\xA4"},
      {"tab\there", "tab\\x09here"},
      {"~ !", "~ !"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(escapeStationValue(value), text);
    EXPECT_EQ(unescapeStationValue(text), value) << text;
  }
  // Every byte, one at a time: back as it was.
  for (int byte = 0; byte < 256; ++byte) {
    std::string value(1, static_cast<char>(byte));
    std::string text = escapeStationValue(value);
    for (char c : text) {
      EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << byte;
    }
    EXPECT_EQ(unescapeStationValue(text), value) << byte;
  }
  // Only the one form.
  for (std::string_view refused :
       {"\\", "\\x", "\\x4", "\\x0a", "\\X0A", "\\x41", "\\x20", "\\x7E",
        "\\xG0", "a\tb", "\r", "\n", "\x7F", "\xC3\xA4", "\\\\"}) {
    EXPECT_FALSE(unescapeStationValue(refused).has_value()) << refused;
  }
}

TEST(StationRecordTest, NothingButTheHeaderAndTheEnd) {
  expectBothWays(StationRecord{}, {});
}

TEST(StationRecordTest, EachFieldAlone) {
  for (const StationField& field : kStationFields) {
    SCOPED_TRACE(field.key);
    expectBothWays(baselineOf({{std::string(field.key), "V3.2.6"}}),
                   {std::string(field.key) + "=V3.2.6"});
    // An empty value, and one to escape.
    expectBothWays(baselineOf({{std::string(field.key), ""}}),
                   {std::string(field.key) + "="});
    expectBothWays(baselineOf({{std::string(field.key), "a=b\\c\x01"}}),
                   {std::string(field.key) + "=a=b\\x5Cc\\x01"});
  }
}

TEST(StationRecordTest, EveryFieldInTheTablesOrder) {
  StationRecord record;
  std::vector<std::string> lines;
  for (const StationField& field : kStationFields) {
    std::string value = "value of " + std::string(field.label);
    record.fields.emplace(field.key, value);
    lines.push_back(std::string(field.key) + "=" + value);
  }
  expectBothWays(record, lines);
}

TEST(StationRecordTest, TheIdentitysTimeAndTheNewestEntry) {
  StationRecord identity;
  identity.identityRead = kT1;
  expectBothWays(identity, {"identity-read=" + std::string(kT1Text)});

  StationRecord empty;
  empty.newestEntry.emplace(std::nullopt);
  expectBothWays(empty, {"diagnostic="});

  StationRecord newest;
  newest.newestEntry.emplace(entryOf(0x4304, 5));
  expectBothWays(newest,
                 {"diagnostic=43040101FE0A0000000000009402050800050007"});

  StationRecord all = baselineOf(
      {{"order", "6ES7 315-2EH14-0AB0"}, {"program-checksum", "0002F475"}});
  all.identityRead = kT2;
  all.newestEntry.emplace(entryOf(0x4304, 5));
  expectBothWays(all, {"order=6ES7 315-2EH14-0AB0", "program-checksum=0002F475",
                       "identity-read=" + std::string(kT2Text),
                       "diagnostic=" + diagnosticEntryHex(entryOf(0x4304, 5))});
}

TEST(StationRecordTest, ALostBaseline) {
  StationRecord record;
  record.lost = LostBaseline{kT1, "line 3 malformed"};
  expectBothWays(record,
                 {"lost since=" + std::string(kT1Text) + " line 3 malformed"});
  record.lost = LostBaseline{kT1, ""};
  expectBothWays(record, {"lost since=" + std::string(kT1Text) + " "});
  record.lost = LostBaseline{kT1, "a\r\nb\\"};
  expectBothWays(record,
                 {"lost since=" + std::string(kT1Text) + " a\\x0D\\x0Ab\\x5C"});
}

TEST(StationRecordTest, EveryHeldForm) {
  const std::string since = " since=" + std::string(kT1Text) + " ";
  struct HeldCase {
    std::string what;
    HeldField item;
    std::string line;
  };
  const HeldCase cases[] = {
      {"changed",
       {kT1, "0002F476", false, std::nullopt},
       "held program-checksum" + since + "value=0002F476"},
      {"changed to empty",
       {kT1, "", false, std::nullopt},
       "held program-checksum" + since + "value="},
      {"no longer served",
       {kT1, std::nullopt, false, std::nullopt},
       "held program-checksum" + since + "removed"},
      {"changed back",
       {kT1, "0002F475", true, "0002F476"},
       "held program-checksum" + since + "back value=0002F476"},
      {"no longer served and back",
       {kT1, "0002F475", true, std::nullopt},
       "held program-checksum" + since + "back removed"},
      {"a value to escape",
       {kT1, "x\\y\n", false, std::nullopt},
       "held program-checksum" + since + "value=x\\x5Cy\\x0A"},
      {"a value that reads like a form",
       {kT1, "removed", false, std::nullopt},
       "held program-checksum" + since + "value=removed"},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.what);
    StationRecord record = baselineOf({{"program-checksum", "0002F475"}});
    record.held.emplace("program-checksum", c.item);
    expectBothWays(record, {"program-checksum=0002F475", c.line});
  }
}

TEST(StationRecordTest, HeldEventsInTheirOrder) {
  StationRecord record;
  record.events = {{kT1, entryOf(0x4304, 1)},
                   {kT2, entryOf(0x4302, 2)},
                   // Repeated: taken as found.
                   {kT2, entryOf(0x4302, 2)}};
  expectBothWays(record, {"held event since=" + std::string(kT1Text) + " " +
                              diagnosticEntryHex(entryOf(0x4304, 1)),
                          "held event since=" + std::string(kT2Text) + " " +
                              diagnosticEntryHex(entryOf(0x4302, 2)),
                          "held event since=" + std::string(kT2Text) + " " +
                              diagnosticEntryHex(entryOf(0x4302, 2))});
}

// A record with every kind of line.
StationRecord fullRecord() {
  StationRecord record = baselineOf({{"order", "6ES7 315-2EH14-0AB0"},
                                     {"firmware", "V3.2.6"},
                                     {"program-checksum", "0002F475"},
                                     {"as-name", "Press \"7\""},
                                     {"memory-card", "MMC 8 MB"}});
  record.identityRead = kT1;
  record.newestEntry.emplace(entryOf(0x4304, 9));
  record.lost = LostBaseline{kT1, "empty"};
  record.held = {{"firmware", {kT1, "V3.3.0", false, std::nullopt}},
                 {"program-checksum", {kT2, "0002F475", true, "0002F476"}},
                 {"memory-card", {kT2, std::nullopt, false, std::nullopt}}};
  record.events = {{kT1, entryOf(0x4304, 8)}, {kT2, entryOf(0x4304, 9)}};
  return record;
}

std::vector<std::string> fullLines() {
  const std::string t1(kT1Text);
  const std::string t2(kT2Text);
  return {
      "order=6ES7 315-2EH14-0AB0",
      "firmware=V3.2.6",
      "program-checksum=0002F475",
      "as-name=Press \"7\"",
      "memory-card=MMC 8 MB",
      "identity-read=" + t1,
      "diagnostic=" + diagnosticEntryHex(entryOf(0x4304, 9)),
      "lost since=" + t1 + " empty",
      "held firmware since=" + t1 + " value=V3.3.0",
      "held program-checksum since=" + t2 + " back value=0002F476",
      "held memory-card since=" + t2 + " removed",
      "held event since=" + t1 + " " + diagnosticEntryHex(entryOf(0x4304, 8)),
      "held event since=" + t2 + " " + diagnosticEntryHex(entryOf(0x4304, 9))};
}

TEST(StationRecordTest, EveryKindOfLineTogether) {
  expectBothWays(fullRecord(), fullLines());
}

TEST(StationRecordTest, LinesEndingWithLfAloneAndAProfileOfAnotherCase) {
  std::string text = recordText(fullLines());
  std::string lf;
  for (char c : text) {
    if (c != '\r') lf += c;
  }
  EXPECT_EQ(parseStationRecord(lf, kOwner), fullRecord());
  // Under foldCase the profile's case does not count; otherwise it does.
  std::string other =
      "dravik station record 1 PRESS CPU" + text.substr(kHeader.size());
  EXPECT_EQ(parseStationRecord(other, stationRecordOwner("press", true)),
            fullRecord());
  EXPECT_FALSE(parseStationRecord(other, kOwner).has_value());
}

struct RefusalCase {
  std::string what;
  std::string text;
  std::string reason;
};

TEST(StationRecordTest, EachRefusalWithItsReason) {
  const std::string t1(kT1Text);
  const std::string hex = diagnosticEntryHex(entryOf(0x4304));
  auto body = [](std::vector<std::string> lines) { return recordText(lines); };
  const RefusalCase cases[] = {
      {"empty", "", "empty"},
      {"another profile", "dravik station record 1 Press2 CPU\r\nend 0\r\n",
       "not a record of these arguments"},
      {"another version", "dravik station record 2 Press CPU\r\nend 0\r\n",
       "not a record of these arguments"},
      {"a block record", "dravik change record 1 Press CPU all\r\nend 0\r\n",
       "not a record of these arguments"},
      {"a header alone", std::string(kHeader) + "\r\n", "no end line"},
      {"no end line", std::string(kHeader) + "\r\norder=a\r\n", "no end line"},
      {"an end line counting wrong", std::string(kHeader) + "\r\nend 1\r\n",
       "end line 2 wrong"},
      {"an end line with a leading zero",
       std::string(kHeader) + "\r\norder=a\r\nend 01\r\n", "end line 3 wrong"},
      {"a line after the end",
       std::string(kHeader) + "\r\nend 0\r\norder=a\r\n", "line 2 malformed"},
      {"a line with no key", body({"just words"}), "line 2 malformed"},
      {"an unknown field", body({"colour=red"}), "line 2 unknown field"},
      {"a key in another case", body({"Order=a"}), "line 2 unknown field"},
      {"a key with a blank", body({"order =a"}), "line 2 unknown field"},
      {"fields out of order", body({"firmware=a", "order=b"}),
       "line 3 out of order"},
      {"a field twice", body({"order=a", "order=a"}), "line 3 out of order"},
      {"a value not in the one form", body({"order=\\x41"}),
       "line 2 malformed"},
      {"a raw control byte", body({"order=a\tb"}), "line 2 malformed"},
      {"a raw non-ASCII byte", body({"order=\xC3\xA4"}), "line 2 malformed"},
      {"a field after the identity's time",
       body({"identity-read=" + t1, "order=a"}), "line 3 out of order"},
      {"the identity's time twice",
       body({"identity-read=" + t1, "identity-read=" + t1}),
       "line 3 out of order"},
      {"the identity's time after the diagnostic line",
       body({"diagnostic=", "identity-read=" + t1}), "line 3 out of order"},
      {"the identity's time in another form",
       body({"identity-read=2026-12-15 08:32:07"}), "line 2 malformed"},
      {"the identity's time empty", body({"identity-read="}),
       "line 2 malformed"},
      {"a diagnostic line twice", body({"diagnostic=", "diagnostic="}),
       "line 3 out of order"},
      {"an entry in lower case", body({"diagnostic=" + asciiLower(hex)}),
       "line 2 malformed"},
      {"an entry one digit short", body({"diagnostic=" + hex.substr(1)}),
       "line 2 malformed"},
      {"an entry with a blank", body({"diagnostic= " + hex}),
       "line 2 malformed"},
      {"a lost line without a reason's blank", body({"lost since=" + t1}),
       "line 2 malformed"},
      {"a lost line twice",
       body({"lost since=" + t1 + " a", "lost since=" + t1 + " a"}),
       "line 3 out of order"},
      {"a lost line after a held one",
       body({"order=a", "held order since=" + t1 + " removed",
             "lost since=" + t1 + " a"}),
       "line 4 out of order"},
      {"a lost reason with a raw byte", body({"lost since=" + t1 + " a\x01"}),
       "line 2 malformed"},
      {"a held field without a baseline",
       body({"held order since=" + t1 + " value=a"}),
       "line 2 held without a baseline"},
      {"a held field removed without a baseline",
       body({"held order since=" + t1 + " removed"}),
       "line 2 held without a baseline"},
      {"a held field of another baseline",
       body({"firmware=a", "held order since=" + t1 + " removed"}),
       "line 3 held without a baseline"},
      {"a held value equal to its baseline",
       body({"order=a", "held order since=" + t1 + " value=a"}),
       "line 3 holds its baseline"},
      {"a back value equal to its baseline",
       body({"order=a", "held order since=" + t1 + " back value=a"}),
       "line 3 holds its baseline"},
      {"an unknown held field",
       body({"order=a", "held colour since=" + t1 + " removed"}),
       "line 3 unknown field"},
      {"held fields out of order",
       body({"order=a", "firmware=b", "held firmware since=" + t1 + " removed",
             "held order since=" + t1 + " removed"}),
       "line 5 out of order"},
      {"a held field twice",
       body({"order=a", "held order since=" + t1 + " removed",
             "held order since=" + t1 + " removed"}),
       "line 4 out of order"},
      {"a held field after an event",
       body({"order=a", "held event since=" + t1 + " " + hex,
             "held order since=" + t1 + " removed"}),
       "line 4 out of order"},
      {"a field after a held field",
       body({"order=a", "held order since=" + t1 + " removed", "firmware=b"}),
       "line 4 out of order"},
      {"a held field without its time", body({"order=a", "held order removed"}),
       "line 3 malformed"},
      {"a held field with a bare value",
       body({"order=a", "held order since=" + t1 + " b"}), "line 3 malformed"},
      {"a held field with another time form",
       body({"order=a", "held order since=2026-12-15T08:32:07 removed"}),
       "line 3 malformed"},
      {"a held field back twice",
       body({"order=a", "held order since=" + t1 + " back back removed"}),
       "line 3 malformed"},
      {"a held field with nothing after its time",
       body({"order=a", "held order since=" + t1 + " "}), "line 3 malformed"},
      {"a held field without a key", body({"held"}), "line 2 malformed"},
      {"an event without its time", body({"held event " + hex}),
       "line 2 malformed"},
      {"an event with a short entry",
       body({"held event since=" + t1 + " " + hex.substr(2)}),
       "line 2 malformed"},
      {"an event with a trailing blank",
       body({"held event since=" + t1 + " " + hex + " "}), "line 2 malformed"},
      {"an event before the diagnostic line",
       body({"held event since=" + t1 + " " + hex, "diagnostic="}),
       "line 3 out of order"},
  };
  for (const RefusalCase& c : cases) {
    std::string reason;
    EXPECT_FALSE(parseStationRecord(c.text, kOwner, &reason).has_value())
        << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST(StationRecordTest, TheSizeLimits) {
  std::string reason;
  // One byte too many: refused before it is read.
  std::string large = std::string(kHeader) + "\r\norder=";
  large += std::string(kMaxRecordBytes - large.size() - 9, 'a');
  large += "\r\nend 1\r\n";
  ASSERT_EQ(large.size(), kMaxRecordBytes);
  EXPECT_TRUE(parseStationRecord(large, kOwner, &reason).has_value()) << reason;
  large.insert(large.size() - 9, 1, 'a');
  EXPECT_FALSE(parseStationRecord(large, kOwner, &reason).has_value());
  EXPECT_EQ(reason, "larger than 16777216 bytes");

  // Lines: kMaxRecordLines are read, one more is not.
  std::vector<std::string> lines = {"order=a"};
  const std::string event = "held event since=" + std::string(kT1Text) + " " +
                            diagnosticEntryHex(entryOf(0x4304));
  lines.resize(kMaxRecordLines - 2, event);
  std::optional<StationRecord> most =
      parseStationRecord(recordText(lines), kOwner, &reason);
  ASSERT_TRUE(most.has_value()) << reason;
  EXPECT_EQ(most->events.size(), kMaxRecordLines - 3);
  lines.push_back(event);
  EXPECT_FALSE(
      parseStationRecord(recordText(lines), kOwner, &reason).has_value());
  EXPECT_EQ(reason, "more than 65536 lines");
}

// Whatever a text is, it is refused or read as what it writes: every record
// that reads has one text, and that is what its reading gives back.
TEST(StationRecordTest, EveryChangedByteIsRefusedOrReadCanonically) {
  const std::string text = recordText(fullLines());
  const unsigned char replacements[] = {'\0', '\n', '\r', ' ', '=',  '\\',
                                        'x',  'A',  '0',  '9', 0xC3, 'F'};
  size_t read = 0;
  auto check = [&](const std::string& changed) {
    std::optional<StationRecord> record = parseStationRecord(changed, kOwner);
    if (!record) return;
    ++read;
    std::string canonical = formatStationRecord(kOwner, *record);
    EXPECT_EQ(parseStationRecord(canonical, kOwner), record);
    // Only a line end may be written otherwise (LF for CR LF).
    std::string withoutCr;
    for (char c : canonical) {
      if (c != '\r') withoutCr += c;
    }
    std::string changedWithoutCr;
    for (char c : changed) {
      if (c != '\r') changedWithoutCr += c;
    }
    // The last line may come without its line end.
    if (!changedWithoutCr.ends_with('\n')) changedWithoutCr += '\n';
    EXPECT_EQ(withoutCr, changedWithoutCr);
  };
  for (size_t at = 0; at < text.size(); ++at) {
    for (unsigned char byte : replacements) {
      std::string changed = text;
      changed[at] = static_cast<char>(byte);
      check(changed);
    }
    check(text.substr(0, at));
    std::string dropped = text;
    dropped.erase(at, 1);
    check(dropped);
  }
  // Some changes keep a record (a value's letter, a time's digit).
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace dravik
