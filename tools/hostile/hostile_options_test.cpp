// dravik-hostile-plc's --info against the real Snap7 client: the record it
// serves for a chosen block of each type, every field read back, its own
// record elsewhere; and the mistakes in --info, each with its message.
#include "tools/hostile/hostile_options.h"

#include <gtest/gtest.h>
#include <snap7.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"
#include "testing/programs.h"
#include "testing/loopback_client.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

// The record of a block that no --info names: `type` is the record's block
// type, `language` the type's own.
std::string ownRecord(int type, int number, int language, int load) {
  return "type " + std::to_string(type) + ", DB" + std::to_string(number) +
         ", language " + std::to_string(language) + ", flags 1, load " +
         std::to_string(load) +
         ", code 1999/11/18, interface 1999/11/18, SBB 20, local 0, MC7 " +
         std::to_string(number) +
         ", author 'HOSTILE', family 'PLCTEST', name 'BLOCK', version 0, "
         "checksum 0";
}

const std::string kNotHeld = "error: CPU : Item not available";

TEST(HostileInfoTest, ServesTheChosenRecordOfEachTypeAndItsOwnElsewhere) {
  struct Read {
    int type;  // Block_OB, ...
    int number;
    std::string expected;  // the whole record the client reads
  };
  struct InfoCase {
    std::vector<std::string> plc;  // the PLC's arguments
    std::vector<Read> reads;       // in this order
  };
  const std::vector<InfoCase> cases = {
      // Every key, on a code block; an unlisted block keeps the PLC's own
      // record; another type stays refused.
      {{"--type", "FC", "--blocks", "7", "--info",
        "FC7:checksum=1A2B,load=1116,mc7=1024,local=6,sbb=22,version=3,"
        "language=2,flags=7,code-date=2026/12/14,interface-date=2026/12/13,"
        "author=ACME,family=X,name=RECIPE"},
       {{Block_FC, 7,
         "type 12, DB7, language 2, flags 7, load 1116, code 2026/12/14, "
         "interface 2026/12/13, SBB 22, local 6, MC7 1024, author 'ACME', "
         "family 'X', name 'RECIPE', version 3, checksum 6699"},
        {Block_FC, 8, ownRecord(12, 8, 1, 108)},
        {Block_DB, 7, kNotHeld}}},
      // Repeated for one block: a later key wins, the others add up.
      {{"--type", "OB", "--blocks", "1,35", "--info",
        "OB1:checksum=1,load=5,author=FIRST", "--info",
        "OB1:checksum=beef,name=MAIN", "--info", "OB35:code-date=2000/02/29"},
       {{Block_OB, 1,
         "type 8, DB1, language 1, flags 1, load 5, code 1999/11/18, "
         "interface 1999/11/18, SBB 20, local 0, MC7 1, author 'FIRST', "
         "family 'PLCTEST', name 'MAIN', version 0, checksum 48879"},
        {Block_OB, 35,
         "type 8, DB35, language 1, flags 1, load 135, code 2000/02/29, "
         "interface 1999/11/18, SBB 20, local 0, MC7 35, author 'HOSTILE', "
         "family 'PLCTEST', name 'BLOCK', version 0, checksum 0"}}},
      // The highest values; load= wins over --load-size for its block; a
      // block --blocks does not list is served too.
      {{"--load-size", "4000", "--info",
        "DB2:checksum=FFFF,load=2147483647,mc7=65535,local=65535,sbb=65535,"
        "version=255,language=255,flags=255,code-date=2163/06/06,"
        "interface-date=1984/01/01,author=12345678,family=fam ily,name=N",
        "--info", "DB500:mc7=0"},
       {{Block_DB, 1, ownRecord(10, 1, 5, 4000)},
        {Block_DB, 2,
         "type 10, DB2, language 255, flags 255, load 2147483647, code "
         "2163/06/06, interface 1984/01/01, SBB 65535, local 65535, MC7 "
         "65535, author '12345678', family 'fam ily', name 'N', version 255, "
         "checksum 65535"},
        {Block_DB, 500,
         "type 10, DB500, language 5, flags 1, load 4000, code 1999/11/18, "
         "interface 1999/11/18, SBB 20, local 0, MC7 0, author 'HOSTILE', "
         "family 'PLCTEST', name 'BLOCK', version 0, checksum 0"}}},
      // The lowest values, on block 0.
      {{"--type", "SDB", "--blocks", "0", "--info",
        "SDB0:checksum=0,load=0,mc7=0,local=0,sbb=0,version=0,language=0,"
        "flags=0,code-date=1984/01/01,interface-date=1984/01/02"},
       {{Block_SDB, 0,
         "type 11, DB0, language 0, flags 0, load 0, code 1984/01/01, "
         "interface 1984/01/02, SBB 0, local 0, MC7 0, author 'HOSTILE', "
         "family 'PLCTEST', name 'BLOCK', version 0, checksum 0"}}},
      // The other types.
      {{"--type", "FB", "--info", "FB65535:version=1,family=LIB"},
       {{Block_FB, 65535,
         "type 14, DB65535, language 1, flags 1, load 65635, code "
         "1999/11/18, interface 1999/11/18, SBB 20, local 0, MC7 65535, "
         "author 'HOSTILE', family 'LIB', name 'BLOCK', version 1, checksum "
         "0"}}},
      {{"--type", "SFB", "--info", "SFB4:checksum=ABCD"},
       {{Block_SFB, 4,
         "type 15, DB4, language 1, flags 1, load 104, code 1999/11/18, "
         "interface 1999/11/18, SBB 20, local 0, MC7 4, author 'HOSTILE', "
         "family 'PLCTEST', name 'BLOCK', version 0, checksum 43981"}}},
      {{"--type", "SFC", "--info", "SFC20:language=3,local=18"},
       {{Block_SFC, 20,
         "type 13, DB20, language 3, flags 1, load 120, code 1999/11/18, "
         "interface 1999/11/18, SBB 20, local 18, MC7 20, author 'HOSTILE', "
         "family 'PLCTEST', name 'BLOCK', version 0, checksum 0"}}},
      // The nonsense at info spoils the load size, the dates and the MC7
      // size, chosen or not; the other chosen values stay.
      {{"--at", "info", "--do", "nonsense", "--info",
        "DB1:load=5,mc7=6,code-date=2026/12/14,interface-date=2026/12/13,"
        "author=ACME,checksum=1"},
       {{Block_DB, 1,
         "type 10, DB1, language 5, flags 1, load -1, code 2163/06/06, "
         "interface 2163/06/06, SBB 20, local 0, MC7 65535, author 'ACME', "
         "family 'PLCTEST', name 'BLOCK', version 0, checksum 1"}}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.plc));
    auto plc = startHostilePlc(c.plc);
    LoopbackS7Client client;
    ASSERT_EQ(client.connect(plc->port()), 0);
    for (const Read& read : c.reads) {
      EXPECT_EQ(client.blockInfo(read.type, read.number), read.expected);
    }
  }
}

