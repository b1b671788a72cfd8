// The change record: its name, its text, and every kind of record that
// cannot be read.
#include "watch/change_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testing/block_fingerprints.h"
#include "testing/documents.h"
#include "util/lines.h"

namespace dravik {
namespace {

// Ranges of the single numbers `from`, `from + 2`, ... (`count` of them).
std::vector<SelectedRange> everyOther(int from, int count) {
  std::vector<SelectedRange> ranges;
  for (int i = 0; i < count; ++i)
    ranges.push_back({from + 2 * i, from + 2 * i});
  return ranges;
}

std::vector<SelectedRange> concat(std::vector<SelectedRange> a,
                                  const std::vector<SelectedRange>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RecordNameCase {
  std::string prefix;
  RecordOwner owner;
  std::string name;
  std::string header;
};

// The hash a record name gives a profile that sanitizing changed.
std::string hashOf(const std::string& profile) {
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08x",
                static_cast<unsigned>(fnv1a32(profile)));
  return hash;
}

TEST(RecordNameTest, SanitizedProfileAndTypeWithTheCanonicalSelection) {
  // 100 characters: kept; 101: its hash.
  std::vector<SelectedRange> hundred =
      concat(everyOther(1000, 19), {{10000, 10000}});
  std::vector<SelectedRange> hundredOne =
      concat(everyOther(1000, 18), {{10000, 10000}, {10002, 10002}});
  ASSERT_EQ(canonicalSelection(hundred).size(), 100u);
  ASSERT_EQ(canonicalSelection(hundredOne).size(), 101u);
  const RecordNameCase cases[] = {
      {"",
       {"Press", "DB", std::nullopt},
       "Press.DB.watch",
       "dravik change record 1 Press DB all"},
      {"check_",
       {"Press", "DB", std::nullopt},
       "check_Press.DB.watch",
       "dravik change record 1 Press DB all"},
      {"",
       {"Press", "DB", std::vector<SelectedRange>{{1, 49}, {200, 200}}},
       "Press.DB.1-49,200.watch",
       "dravik change record 1 Press DB 1-49,200"},
      {"",
       {"Press", "OB",
        std::vector<SelectedRange>{{0, 0}, {2, 3}, {65535, 65535}}},
       "Press.OB.0,2-3,65535.watch",
       "dravik change record 1 Press OB 0,2-3,65535"},
      {"",
       {"../etc/x y", "S\\F:B", std::nullopt},
       ".._etc_x_y+" + hashOf("../etc/x y") + ".S_F_B.watch",
       "dravik change record 1 ..\\x2Fetc\\x2Fx\\x20y S_F_B all"},
      {"",
       {"Az09._-\xC3\xA4*?<>|\"", "DB", std::nullopt},
       "Az09._-________+" + hashOf("Az09._-\xC3\xA4*?<>|\"") + ".DB.watch",
       "dravik change record 1 "
       "Az09._-\\xC3\\xA4\\x2A\\x3F\\x3C\\x3E\\x7C\\x22 DB all"},
      {"",
       {"", "DB", std::nullopt},
       ".DB.watch",
       "dravik change record 1  DB all"},
      {"",
       {"P", "DB", hundred},
       "P.DB." + canonicalSelection(hundred) + ".watch",
       "dravik change record 1 P DB " + canonicalSelection(hundred)},
      {"",
       {"P", "DB", hundredOne},
       "P.DB.7c2efbe7.watch",
       "dravik change record 1 P DB " + canonicalSelection(hundredOne)},
  };
  for (const RecordNameCase& c : cases) {
    EXPECT_EQ(recordName(c.prefix, c.owner), c.name) << c.name;
    EXPECT_EQ(recordHeader(c.owner), c.header) << c.name;
  }
}

// Profiles that sanitize alike name different records, and a record of
// one is not read as the other's; where names ignore letter case, profiles
// that differ in case alone name one record, as they name one file.
TEST(RecordNameTest, DistinctProfilesNeverShareARecord) {
  const std::string alike[] = {"Press+7.prf", "Press_7.prf", "Press 7.prf",
                               "Press?7.prf"};
  std::set<std::string> names;
  for (const std::string& profile : alike) {
    RecordOwner owner{profile, "DB", std::nullopt};
    EXPECT_TRUE(names.insert(recordName("", owner)).second) << profile;
    const std::string record = formatRecord(owner, {});
    for (const std::string& other : alike) {
      RecordOwner reader{other, "DB", std::nullopt};
      EXPECT_EQ(parseRecord(record, reader).has_value(), other == profile)
          << profile << " read as " << other;
    }
  }
  EXPECT_EQ(recordName("", {"Press_7.prf", "DB", std::nullopt}),
            "Press_7.prf.DB.watch");

  RecordOwner upper{"Press+7.prf", "DB", std::nullopt, true};
  RecordOwner lower{"press+7.prf", "DB", std::nullopt, true};
  // One name, as such a file system takes it.
  EXPECT_EQ(recordName("", upper), "Press_7.prf+164a3480.DB.watch");
  EXPECT_EQ(recordName("", lower), "press_7.prf+164a3480.DB.watch");
  EXPECT_TRUE(parseRecord(formatRecord(upper, {}), lower).has_value());
  upper.foldCase = lower.foldCase = false;
  EXPECT_NE(recordName("", upper), recordName("", lower));
  EXPECT_FALSE(parseRecord(formatRecord(upper, {}), lower).has_value());
  // Plain names keep the names they had.
  EXPECT_EQ(recordName("", {"Press7.prf", "DB", std::nullopt, true}),
            "Press7.prf.DB.watch");
}

TEST(RecordNameTest, Fnv1aOfKnownTexts) {
  EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
}

const RecordOwner kPress{"Press", "DB",
                         std::vector<SelectedRange>{{1, 49}, {200, 200}}};

TEST(RecordFormatTest, WholeRecordByteForByte) {
  BlockFingerprint odd = recipeFingerprint();
  odd.loadSize = 4294967295u;
  odd.checksum = 0x000F;
  odd.author = "A;B\\x22";
  odd.family = ";;";
  odd.name = "\\x00x";
  RecordEntries entries = {
      {200, odd}, {10, recipeFingerprint()}, {3, std::nullopt}};
  EXPECT_EQ(formatRecord(kPress, entries),
            lines({"dravik change record 1 Press DB 1-49,200", "DB3 unread",
                   std::string("DB10 ") + kRecipeFields,
                   "DB200 load size=4294967295;MC7 size=1024;local data=0;"
                   "SBB length=20;checksum=000F;version=1;language=5;flags=1;"
                   "code date=2026/12/14;interface date=2026/12/14;"
                   "author=A\\x3BB\\x22;family=\\x3B\\x3B;name=\\x00x",
                   "end 3"}));
  EXPECT_EQ(formatRecord(kPress, {}),
            lines({"dravik change record 1 Press DB 1-49,200", "end 0"}));
}

TEST(RecordParseTest, ReadsWhatItWroteWithEitherLineEnd) {
  BlockFingerprint odd = recipeFingerprint();
  odd.author = "A;B\\x22";
  odd.family = ";";
  odd.name = "\\x00\\x3C;x\\x5C";
  odd.codeDate = "";
  odd.loadSize = 0;
  const RecordEntries samples[] = {
      {},
      {{1, std::nullopt}},
      {{1, recipeFingerprint()}, {2, std::nullopt}, {49, odd}, {200, odd}},
  };
  for (const RecordEntries& entries : samples) {
    std::string text = formatRecord(kPress, entries);
    EXPECT_EQ(parseRecord(text, kPress), entries) << text;
    std::string lf;
    for (char c : text) {
      if (c != '\r') lf += c;
    }
    EXPECT_EQ(parseRecord(lf, kPress), entries) << lf;
    // Without the last line end.
    lf.pop_back();
    EXPECT_EQ(parseRecord(lf, kPress), entries) << lf;
  }
  RecordOwner all{"Press", "DB", std::nullopt};
  RecordEntries wide = {{0, std::nullopt}, {65535, recipeFingerprint()}};
  EXPECT_EQ(parseRecord(formatRecord(all, wide), all), wide);
}

// A record with one line of kPress's good record replaced: line 0 the
// header, 1 "DB3 unread", 2 the DB10 line, 3 the end line.
std::string recordWith(size_t line, const std::string& text) {
  std::vector<std::string> good = {
      "dravik change record 1 Press DB 1-49,200", "DB3 unread",
      std::string("DB10 ") + kRecipeFields, "end 2"};
  good[line] = text;
  std::string record;
  for (const std::string& l : good) record += l + "\r\n";
  return record;
}

// kRecipeFields with `from` replaced by `to`.
std::string recipeLineWith(const std::string& from, const std::string& to) {
  std::string fields = kRecipeFields;
  size_t at = fields.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return "DB10 " + fields.replace(at, from.size(), to);
}

struct UnreadableCase {
  const char* why;
  std::string text;
};

TEST(RecordParseTest, EveryKindOfUnreadableRecord) {
  ASSERT_TRUE(
      parseRecord(recordWith(0, "dravik change record 1 Press DB 1-49,200"),
                  kPress)
          .has_value());
  const std::string header = "dravik change record 1 Press DB 1-49,200";
  const UnreadableCase cases[] = {
      {"empty", ""},
      {"header alone", header + "\r\n"},
      {"no header", "end 0\r\n"},
      {"another version",
       recordWith(0, "dravik change record 3 Press DB 1-49,200")},
      {"another profile",
       recordWith(0, "dravik change record 1 Presse DB 1-49,200")},
      {"another type",
       recordWith(0, "dravik change record 1 Press FB 1-49,200")},
      {"another selection",
       recordWith(0, "dravik change record 1 Press DB 1-49")},
      {"all blocks", recordWith(0, "dravik change record 1 Press DB all")},
      {"header with a blank after it", recordWith(0, header + " ")},
      {"another block type", recordWith(1, "FB3 unread")},
      {"lower-case block type", recordWith(1, "db3 unread")},
      {"no number", recordWith(1, "DB unread")},
      {"number with a leading zero", recordWith(1, "DB03 unread")},
      {"negative number", recordWith(1, "DB-3 unread")},
      {"number too high", recordWith(1, "DB65536 unread")},
      {"huge number", recordWith(1, "DB99999999999999999999 unread")},
      {"number outside the selection", recordWith(1, "DB50 unread")},
      {"duplicate line", recordWith(1, std::string("DB10 ") + kRecipeFields)},
      {"lines out of order", recordWith(1, "DB11 unread")},
      {"two blanks", recordWith(1, "DB3  unread")},
      {"no blank", recordWith(1, "DB3unread")},
      {"nothing after the number", recordWith(1, "DB3 ")},
      {"unread misspelt", recordWith(1, "DB3 Unread")},
      {"unread with more", recordWith(1, "DB3 unread;")},
      {"CR inside a line", recordWith(1, "DB3 unread\r")},
      {"empty line", recordWith(1, "")},
      {"unknown field", recordWith(2, recipeLineWith("flags=1", "flag=1"))},
      {"fields out of order",
       recordWith(
           2, recipeLineWith("version=1;language=5", "language=5;version=1"))},
      {"missing field", recordWith(2, recipeLineWith("flags=1;", ""))},
      {"missing last field", recordWith(2, recipeLineWith(";name=RECIPE", ""))},
      {"extra field",
       recordWith(2, recipeLineWith("name=RECIPE", "name=RECIPE;x=1"))},
      {"trailing separator",
       recordWith(2, recipeLineWith("name=RECIPE", "name=RECIPE;"))},
      {"field without value sign",
       recordWith(2, recipeLineWith("flags=1", "flags1"))},
      {"blank around a value",
       recordWith(2, recipeLineWith("flags=1", "flags= 1"))},
      {"load size out of range",
       recordWith(2, recipeLineWith("load size=1116", "load size=4294967296"))},
      {"MC7 size out of range",
       recordWith(2, recipeLineWith("MC7 size=1024", "MC7 size=65536"))},
      {"local data out of range",
       recordWith(2, recipeLineWith("local data=0", "local data=65536"))},
      {"SBB length out of range",
       recordWith(2, recipeLineWith("SBB length=20", "SBB length=65536"))},
      {"version out of range",
       recordWith(2, recipeLineWith("version=1", "version=256"))},
      {"language out of range",
       recordWith(2, recipeLineWith("language=5", "language=256"))},
      {"flags out of range",
       recordWith(2, recipeLineWith("flags=1", "flags=256"))},
      {"number with a sign",
       recordWith(2, recipeLineWith("flags=1", "flags=+1"))},
      {"number with a leading zero",
       recordWith(2, recipeLineWith("flags=1", "flags=01"))},
      {"empty number", recordWith(2, recipeLineWith("flags=1", "flags="))},
      {"checksum in lower case",
       recordWith(2, recipeLineWith("checksum=1A2B", "checksum=1a2b"))},
      {"checksum too short",
       recordWith(2, recipeLineWith("checksum=1A2B", "checksum=A2B"))},
      {"checksum too long",
       recordWith(2, recipeLineWith("checksum=1A2B", "checksum=1A2B0"))},
      {"raw quote in a text",
       recordWith(2, recipeLineWith("author=ACME", "author=AC\"ME"))},
      {"raw angle bracket in a text",
       recordWith(2, recipeLineWith("name=RECIPE", "name=<b>"))},
      {"raw byte above 0x7E in a text",
       recordWith(2, recipeLineWith("name=RECIPE", "name=\xC3\xA4"))},
      {"tab in a text", recordWith(2, recipeLineWith("family=", "family=\t"))},
      {"malformed escape",
       recordWith(2, recipeLineWith("author=ACME", "author=\\x4"))},
      {"escape of a kept byte",
       recordWith(2, recipeLineWith("author=ACME", "author=\\x41"))},
      {"lower-case escape",
       recordWith(2, recipeLineWith("author=ACME", "author=\\x0a"))},
      {"trailing zero byte",
       recordWith(2, recipeLineWith("author=ACME", "author=A\\x00"))},
      {"escape in a number",
       recordWith(2, recipeLineWith("flags=1", "flags=1\\x3B"))},
      {"raw byte in a date",
       recordWith(
           2, recipeLineWith("code date=2026/12/14", "code date=2026|12|14"))},
      {"end count too low", recordWith(3, "end 1")},
      {"end count too high", recordWith(3, "end 3")},
      {"end count with a leading zero", recordWith(3, "end 02")},
      {"end without count", recordWith(3, "end")},
      {"END", recordWith(3, "END 2")},
      {"no end line",
       recordWith(0, header).substr(0, recordWith(0, header).rfind("end 2"))},
      {"line after end", recordWith(0, header) + "DB11 unread\r\n"},
      {"empty line after end", recordWith(0, header) + "\r\n"},
      {"second end", recordWith(0, header) + "end 2\r\n"},
  };
  for (const UnreadableCase& c : cases) {
    EXPECT_FALSE(parseRecord(c.text, kPress).has_value()) << c.why;
  }
}

// kPress's record holding one item of every form and a lost baseline: DB3
// changed, DB10 changed back, DB11 added, DB12 added and removed, DB20
// removed, DB21 removed and back. 1797330727 is 2026-12-15T10:32:07Z.
ChangeRecord heldRecord() {
  BlockFingerprint newer = recipeFingerprint();
  newer.checksum = 0x3C4D;
  ChangeRecord record;
  record.baseline = {{3, recipeFingerprint()},
                     {10, recipeFingerprint()},
                     {20, recipeFingerprint()},
                     {21, recipeFingerprint()},
                     {30, std::nullopt}};
  record.lost = LostBaseline{1797330000, "line 7 malformed"};
  record.held = {
      {3, {1797330727, newer, false, std::nullopt}},
      {10, {1797330728, recipeFingerprint(), true, newer}},
      {11, {1797330729, newer, false, std::nullopt}},
      {12, {1797330730, std::nullopt, true, newer}},
      {20, {1797330731, std::nullopt, false, std::nullopt}},
      {21, {1797330732, recipeFingerprint(), true, std::nullopt}},
  };
  return record;
}

std::string newerFields() {
  std::string fields = kRecipeFields;
  return fields.replace(fields.find("1A2B"), 4, "3C4D");
}

TEST(RecordFormatTest, VersionTwoOnlyWhenSomethingIsHeld) {
  const std::string recipe = std::string(" ") + kRecipeFields;
  EXPECT_EQ(
      formatChangeRecord(kPress, heldRecord()),
      lines({"dravik change record 2 Press DB 1-49,200", "DB3" + recipe,
             "DB10" + recipe, "DB20" + recipe, "DB21" + recipe, "DB30 unread",
             "lost since=2026-12-15T10:20:00Z line 7 malformed",
             "held DB3 since=2026-12-15T10:32:07Z " + newerFields(),
             "held DB10 since=2026-12-15T10:32:08Z back " + newerFields(),
             "held DB11 since=2026-12-15T10:32:09Z " + newerFields(),
             "held DB12 since=2026-12-15T10:32:10Z back " + newerFields(),
             "held DB20 since=2026-12-15T10:32:11Z removed",
             "held DB21 since=2026-12-15T10:32:12Z back removed", "end 12"}));
  // Nothing held: version 1, byte for byte, which older builds read.
  ChangeRecord quiet = heldRecord();
  quiet.held.clear();
  quiet.lost.reset();
  EXPECT_EQ(formatChangeRecord(kPress, quiet),
            formatRecord(kPress, quiet.baseline));
  // A reason with bytes a line could stumble on is escaped.
  ChangeRecord lost;
  lost.lost = LostBaseline{0, "a\r\n\"b\""};
  EXPECT_EQ(formatChangeRecord(kPress, lost),
            lines({"dravik change record 2 Press DB 1-49,200",
                   "lost since=1970-01-01T00:00:00Z a\\x0D\\x0A\\x22b\\x22",
                   "end 1"}));
}

TEST(RecordParseTest, ReadsVersionTwoBackAndVersionOneAsNothingHeld) {
  ChangeRecord record = heldRecord();
  EXPECT_EQ(parseChangeRecord(formatChangeRecord(kPress, record), kPress),
            record);
  ChangeRecord lostOnly;
  lostOnly.lost = LostBaseline{5, ""};
  EXPECT_EQ(parseChangeRecord(formatChangeRecord(kPress, lostOnly), kPress),
            lostOnly);
  // A version-2 header with nothing held is read too.
  EXPECT_EQ(
      parseChangeRecord(
          lines({"dravik change record 2 Press DB 1-49,200", "end 0"}), kPress),
      ChangeRecord{});
  // parseRecord gives the baseline of either version.
  EXPECT_EQ(parseRecord(formatChangeRecord(kPress, record), kPress),
            record.baseline);
  const std::string v1 =
      recordWith(0, "dravik change record 1 Press DB 1-49,200");
  std::optional<ChangeRecord> read = parseChangeRecord(v1, kPress);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->held.empty());
  EXPECT_FALSE(read->lost.has_value());
  EXPECT_EQ(read->baseline.size(), 2u);
}

// heldRecord()'s text with line `line` (0 the header) replaced by `text`.
std::string heldRecordWith(size_t line, const std::string& text) {
  std::vector<std::string> all =
      splitLines(formatChangeRecord(kPress, heldRecord()));
  all[line] = text;
  std::string record;
  for (const std::string& l : all) record += l + "\r\n";
  return record;
}

TEST(RecordParseTest, EveryKindOfUnreadableVersionTwoRecord) {
  const std::string newer = newerFields();
  const std::string since = "since=2026-12-15T10:32:07Z ";
  // Lines of heldRecord()'s text: 1-5 the baseline, 6 lost, 7-12 held (DB3,
  // DB10, DB11, DB12, DB20, DB21), 13 the end.
  const UnreadableCase cases[] = {
      {"held line in version 1",
       heldRecordWith(0, "dravik change record 1 Press DB 1-49,200")},
      {"baseline line after a held one",
       heldRecordWith(12, "DB40 " + std::string(kRecipeFields))},
      {"lost after a held line",
       heldRecordWith(12, "lost since=2026-12-15T10:32:07Z x")},
      {"lost without reason blank",
       heldRecordWith(6, "lost since=2026-12-15T10:32:07Z")},
      {"lost with a raw quote", heldRecordWith(6, "lost " + since + "\"")},
      {"lost with a bad time",
       heldRecordWith(6, "lost since=2026-12-15T10:32:07 x")},
      {"held out of order", heldRecordWith(8, "held DB2 " + since + newer)},
      {"held twice", heldRecordWith(8, "held DB3 " + since + newer)},
      {"held outside the selection",
       heldRecordWith(12, "held DB60 " + since + "removed")},
      {"held of another type", heldRecordWith(7, "held FB3 " + since + newer)},
      {"held over an unread line",
       heldRecordWith(12, "held DB30 " + since + newer)},
      {"held as the baseline is",
       heldRecordWith(7, "held DB3 " + since + kRecipeFields)},
      {"back by way of the baseline",
       heldRecordWith(8, "held DB10 " + since + "back " + kRecipeFields)},
      {"removed without a baseline line",
       heldRecordWith(9, "held DB11 " + since + "removed")},
      {"back removed without a baseline line",
       heldRecordWith(10, "held DB12 " + since + "back removed")},
      {"held without time", heldRecordWith(7, "held DB3 " + newer)},
      {"held with a local time",
       heldRecordWith(7, "held DB3 since=2026-12-15T10:32:07 " + newer)},
      {"held with an impossible date",
       heldRecordWith(7, "held DB3 since=2026-02-30T10:32:07Z " + newer)},
      {"held with two blanks", heldRecordWith(7, "held DB3  " + since + newer)},
      {"held with nothing after the time",
       heldRecordWith(11, "held DB20 since=2026-12-15T10:32:07Z")},
      {"held REMOVED", heldRecordWith(11, "held DB20 " + since + "REMOVED")},
      {"held with bad fields",
       heldRecordWith(7, "held DB3 " + since + "load size=1")},
      {"end counting the baseline only", heldRecordWith(13, "end 5")},
  };
  for (const UnreadableCase& c : cases) {
    EXPECT_FALSE(parseChangeRecord(c.text, kPress).has_value()) << c.why;
  }
}

TEST(RecordParseTest, RefusesMoreThanItsLimitsOfLinesAndBytes) {
  RecordOwner all{"P", "DB", std::nullopt};
  // 65,536 lines: the header, 65,534 block lines, the end line.
  RecordEntries entries;
  for (int number = 0; number < 65534; ++number)
    entries.emplace(number, std::nullopt);
  std::string record = formatRecord(all, entries);
  EXPECT_EQ(parseRecord(record, all), entries);
  entries.emplace(65534, std::nullopt);
  EXPECT_FALSE(parseRecord(formatRecord(all, entries), all).has_value());

  // A readable record of exactly kMaxRecordBytes is read; one byte more is
  // refused. Long lines: every text as long as its field allows.
  BlockFingerprint longest = recipeFingerprint();
  longest.loadSize = 4294967295u;
  longest.codeDate = longest.interfaceDate =
      escapeText(std::string(11, '\x01'));
  longest.author = longest.family = escapeText(std::string(8, '\x01'));
  longest.name = "xxxxxxxx";
  // A line's bytes but for its block number's digits.
  const size_t lineBytes = formatRecord(all, {{0, longest}}).size() -
                           formatRecord(all, {}).size() - 1;
  RecordEntries full;
  size_t bytes = formatRecord(all, {}).size();
  for (int number = 0; bytes <= kMaxRecordBytes; ++number) {
    full.emplace(number, longest);
    bytes += lineBytes + std::to_string(number).size();
  }
  ASSERT_GT(formatRecord(all, full).size(), kMaxRecordBytes);
  size_t excess = formatRecord(all, full).size() - kMaxRecordBytes;
  ASSERT_LT(excess, 8 * full.size());
  // Shorten names, up to eight bytes each, until the record fits exactly.
  for (auto& [number, fingerprint] : full) {
    size_t cut = std::min<size_t>(excess, 8);
    fingerprint->name.resize(8 - cut);
    excess -= cut;
    if (excess == 0) break;
  }
  std::string exact = formatRecord(all, full);
  ASSERT_EQ(exact.size(), kMaxRecordBytes);
  ASSERT_LE(full.size() + 2, kMaxRecordLines);
  EXPECT_EQ(parseRecord(exact, all), full);
  full.begin()->second->name += "x";
  std::string over = formatRecord(all, full);
  ASSERT_EQ(over.size(), kMaxRecordBytes + 1);
  EXPECT_FALSE(parseRecord(over, all).has_value());
}

}  // namespace
}  // namespace dravik
