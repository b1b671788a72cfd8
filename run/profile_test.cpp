// The profile reader on the fake platform: keys, values, the connection type
// letter, the PLC type's normalisation and Errors 1006 and 1007, with the
// whole error document compared.
#include "run/profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "testing/documents.h"

namespace dravik {
namespace {

constexpr char kPath[] = "/inst/Press7.prf";

// The three settings every profile needs.
constexpr char kRequired[] =
    "IP-Addr....: 127.0.0.1\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n";

const std::string kError1007 =
    earlyErrorDocument("Error 1007: Profile Parameters invalid...");

class ProfileTest : public ::testing::Test {
 protected:
  void addFile(const std::string& path, const std::string& contents) {
    platform.files[path] = contents;
  }

  // Reads `contents` as the profile in a fresh run; what the run wrote to
  // standard output is in platform.console.
  bool readContents(const std::string& contents) {
    addFile(kPath, contents);
    return readFresh();
  }

  bool readFresh() {
    platform.console.clear();
    document = makeResultDocument(OutputStyle::Xml, platform);
    read = readProfile(platform, kPath, *document);
    return read.has_value();
  }

  const ProfileSettings& settings() const { return *read; }

  FakePlatform platform;
  std::unique_ptr<ResultDocument> document;
  std::optional<ProfileSettings> read;
};

TEST_F(ProfileTest, ReadsTheExampleProfile) {
  ASSERT_TRUE(
      readContents("IP-Addr....: 127.0.0.20\r\n"
                   "SPS-Rack...: 0\r\n"
                   "SPS-Slot...: 2\r\n"
                   "SPS-Type...: S7 - 300\r\n"
                   "SPS-ConTyp.: OP\r\n"
                   "Description: Press line 7\r\n"
                   "* DB12: Pump station 3\r\n"));
  EXPECT_EQ(settings().address, "127.0.0.20");
  EXPECT_EQ(settings().rackText, "0");
  EXPECT_EQ(settings().slotText, "2");
  EXPECT_EQ(settings().rack, 0);
  EXPECT_EQ(settings().slot, 2);
  EXPECT_EQ(settings().plcType, "S7-300");
  EXPECT_EQ(settings().family, PlcFamily::S7);
  EXPECT_EQ(settings().connectionType, 2);
  EXPECT_EQ(settings().description, "Press line 7");
  EXPECT_EQ(settings().localTsapText, "");
  EXPECT_EQ(settings().remoteTsapText, "");
  EXPECT_EQ(settings().profileName, "");
  EXPECT_EQ(settings().portText, "");
  EXPECT_EQ(settings().port, 0);
  EXPECT_EQ(settings().maxTimeText, "");
  EXPECT_EQ(settings().maxTimeSeconds, 0);
  EXPECT_EQ(platform.console, "");
}

struct KeyCase {
  std::string line;
  std::string ProfileSettings::*field;
  std::string value;
};

TEST_F(ProfileTest, EachKeyFillsItsFieldAndOnlyTheExactKeyCounts) {
  const KeyCase cases[] = {
      {"IP-Addr....: 127.0.0.9", &ProfileSettings::address, "127.0.0.9"},
      {"SPS-Rack...: 1", &ProfileSettings::rackText, "1"},
      {"SPS-Slot...: 3", &ProfileSettings::slotText, "3"},
      {"SPS-Type...: LOGO!", &ProfileSettings::plcType, "LOGO!"},
      {"SPS-Local..: 01.00", &ProfileSettings::localTsapText, "01.00"},
      {"SPS-Remote.: 02.00", &ProfileSettings::remoteTsapText, "02.00"},
      {"SPS-Profile: Press7.prf", &ProfileSettings::profileName, "Press7.prf"},
      {"Description: Press line 7", &ProfileSettings::description,
       "Press line 7"},
      {"SPS-Port...: 1102", &ProfileSettings::portText, "1102"},
      {"SPS-MaxTime: 55", &ProfileSettings::maxTimeText, "55"},
      {"SPS-MaxTime:55", &ProfileSettings::maxTimeText, ""},
      {"SPS-Maxtime: 55", &ProfileSettings::maxTimeText, ""},
      // Different case, a missing blank, a shifted key: no setting line.
      {"ip-addr....: 127.0.0.9", &ProfileSettings::address, "127.0.0.1"},
      {"IP-ADDR....: 127.0.0.9", &ProfileSettings::address, "127.0.0.1"},
      {"IP-Addr....:127.0.0.9", &ProfileSettings::address, "127.0.0.1"},
      {"IP-Addr...: 127.0.0.9", &ProfileSettings::address, "127.0.0.1"},
      {" IP-Addr....: 127.0.0.9", &ProfileSettings::address, "127.0.0.1"},
      {"description: Press", &ProfileSettings::description, ""},
      {"Description:Press", &ProfileSettings::description, ""},
      {"Description:", &ProfileSettings::description, ""},
      {"sps-profile: Press7.prf", &ProfileSettings::profileName, ""},
      // The value starts at character 14 whatever it holds.
      {"Description:  Press ", &ProfileSettings::description, " Press "},
      {"Description: \tPress\t", &ProfileSettings::description, "\tPress\t"},
      {"Description: a<b&c", &ProfileSettings::description, "a<b&c"},
  };
  for (const KeyCase& c : cases) {
    ASSERT_TRUE(readContents(std::string(kRequired) + c.line + "\r\n"))
        << c.line;
    EXPECT_EQ(settings().*c.field, c.value) << c.line;
  }
}

// The identity key: only its 14th character counts, and only "N" or "n"
// keeps the watch from reading the identity; the last line wins.
TEST_F(ProfileTest, TheIdentityKeyRefusesTheReadingOnlyWithN) {
  const struct {
    std::string lines;
    bool readIdentity;
  } cases[] = {
      {"", true},
      {"SPS-Ident..: No\r\n", false},
      {"SPS-Ident..: no\r\n", false},
      {"SPS-Ident..: N\r\n", false},
      {"SPS-Ident..: Yes\r\n", true},
      {"SPS-Ident..: \r\n", true},
      {"SPS-Ident..:  No\r\n", true},
      {"SPS-IDENT..: No\r\n", true},
      {"SPS-Ident..: No\r\nSPS-Ident..: Yes\r\n", true},
      {"SPS-Ident..: Yes\r\nSPS-Ident..: Never\r\n", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(readContents(std::string(kRequired) + c.lines)) << c.lines;
    EXPECT_EQ(settings().readIdentity, c.readIdentity) << c.lines;
  }
}

TEST_F(ProfileTest, ValuesAreTakenUnchangedUpTo99Characters) {
  std::string longText(120, 'd');
  ASSERT_TRUE(
      readContents("IP-Addr....: 127.0.0.1 \r\n"
                   "SPS-Rack...: 0\r\n"
                   "SPS-Slot...: 2\n"
                   "Description: " +
                   longText +
                   "\r\n"
                   "SPS-Profile: " +
                   std::string(99, 'p') + "\n"));
  // A trailing blank stays part of the value.
  EXPECT_EQ(settings().address, "127.0.0.1 ");
  EXPECT_EQ(settings().description, std::string(99, 'd'));
  EXPECT_EQ(settings().profileName, std::string(99, 'p'));
}

TEST_F(ProfileTest, TheLastLineOfAKeyWinsEvenWhenEmpty) {
  ASSERT_TRUE(readContents(std::string(kRequired) +
                           "Description: First\r\n"
                           "Description: Second\r\n"
                           "SPS-Type...: S7-300\r\n"
                           "SPS-Type...: S7-1500\r\n"));
  EXPECT_EQ(settings().description, "Second");
  EXPECT_EQ(settings().plcType, "S7-1500");

  ASSERT_TRUE(readContents(std::string(kRequired) + "Description: First\r\n"
                                                    "Description: \r\n"));
  EXPECT_EQ(settings().description, "");

  // A key line that ends right after the key replaces a good address.
  EXPECT_FALSE(readContents(std::string(kRequired) + "IP-Addr....: \r\n"));
  EXPECT_EQ(platform.console, kError1007);
  EXPECT_FALSE(readContents(std::string(kRequired) + "SPS-Slot...: \n"));
  EXPECT_EQ(platform.console, kError1007);
}

struct ConnectionTypeCase {
  std::string lines;
  int16_t connectionType;
};

TEST_F(ProfileTest, ConnectionTypeFromCharacter14) {
  const ConnectionTypeCase cases[] = {
      {"", 1},
      {"SPS-ConTyp.: PG\r\n", 1},
      {"SPS-ConTyp.: OP\r\n", 2},
      {"SPS-ConTyp.: S7 Basic\r\n", 3},
      {"SPS-ConTyp.: pg\r\n", 0},
      {"SPS-ConTyp.: \r\n", 0},
      {"SPS-ConTyp.: X\r\n", 0},
      {"SPS-ConTyp.:  PG\r\n", 0},
      {"SPS-ConTyp.: Pxyz\r\n", 1},
      {"SPS-ConTyp.: Other\r\n", 2},
      {"SPS-ConTyp.: OP\r\nSPS-ConTyp.: \r\n", 0},
      {"SPS-ConTyp.: OP\r\nSPS-ConTyp.: S\r\n", 3},
      {"sps-contyp.: OP\r\n", 1},
  };
  for (const ConnectionTypeCase& c : cases) {
    ASSERT_TRUE(readContents(std::string(kRequired) + c.lines)) << c.lines;
    EXPECT_EQ(settings().connectionType, c.connectionType) << c.lines;
  }
}

TEST_F(ProfileTest, PlcTypeLosesTheBlanksAroundTheDashOfS7) {
  const std::pair<std::string, std::string> cases[] = {
      {"S7 - 300", "S7-300"},
      {"S7 - 1500 ", "S7-1500 "},
      {"S7 - ", "S7-"},
      {"S7-1500", "S7-1500"},
      {"S7 -300", "S7 -300"},
      {"s7 - 300", "s7 - 300"},
      {" S7 - 300", " S7 - 300"},
      {"LOGO!", "LOGO!"},
      {"", ""},
  };
  for (const auto& [type, normalised] : cases) {
    ASSERT_TRUE(
        readContents(std::string(kRequired) + "SPS-Type...: " + type + "\r\n"))
        << type;
    EXPECT_EQ(settings().plcType, normalised) << type;
  }
  std::string longType = "S7 - " + std::string(94, 't');
  ASSERT_TRUE(readContents(std::string(kRequired) + "SPS-Type...: " + longType +
                           "\r\n"));
  EXPECT_EQ(settings().plcType, "S7-" + std::string(94, 't'));
}

struct FamilyCase {
  std::string typeLines;
  PlcFamily family;
};

TEST_F(ProfileTest, OnlyTheExactTypeTextLogoIsALogoAndTheConnectionKeepsIt) {
  const FamilyCase cases[] = {
      {"SPS-Type...: LOGO!\r\n", PlcFamily::Logo},
      // Case, blanks and anything after the text count; nothing is trimmed.
      {"SPS-Type...: logo!\r\n", PlcFamily::S7},
      {"SPS-Type...: Logo!\r\n", PlcFamily::S7},
      {"SPS-Type...: LOGO\r\n", PlcFamily::S7},
      {"SPS-Type...: LOGO! \r\n", PlcFamily::S7},
      {"SPS-Type...:  LOGO!\r\n", PlcFamily::S7},
      {"SPS-Type...: LOGO!\t\r\n", PlcFamily::S7},
      {"SPS-Type...: LOGO!\r\r\n", PlcFamily::S7},
      {"SPS-Type...: LOGO! 8\r\n", PlcFamily::S7},
      {"SPS-Type...: LOGO!", PlcFamily::Logo},
      {"SPS-Type...: LOGO!\n", PlcFamily::Logo},
      {"sps-type...: LOGO!\r\n", PlcFamily::S7},
      {"SPS-Type...: S7 - 300\r\n", PlcFamily::S7},
      {"SPS-Type...: \r\n", PlcFamily::S7},
      {"", PlcFamily::S7},
      // The last type line decides.
      {"SPS-Type...: LOGO!\r\nSPS-Type...: S7 - 300\r\n", PlcFamily::S7},
      {"SPS-Type...: S7 - 300\r\nSPS-Type...: LOGO!\r\n", PlcFamily::Logo},
  };
  for (const FamilyCase& c : cases) {
    ASSERT_TRUE(readContents(std::string(kRequired) + c.typeLines))
        << c.typeLines;
    EXPECT_EQ(settings().family, c.family) << c.typeLines;
    EXPECT_EQ(plcFamilyOf(settings().plcType), c.family) << c.typeLines;
    EXPECT_EQ(connectionSettingsOf(settings()).family, c.family) << c.typeLines;
    // A LOGO! is reached by its TSAPs and has no clock to read.
    EXPECT_EQ(connectsByTsaps(c.family), c.family == PlcFamily::Logo);
    EXPECT_EQ(hasClock(c.family), c.family == PlcFamily::S7);
  }
}

TEST_F(ProfileTest, KeepsNothingOfAProfileReadBefore) {
  ASSERT_TRUE(readContents(std::string(kRequired) +
                           "Description: Press line 7\r\nSPS-Port...: 1102\r\n"
                           "SPS-MaxTime: 30\r\n"));
  ASSERT_TRUE(readContents(kRequired));
  EXPECT_EQ(settings().description, "");
  EXPECT_EQ(settings().port, 0);
  EXPECT_EQ(settings().maxTimeSeconds, 0);
}

TEST_F(ProfileTest, MissingProfileIsError1006WithThePathAsJoined) {
  const std::string expected = missingProfileDocument(kPath);
  // No file at all.
  EXPECT_FALSE(readFresh());
  EXPECT_EQ(platform.console, expected);

  // A directory of that name.
  platform.directories.insert(kPath);
  EXPECT_FALSE(readFresh());
  EXPECT_EQ(platform.console, expected);
  platform.directories.clear();

  // A file that exists but cannot be read.
  addFile(kPath, kRequired);
  platform.unreadable.insert(kPath);
  EXPECT_FALSE(readFresh());
  EXPECT_EQ(platform.console, expected);
}

TEST_F(ProfileTest, Error1006InTheLineStylesIsTheBareMessage) {
  for (OutputStyle style : {OutputStyle::Statistic, OutputStyle::Context}) {
    platform.console.clear();
    std::unique_ptr<ResultDocument> lines = makeResultDocument(style, platform);
    EXPECT_FALSE(readProfile(platform, "/inst/", *lines).has_value());
    EXPECT_EQ(platform.console, "Error 1006: Profile /inst/ missing...\r\n");
  }
}

struct InvalidCase {
  std::string contents;
  bool valid;
};

TEST_F(ProfileTest, IncompleteOrInvalidSettingsAreError1007) {
  const std::string address = "IP-Addr....: 127.0.0.1\r\n";
  const std::string rack = "SPS-Rack...: 0\r\n";
  const std::string slot = "SPS-Slot...: 2\r\n";
  const InvalidCase cases[] = {
      {"", false},
      {"\r\n\r\n", false},
      {std::string("\0\xFF\x01\r\n\x80\x90", 7), false},
      {rack + slot, false},
      {address + slot, false},
      {address + rack, false},
      {address + rack + slot, true},
      // Rack and slot are decimal 32-bit integers, nothing after the digits.
      {address + "SPS-Rack...: 0 \r\n" + slot, false},
      {address + "SPS-Rack...: x\r\n" + slot, false},
      {address + rack + "SPS-Slot...: 2x\r\n", false},
      {address + rack + "SPS-Slot...: 0x2\r\n", false},
      {address + rack + "SPS-Slot...: 2.0\r\n", false},
      {address + rack + "SPS-Slot...: 2147483648\r\n", false},
      {address + "SPS-Rack...:  0\r\n" + slot, true},
      {address + "SPS-Rack...: +1\r\n" + slot, true},
      // A remote TSAP carries racks 0 to 7 and slots 0 to 31; anything else
      // would address another rack, slot or connection type.
      {address + "SPS-Rack...: 7\r\n" + slot, true},
      {address + "SPS-Rack...: 8\r\n" + slot, false},
      {address + "SPS-Rack...: -1\r\n" + slot, false},
      {address + "SPS-Rack...:  -3\r\n" + slot, false},
      {address + rack + "SPS-Slot...: 31\r\n", true},
      {address + rack + "SPS-Slot...: 32\r\n", false},
      {address + rack + "SPS-Slot...: -1\r\n", false},
      {address + rack + "SPS-Slot...: 2147483647\r\n", false},
      {address + "SPS-Rack...: 2147483647\r\nSPS-Slot...: -2147483648\r\n",
       false},
      // Only the LOGO! route, which connects by TSAPs, skips the range check;
      // it still needs decimal numbers.
      {address + "SPS-Rack...: 8\r\nSPS-Slot...: 32\r\nSPS-Type...: LOGO!\r\n",
       true},
      {address + "SPS-Rack...: -1\r\nSPS-Slot...: 2147483647\r\n" +
           "SPS-Type...: LOGO!\r\n",
       true},
      {address + "SPS-Rack...: x\r\n" + slot + "SPS-Type...: LOGO!\r\n", false},
      {address + "SPS-Rack...: 8\r\n" + slot + "SPS-Type...: LOGO! 8\r\n",
       false},
      {address + "SPS-Rack...: 8\r\n" + slot + "SPS-Type...: S7 - 300\r\n",
       false},
      // Addresses longer than 15 characters never reach the library.
      {"IP-Addr....: 127.000.000.001\r\n" + rack + slot, true},
      {"IP-Addr....: 127.000.000.0001\r\n" + rack + slot, false},
      {"IP-Addr....: " + std::string(99, '1') + "\r\n" + rack + slot, false},
      // The port is optional; when named it must be 1 to 65535.
      {address + rack + slot + "SPS-Port...: 1\r\n", true},
      {address + rack + slot + "SPS-Port...: 102\r\n", true},
      {address + rack + slot + "SPS-Port...: 65535\r\n", true},
      {address + rack + slot + "SPS-Port...: 0\r\n", false},
      {address + rack + slot + "SPS-Port...: 65536\r\n", false},
      {address + rack + slot + "SPS-Port...: -102\r\n", false},
      {address + rack + slot + "SPS-Port...: abc\r\n", false},
      {address + rack + slot + "SPS-Port...: 102 \r\n", false},
      {address + rack + slot + "SPS-Port...: \r\n", false},
      // The time limit is optional; when named it is 1 to 3600 seconds,
      // read like rack and slot.
      {address + rack + slot + "SPS-MaxTime: 1\r\n", true},
      {address + rack + slot + "SPS-MaxTime: 55\r\n", true},
      {address + rack + slot + "SPS-MaxTime: 3600\r\n", true},
      {address + rack + slot + "SPS-MaxTime:  +55\r\n", true},
      {address + rack + slot + "SPS-MaxTime: 0055\r\n", true},
      {address + rack + slot + "SPS-MaxTime: 0\r\n", false},
      {address + rack + slot + "SPS-MaxTime: 3601\r\n", false},
      {address + rack + slot + "SPS-MaxTime: -55\r\n", false},
      {address + rack + slot + "SPS-MaxTime: 55 \r\n", false},
      {address + rack + slot + "SPS-MaxTime: 55s\r\n", false},
      {address + rack + slot + "SPS-MaxTime: 5.5\r\n", false},
      {address + rack + slot + "SPS-MaxTime: 2147483648\r\n", false},
      {address + rack + slot + "SPS-MaxTime: 99999999999999999999\r\n", false},
      {address + rack + slot + "SPS-MaxTime: \r\n", false},
      {address + rack + slot + "SPS-MaxTime: 55\r\nSPS-MaxTime: \r\n", false},
      {address + rack + slot + "SPS-MaxTime: x\r\nSPS-MaxTime: 55\r\n", true},
      // The TSAP texts are not checked here.
      {address + rack + slot + "SPS-Type...: LOGO!\r\nSPS-Local..: \r\n", true},
  };
  for (const InvalidCase& c : cases) {
    EXPECT_EQ(readContents(c.contents), c.valid) << c.contents;
    EXPECT_EQ(platform.console, c.valid ? "" : kError1007) << c.contents;
  }
}

TEST_F(ProfileTest, ConvertsRackSlotAndPort) {
  ASSERT_TRUE(
      readContents("IP-Addr....: 127.0.0.1\r\n"
                   "SPS-Rack...:  +3\r\n"
                   "SPS-Slot...: +12\r\n"
                   "SPS-Port...: 1102\r\n"));
  EXPECT_EQ(settings().rackText, " +3");
  EXPECT_EQ(settings().rack, 3);
  EXPECT_EQ(settings().slot, 12);
  EXPECT_EQ(settings().port, 1102);
}

struct MaxTimeCase {
  std::string text;
  int seconds;
};

TEST_F(ProfileTest, ConvertsTheTimeLimit) {
  const MaxTimeCase cases[] = {
      {"", 0},
      {"SPS-MaxTime: 1\r\n", 1},
      {"SPS-MaxTime: 55\r\n", 55},
      {"SPS-MaxTime:   0055\r\n", 55},
      {"SPS-MaxTime: +3600\r\n", 3600},
      {"SPS-MaxTime: 10\r\nSPS-MaxTime: 20\r\n", 20},
  };
  for (const MaxTimeCase& c : cases) {
    ASSERT_TRUE(readContents(std::string(kRequired) + c.text)) << c.text;
    EXPECT_EQ(settings().maxTimeSeconds, c.seconds) << c.text;
  }
}

TEST_F(ProfileTest, OverLongLinesAndForeignLinesAreSkipped) {
  ASSERT_TRUE(readContents(std::string(100000, 'z') + "\r\n" + kRequired +
                           "IP-Addr....: 127.0.0.3" + std::string(5000, ' ') +
                           "\r\n" + "# comment\r\n" +
                           "IP-Addr....: 127.0.0.4"));
  EXPECT_EQ(settings().address, "127.0.0.4");
}

}  // namespace
}  // namespace dravik