TEST(HostileInfoTest, WithoutInfoEachTypeReportsThePlcsOwnRecord) {
  // Block type, the record's type, the type's language.
  const struct {
    const char* name;
    int type;
    int recordType;
    int language;
  } types[] = {
      {"OB", Block_OB, 8, 1},    {"FB", Block_FB, 14, 1},
      {"FC", Block_FC, 12, 1},   {"DB", Block_DB, 10, 5},
      {"SFB", Block_SFB, 15, 1}, {"SFC", Block_SFC, 13, 1},
      {"SDB", Block_SDB, 11, 5},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.name);
    auto plc = startHostilePlc({"--type", t.name});
    LoopbackS7Client client;
    ASSERT_EQ(client.connect(plc->port()), 0);
    EXPECT_EQ(client.blockInfo(t.type, 30),
              ownRecord(t.recordType, 30, t.language, 130));
  }
}

TEST(HostileInfoTest, RefusesMistakesInInfoWithTheirMessages) {
  const std::string form =
      "--info takes TN:KEY=VALUE,... (T OB, FB, FC, DB, SFB, SFC or SDB; N "
      "0-65535), not '";
  auto notAPair = [](const std::string& pair, const std::string& info) {
    return "--info: '" + pair + "' in '" + info +
           "' is not KEY=VALUE with a KEY of checksum, load, mc7, local, sbb, "
           "version, language, flags, code-date, interface-date, author, "
           "family, name";
  };
  const std::string number = "takes a number from 0 to ";
  const std::string date =
      "takes a date YYYY/MM/DD from 1984/01/01 to 2163/06/06, not '";
  const std::string text = "takes 1 to 8 printable ASCII characters, not '";
  // --info for a function block, after --type FC.
  auto fc = [](const std::string& info) {
    return std::vector<std::string>{"--type", "FC", "--info", info};
  };
  const std::vector<std::pair<std::vector<std::string>, std::string>> mistakes =
      {
          // A block of a type it does not hold, whichever option comes first.
          {{"--info", "FC7:load=1"},
           "--info names FC7, which it does not hold: it holds blocks of "
           "type DB only (--type)"},
          {{"--info", "OB1:load=1", "--type", "OB", "--info", "DB0:load=1"},
           "--info names DB0, which it does not hold: it holds blocks of "
           "type OB only (--type)"},
          // The block.
          {fc("XB1:load=1"), form + "XB1:load=1'"},
          {fc("fc1:load=1"), form + "fc1:load=1'"},
          {fc("FC:load=1"), form + "FC:load=1'"},
          {fc("1:load=1"), form + "1:load=1'"},
          {fc("FC65536:load=1"), form + "FC65536:load=1'"},
          {fc("FC-1:load=1"), form + "FC-1:load=1'"},
          {fc("FC1"), form + "FC1'"},
          // The keys.
          {fc("FC1:"), notAPair("", "FC1:")},
          {fc("FC1:size=1"), notAPair("size=1", "FC1:size=1")},
          {fc("FC1:load"), notAPair("load", "FC1:load")},
          {fc("FC1:load=1,"), notAPair("", "FC1:load=1,")},
          // Each value's range.
          {fc("FC1:load=2147483648"),
           "--info: load " + number + "2147483647, not '2147483648'"},
          {fc("FC1:load=-1"),
           "--info: load " + number + "2147483647, not '-1'"},
          {fc("FC1:mc7=65536"), "--info: mc7 " + number + "65535, not '65536'"},
          {fc("FC1:local=65536"),
           "--info: local " + number + "65535, not '65536'"},
          {fc("FC1:sbb=65536"), "--info: sbb " + number + "65535, not '65536'"},
          {fc("FC1:checksum=10000"),
           "--info: checksum takes 1 to 4 hexadecimal digits, not '10000'"},
          {fc("FC1:checksum=0x12"),
           "--info: checksum takes 1 to 4 hexadecimal digits, not '0x12'"},
          {fc("FC1:version=256"),
           "--info: version " + number + "255, not '256'"},
          {fc("FC1:language=256"),
           "--info: language " + number + "255, not '256'"},
          {fc("FC1:flags=256"), "--info: flags " + number + "255, not '256'"},
          {fc("FC1:code-date=2026/02/29"),
           "--info: code-date " + date + "2026/02/29'"},
          {fc("FC1:code-date=1983/12/31"),
           "--info: code-date " + date + "1983/12/31'"},
          {fc("FC1:interface-date=2163/06/07"),
           "--info: interface-date " + date + "2163/06/07'"},
          {fc("FC1:interface-date=2026-12-14"),
           "--info: interface-date " + date + "2026-12-14'"},
          {fc("FC1:author=NINECHARS"), "--info: author " + text + "NINECHARS'"},
          {fc("FC1:name="), "--info: name " + text + "'"},
          {fc("FC1:family=caf\xC3\xA9"),
           "--info: family " + text + "caf\xC3\xA9'"},
      };
  ChildOptions quiet;
  quiet.discardErrors = true;
  for (const auto& [args, message] : mistakes) {
    SCOPED_TRACE(testing::PrintToString(args));
    hostile::HostileOptions options;
    std::string error;
    EXPECT_FALSE(hostile::parseOptions(args, options, error));
    EXPECT_EQ(error, message);
    // The program stops at the mistake, before it listens.
    std::vector<std::string> run = args;
    run.insert(run.end(), {"--port", "0", "--time-limit", "1"});
    RunResult result =
        runProgram(kHostilePlcProgram, run, quiet, kRunLimitSeconds);
    EXPECT_EQ(result.howItEnded(), "exit status 2");
    EXPECT_EQ(result.output, "");
  }
}

