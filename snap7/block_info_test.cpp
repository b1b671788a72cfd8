// What Snap7's client makes of a block's information record, against a
// scripted peer on loopback: the code and interface dates are the civil dates
// of the PLC's day counts in every time zone
// (deps/patches/080-block-dates-in-utc.patch), and a record shorter than the
// whole leaves the fields beyond its length empty instead of taking them from
// an earlier answer (081-block-info-within-its-length.patch).
#include <gtest/gtest.h>
#include <snap7.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "testing/block_info_text.h"
#include "testing/scripted_peer.h"

namespace dravik {
namespace {

// The fields of a record as a PLC sends them.
struct Record {
  int flags = 0;
  int language = 0;
  int number = 0;
  uint32_t loadSize = 0;
  int codeDay = 0;  // days after 1984/01/01
  int interfaceDay = 0;
  int sbbLength = 0;
  int localData = 0;
  int mc7Size = 0;
  std::string author;
  std::string family;
  std::string name;
  int version = 0;
  int checksum = 0;
};

void putWord(std::string& bytes, size_t at, int value) {
  bytes[at] = static_cast<char>((value >> 8) & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// The 78 bytes of a whole record, from its first byte after the length.
std::string recordBytes(const Record& r) {
  std::string bytes(78, '\0');
  bytes[0] = 0x01;            // constant
  putWord(bytes, 2, 0x004A);  // constants
  putWord(bytes, 4, 0x2200);
  putWord(bytes, 6, 0x7070);
  bytes[8] = 0x01;
  bytes[9] = static_cast<char>(r.flags);
  bytes[10] = static_cast<char>(r.language);
  bytes[11] = 0x0A;  // a data block
  putWord(bytes, 12, r.number);
  putWord(bytes, 14, static_cast<int>(r.loadSize >> 16));
  putWord(bytes, 16, static_cast<int>(r.loadSize & 0xFFFF));
  putWord(bytes, 26, r.codeDay);
  putWord(bytes, 32, r.interfaceDay);
  putWord(bytes, 34, r.sbbLength);
  putWord(bytes, 38, r.localData);
  putWord(bytes, 40, r.mc7Size);
  bytes.replace(42, r.author.size(), r.author);
  bytes.replace(50, r.family.size(), r.family);
  bytes.replace(58, r.name.size(), r.name);
  bytes[66] = static_cast<char>(r.version);
  putWord(bytes, 68, r.checksum);
  return bytes;
}

// The PLC's answer to a block information request: the record's first
// `length` bytes, announced as `length` bytes. The PDU reference is the
// request's (answerRequest).
std::string blockInfoAnswer(const Record& record, int length = 78) {
  std::string data = "\xFF\x09??" + recordBytes(record).substr(0, length);
  putWord(data, 2, length);
  // User data: answer, group block functions, sub-function block info.
  std::string parameters("\x00\x01\x12\x08\x12\x83\x03\x00\x00\x00\x00\x00",
                         12);
  std::string header("\x32\x07\x00\x00\x00\x00\x00\x0C??", 10);
  putWord(header, 8, static_cast<int>(data.size()));
  std::string telegram =
      std::string("\x03\x00??\x02\xF0\x80", 7) + header + parameters + data;
  putWord(telegram, 2, static_cast<int>(telegram.size()));
  return telegram;
}

// Snap7's client connected to a peer that answers its set-up and then each
// block information request with the next of `answers`.
class BlockInfoClient {
 public:
  explicit BlockInfoClient(const std::vector<std::string>& answers)
      : peer_(script(answers)), client_(Cli_Create()) {
    uint16_t port = peer_.port();
    Cli_SetParam(client_, p_u16_RemotePort, &port);
    connected_ = Cli_ConnectTo(client_, "127.0.0.1", 0, 2);
  }
  ~BlockInfoClient() {
    Cli_Disconnect(client_);
    Cli_Destroy(&client_);
  }

  int connected() const { return connected_; }

  // The next block's information, or the client's error.
  std::string next(int number) {
    TS7BlockInfo info{};
    int result = Cli_GetAgBlockInfo(client_, Block_DB, number, &info);
    if (result != 0) return "error " + std::to_string(result);
    return blockInfoText(info);
  }

 private:
  static std::vector<Step> script(const std::vector<std::string>& answers) {
    std::vector<Step> steps = {readRequest(), answer(kConnectConfirm),
                               readRequest(), answer(kNegotiateAnswer)};
    for (const std::string& telegram : answers) {
      steps.push_back(readRequest());
      steps.push_back(answerRequest(telegram));
    }
    return steps;
  }

  ScriptedPeer peer_;
  S7Object client_;
  int connected_ = -1;
};

// Sets TZ for the life of the guard, then puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(Snap7BlockInfoTest, DatesAreTheCivilDatesOfTheDayCountsWestOfGreenwich) {
  struct DateCase {
    int day;
    const char* date;
  };
  const DateCase cases[] = {
      {0, "1984/01/01"},     {59, "1984/02/29"},   {60, "1984/03/01"},
      {5800, "1999/11/18"},  {5903, "2000/02/29"}, {15688, "2026/12/14"},
      {65535, "2163/06/06"},
  };
  for (const char* zone :
       {"America/New_York", "Pacific/Honolulu", "UTC", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    TimeZone timeZone(zone);
    std::vector<std::string> answers;
    for (const DateCase& c : cases) {
      Record record;
      record.number = 1;
      record.codeDay = c.day;
      record.interfaceDay = c.day;
      answers.push_back(blockInfoAnswer(record));
    }
    BlockInfoClient client(answers);
    ASSERT_EQ(client.connected(), 0);
    for (const DateCase& c : cases) {
      EXPECT_EQ(
          client.next(1),
          std::string("type 10, DB1, language 0, flags 0, load 0, code ") +
              c.date + ", interface " + c.date +
              ", SBB 0, local 0, MC7 0, author '', family '', name '', "
              "version 0, checksum 0")
          << "day " << c.day;
    }
  }
}

TEST(Snap7BlockInfoTest, ShortRecordLeavesTheFieldsBeyondItsLengthEmpty) {
  Record whole;
  whole.flags = 1;
  whole.language = 5;
  whole.number = 10;
  whole.loadSize = 1116;
  whole.codeDay = 15688;
  whole.interfaceDay = 15687;
  whole.sbbLength = 20;
  whole.localData = 4;
  whole.mc7Size = 1024;
  whole.author = "ACME";
  whole.family = "X";
  whole.name = "RECIPE";
  whole.version = 17;
  whole.checksum = 0x1A2B;
  const std::string wholeText =
      "type 10, DB10, language 5, flags 1, load 1116, code 2026/12/14, "
      "interface 2026/12/13, SBB 20, local 4, MC7 1024, author 'ACME', "
      "family 'X', name 'RECIPE', version 17, checksum 6699";

  Record next;
  next.flags = 2;
  next.language = 1;
  next.number = 11;
  next.loadSize = 70000;
  next.codeDay = 5800;
  next.interfaceDay = 5801;
  next.sbbLength = 34;
  next.localData = 8;
  next.mc7Size = 36;
  next.author = "BETA";
  next.family = "FAMILY";
  next.name = "OTHER";
  next.version = 2;
  next.checksum = 0xBEEF;
  // What every length holds: the fields from the flags to the local data.
  const std::string head =
      "type 10, DB11, language 1, flags 2, load 70000, code 1999/11/18, "
      "interface 1999/11/19, SBB 34, local 8, ";

  struct LengthCase {
    int length;
    std::string rest;
  };
  const LengthCase cases[] = {
      {40, "MC7 0, author '', family '', name '', version 0, checksum 0"},
      {41, "MC7 0, author '', family '', name '', version 0, checksum 0"},
      {42, "MC7 36, author '', family '', name '', version 0, checksum 0"},
      {49, "MC7 36, author '', family '', name '', version 0, checksum 0"},
      {58,
       "MC7 36, author 'BETA', family 'FAMILY', name '', version 0, "
       "checksum 0"},
      {69,
       "MC7 36, author 'BETA', family 'FAMILY', name 'OTHER', version 2, "
       "checksum 0"},
      {70,
       "MC7 36, author 'BETA', family 'FAMILY', name 'OTHER', version 2, "
       "checksum 48879"},
      {78,
       "MC7 36, author 'BETA', family 'FAMILY', name 'OTHER', version 2, "
       "checksum 48879"},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE("record of " + std::to_string(c.length) + " bytes");
    BlockInfoClient client({blockInfoAnswer(whole),
                            blockInfoAnswer(next, c.length),
                            blockInfoAnswer(whole)});
    ASSERT_EQ(client.connected(), 0);
    EXPECT_EQ(client.next(10), wholeText);
    EXPECT_EQ(client.next(11), head + c.rest);
    // The short record leaves nothing behind for the next block either.
    EXPECT_EQ(client.next(10), wholeText);
  }
}

}  // namespace
}  // namespace dravik