// --error: the S7 error a refusal answers with (0xD209 without it).
TEST(HostileErrorTest, ReadsTheErrorOfARefusal) {
  const std::vector<std::pair<std::vector<std::string>, int>> accepted = {
      {{}, 0xD209},
      {{"--error", "0x8104"}, 0x8104},
      {{"--error", "0XD241"}, 0xD241},
      {{"--error", "4660"}, 0x1234},
      {{"--error", "1"}, 1},
      {{"--error", "0xFFFF"}, 0xFFFF},
  };
  for (const auto& [args, code] : accepted) {
    SCOPED_TRACE(testing::PrintToString(args));
    hostile::HostileOptions options;
    std::string error;
    EXPECT_TRUE(hostile::parseOptions(args, options, error)) << error;
    EXPECT_EQ(options.refusalError, code);
  }
  for (const char* value : {"0", "0x10000", "8104h", "-1", ""}) {
    SCOPED_TRACE(value);
    hostile::HostileOptions options;
    std::string error;
    EXPECT_FALSE(hostile::parseOptions({"--error", value}, options, error));
  }
}

TEST(HostileInfoTest, HelpTellsInfoAndTheRecordsOwnValues) {
  RunResult run = runProgram(kHostilePlcProgram, {"--help"}, "", 60);
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* fact :
       {"--info TN:KEY=VALUE,...", "code-date=YYYY/MM/DD",
        "T must be the type of --type", "whether --blocks lists",
        "author HOSTILE, family PLCTEST",
        "code and interface date 1999/11/18"}) {
    EXPECT_NE(run.output.find(fact), std::string::npos) << fact;
  }
}

}  // namespace
}  // namespace dravik
