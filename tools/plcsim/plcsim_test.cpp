// dravik-plcsim against the real Snap7 client: what the end-to-end tests
// rely on when they point the sensor at it.
#include <gtest/gtest.h>
#include <snap7.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "plc/diagnostic_events.h"
#include "testing/block_info_text.h"
#include "testing/child_process.h"
#include "testing/programs.h"
#include "testing/raw_s7_connection.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

// A Snap7 client connected to the simulator, by rack and slot or by TSAPs.
class Client {
 public:
  Client() : client_(Cli_Create()) {}
  ~Client() {
    Cli_Disconnect(client_);
    Cli_Destroy(&client_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int connect(int port, int rack = 0, int slot = 2) {
    setPort(port);
    return Cli_ConnectTo(client_, "127.0.0.1", rack, slot);
  }
  int connectByTsap(int port, uint16_t local, uint16_t remote) {
    setPort(port);
    int result = Cli_SetConnectionParams(client_, "127.0.0.1", local, remote);
    return result != 0 ? result : Cli_Connect(client_);
  }
  S7Object handle() const { return client_; }

  std::vector<int> dataBlockNumbers() {
    static TS7BlocksOfType numbers;
    int count = static_cast<int>(std::size(numbers));
    int result = Cli_ListBlocksOfType(client_, Block_DB, &numbers, &count);
    EXPECT_EQ(result, 0) << errorText(result);
    return result != 0 ? std::vector<int>{}
                       : std::vector<int>(numbers, numbers + count);
  }

  static std::string errorText(int code) {
    char text[1024] = {};
    Cli_ErrorText(code, text, sizeof text);
    return text;
  }

 private:
  void setPort(int port) {
    uint16_t value = static_cast<uint16_t>(port);
    ASSERT_EQ(Cli_SetParam(client_, p_u16_RemotePort, &value), 0);
  }

  S7Object client_;
};

std::string writeBlocksFile(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name + "." + std::to_string(getpid());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct BlockCase {
  int number;
  int size;
};

TEST(PlcSimTest, ServesDataBlocksInRegistrationOrderWithSizePlus92) {
  const std::vector<BlockCase> blocks = {{3, 10},        {1, 100}, {200, 0},
                                         {65535, 65535}, {17, 1},  {2, 4096}};
  std::string file =
      writeBlocksFile("plcsim_blocks", "# number size\n\n17 1\r\n 2   4096\n");
  auto sim = startPlcSim({"--db", "3:10", "--db", "1:100", "--db", "200:0",
                          "--db", "65535:65535", "--blocks", file});
  std::remove(file.c_str());
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);

  std::vector<int> expectedNumbers;
  for (const BlockCase& block : blocks) expectedNumbers.push_back(block.number);
  EXPECT_EQ(client.dataBlockNumbers(), expectedNumbers);

  TS7BlocksList counts{};
  ASSERT_EQ(Cli_ListBlocks(client.handle(), &counts), 0);
  EXPECT_EQ(counts.DBCount, static_cast<int>(blocks.size()));
  EXPECT_EQ(counts.OBCount + counts.FBCount + counts.FCCount + counts.SFBCount +
                counts.SFCCount + counts.SDBCount,
            0);

  for (const BlockCase& block : blocks) {
    TS7BlockInfo info{};
    ASSERT_EQ(
        Cli_GetAgBlockInfo(client.handle(), Block_DB, block.number, &info), 0)
        << "DB" << block.number;
    EXPECT_EQ(info.BlkNumber, block.number);
    EXPECT_EQ(info.MC7Size, block.size) << "DB" << block.number;
    EXPECT_EQ(info.LoadSize, block.size + 92) << "DB" << block.number;
  }
}

TEST(PlcSimTest, ReportsTheChosenBlockInformationAndItsOwnElsewhere) {
  struct InfoCase {
    int number;
    int size;
    std::vector<std::string> info;  // --info values for the block
    std::string expected;           // what the client reads
  };
  const std::vector<InfoCase> cases = {
      {10,
       36,
       {"DB10:checksum=1A2B,load=1116,mc7=1024,local=6,sbb=22,version=3,"
        "language=2,flags=7,code-date=2026/12/14,interface-date=2026/12/13,"
        "author=ACME,family=X,name=RECIPE"},
       "type 10, DB10, language 2, flags 7, load 1116, code 2026/12/14, "
       "interface 2026/12/13, SBB 22, local 6, MC7 1024, author 'ACME', "
       "family 'X', name 'RECIPE', version 3, checksum 6699"},
      {11,
       40,
       {"DB11:checksum=beef"},
       "type 10, DB11, language 5, flags 1, load 132, code 1999/11/18, "
       "interface 1999/11/18, SBB 20, local 0, MC7 40, author '', family '', "
       "name '', version 1, checksum 48879"},
      {12,
       44,
       {"DB12:checksum=1,load=5,author=FIRST",
        "DB12:checksum=FFFF,load=2147483647,mc7=65535,local=65535,"
        "sbb=65535,version=255,language=255,flags=255,"
        "code-date=2163/06/06,interface-date=1984/01/01,author=12345678,"
        "family=fam ily,name=N"},
       "type 10, DB12, language 255, flags 255, load 2147483647, code "
       "2163/06/06, interface 1984/01/01, SBB 65535, local 65535, MC7 65535, "
       "author '12345678', family 'fam ily', name 'N', version 255, checksum "
       "65535"},
      {13,
       48,
       {"DB13:load=0,mc7=0,sbb=0,version=0,language=0,flags=0,"
        "code-date=2000/02/29,interface-date=2000/03/01"},
       "type 10, DB13, language 0, flags 0, load 0, code 2000/02/29, "
       "interface 2000/03/01, SBB 0, local 0, MC7 0, author '', family '', "
       "name '', version 0, checksum 0"},
      {14,
       100,
       {},
       "type 10, DB14, language 5, flags 1, load 192, code 1999/11/18, "
       "interface 1999/11/18, SBB 20, local 0, MC7 100, author '', family '', "
       "name '', version 1, checksum 0"},
  };
  std::vector<std::string> args;
  for (const InfoCase& c : cases) {
    args.insert(args.end(), {"--db", std::to_string(c.number) + ":" +
                                         std::to_string(c.size)});
    for (const std::string& info : c.info) {
      args.insert(args.end(), {"--info", info});
    }
  }
  auto sim = startPlcSim(args);
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  for (const InfoCase& c : cases) {
    TS7BlockInfo info{};
    ASSERT_EQ(Cli_GetAgBlockInfo(client.handle(), Block_DB, c.number, &info), 0)
        << "DB" << c.number;
    EXPECT_EQ(blockInfoText(info), c.expected);
  }
}

TEST(PlcSimTest, WithoutInfoEveryBlockReportsTheServersOwnRecord) {
  auto sim = startPlcSim({"--db", "1:100", "--db", "65535:65535"});
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  const std::pair<int, const char*> expected[] = {
      {1,
       "type 10, DB1, language 5, flags 1, load 192, code 1999/11/18, "
       "interface 1999/11/18, SBB 20, local 0, MC7 100, author '', family '', "
       "name '', version 1, checksum 0"},
      {65535,
       "type 10, DB65535, language 5, flags 1, load 65627, code 1999/11/18, "
       "interface 1999/11/18, SBB 20, local 0, MC7 65535, author '', family "
       "'', name '', version 1, checksum 0"},
  };
  for (auto [number, text] : expected) {
    TS7BlockInfo info{};
    ASSERT_EQ(Cli_GetAgBlockInfo(client.handle(), Block_DB, number, &info), 0);
    EXPECT_EQ(blockInfoText(info), text);
  }
}

TEST(PlcSimTest, AnswersOnlyDataBlocksItHolds) {
  auto sim = startPlcSim({"--db", "5:8"});
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  TS7BlockInfo info{};
  const std::vector<std::pair<int, int>> missing = {
      {Block_DB, 6}, {Block_OB, 1}, {Block_FB, 5}, {Block_SDB, 0}};
  for (auto [type, number] : missing) {
    int result = Cli_GetAgBlockInfo(client.handle(), type, number, &info);
    EXPECT_EQ(Client::errorText(result), "CPU : Item not available")
        << "type " << type << " number " << number;
  }
}

TEST(PlcSimTest, PlcWithoutDataBlocksListsNone) {
  auto sim = startPlcSim({"--no-blocks"});
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  TS7BlocksList counts{};
  ASSERT_EQ(Cli_ListBlocks(client.handle(), &counts), 0);
  EXPECT_EQ(counts.DBCount, 0);
  static TS7BlocksOfType numbers;
  int count = static_cast<int>(std::size(numbers));
  int result =
      Cli_ListBlocksOfType(client.handle(), Block_DB, &numbers, &count);
  EXPECT_EQ(Client::errorText(result), "CPU : Item not available");
}

TEST(PlcSimTest, HoldsUpTo2048DataBlocks) {
  std::string text;
  std::vector<int> expected;
  for (int number = 2048; number >= 1; --number) {
    text += std::to_string(number) + " 2\n";
    expected.push_back(number);
  }
  std::string file = writeBlocksFile("plcsim_many", text);
  auto sim = startPlcSim({"--blocks", file});
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  EXPECT_EQ(client.dataBlockNumbers(), expected);

  std::ofstream(file, std::ios::app) << "4000 2\n";
  RunResult tooMany =
      runProgram(kPlcSimProgram, {"--port", "0", "--blocks", file}, "", 60);
  std::remove(file.c_str());
  EXPECT_EQ(tooMany.exitStatus, 2);
  EXPECT_EQ(tooMany.output, "");
}

TEST(PlcSimTest, AcceptsRackAndSlotOrTsapsAndAnswersTheClock) {
  auto sim = startPlcSim({"--db", "1:4"});
  struct Route {
    const char* name;
    int (*connect)(Client&, int port);
  };
  const Route routes[] = {
      {"rack 0 slot 2", [](Client& c, int p) { return c.connect(p, 0, 2); }},
      {"rack 0 slot 1", [](Client& c, int p) { return c.connect(p, 0, 1); }},
      {"LOGO! TSAPs 0x0100 0x0200",
       [](Client& c, int p) { return c.connectByTsap(p, 0x0100, 0x0200); }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    Client client;
    ASSERT_EQ(route.connect(client, sim->port()), 0);
    int connected = 0;
    EXPECT_EQ(Cli_GetConnected(client.handle(), &connected), 0);
    EXPECT_EQ(connected, 1);
    std::tm clock{};
    ASSERT_EQ(Cli_GetPlcDateTime(client.handle(), &clock), 0);
    // The server answers with its local time.
    clock.tm_isdst = -1;
    EXPECT_LT(std::abs(std::difftime(std::mktime(&clock), std::time(nullptr))),
              3600.0);
  }
}

// What Snap7's client reads from each family: the PDU size negotiated, and
// each function served ("") or refused with the text of the PLC's error.
TEST(PlcSimTest, PlaysEachFamily) {
  const std::string kNotAvailable = "CPU : Function not available";
  struct FamilyCase {
    std::vector<std::string> args;  // --family, or none
    int slot;                       // a slot it accepts, on rack 0
    int pduSize;
    std::string listAll, listOfType, blockInfo, clock;
  };
  const std::vector<FamilyCase> cases = {
      {{}, 2, 480, "", "", "", ""},
      {{"--family", "s7-300"}, 2, 240, "", "", "", ""},
      {{"--family", "s7-400"}, 3, 480, "", "", "", ""},
      {{"--family", "s7-1200"},
       1,
       240,
       kNotAvailable,
       kNotAvailable,
       kNotAvailable,
       kNotAvailable},
      {{"--family", "s7-1500"},
       1,
       480,
       kNotAvailable,
       kNotAvailable,
       kNotAvailable,
       kNotAvailable},
      {{"--family", "protected"},
       2,
       240,
       "",
       "",
       "CPU : Function not authorized for current protection level",
       ""},
  };
  auto text = [](int result) {
    return result == 0 ? std::string() : Client::errorText(result);
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--db", "7:40", "--db", "3:10"});
    auto sim = startPlcSim(args);
    Client client;
    ASSERT_EQ(client.connect(sim->port(), 0, c.slot), 0);
    int requested = 0;
    int negotiated = 0;
    ASSERT_EQ(Cli_GetPduLength(client.handle(), &requested, &negotiated), 0);
    EXPECT_EQ(requested, 480);
    EXPECT_EQ(negotiated, c.pduSize);

    TS7BlocksList counts{};
    EXPECT_EQ(text(Cli_ListBlocks(client.handle(), &counts)), c.listAll);
    static TS7BlocksOfType numbers;
    int count = static_cast<int>(std::size(numbers));
    EXPECT_EQ(
        text(Cli_ListBlocksOfType(client.handle(), Block_DB, &numbers, &count)),
        c.listOfType);
    TS7BlockInfo info{};
    EXPECT_EQ(text(Cli_GetAgBlockInfo(client.handle(), Block_DB, 7, &info)),
              c.blockInfo);
    std::tm clock{};
    EXPECT_EQ(text(Cli_GetPlcDateTime(client.handle(), &clock)), c.clock);
    // A refusal leaves the connection usable for the next request.
    EXPECT_EQ(text(Cli_GetAgBlockInfo(client.handle(), Block_DB, 3, &info)),
              c.blockInfo);
  }
}

// Each family answers on its own rack and slot and refuses any other with a
// COTP disconnect request, which Snap7's client reports as a bad PDU.
TEST(PlcSimTest, FamiliesAcceptTheirOwnRackAndSlot) {
  struct SlotCase {
    const char* family;
    std::vector<std::pair<int, int>> accepted;  // rack, slot
    std::vector<std::pair<int, int>> refused;
  };
  const std::vector<SlotCase> cases = {
      {"s7-300", {{0, 2}}, {{0, 1}, {0, 3}, {1, 2}, {0, 0}}},
      {"s7-400", {{0, 3}}, {{0, 2}, {0, 1}, {1, 3}}},
      {"s7-1200", {{0, 1}, {0, 0}}, {{0, 2}, {1, 1}}},
      {"s7-1500", {{0, 1}}, {{0, 0}, {0, 2}, {1, 1}}},
      {"protected", {{0, 2}}, {{0, 1}, {0, 3}}},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.family);
    auto sim = startPlcSim({"--family", c.family, "--db", "1:4"});
    for (auto [rack, slot] : c.accepted) {
      Client client;
      EXPECT_EQ(client.connect(sim->port(), rack, slot), 0)
          << "rack " << rack << " slot " << slot;
    }
    for (auto [rack, slot] : c.refused) {
      Client client;
      // Snap7's text, before the sensor trims it.
      EXPECT_EQ(Client::errorText(client.connect(sim->port(), rack, slot)),
                " ISO : Bad PDU format")
          << "rack " << rack << " slot " << slot;
    }
    // Every connection type (PG, OP, S7 Basic) is accepted on its slot.
    for (uint16_t type : {0x0100, 0x0200, 0x0300}) {
      Client client;
      auto [rack, slot] = c.accepted.front();
      uint16_t remote = static_cast<uint16_t>(type | (rack << 5) | slot);
      EXPECT_EQ(client.connectByTsap(sim->port(), 0x0100, remote), 0)
          << "remote TSAP " << remote;
    }
  }
}

// ---------------------------------------------------------------------------
// The station (--station): the system status list read through the real
// client and, where the client hides the wire, through a connection made by
// hand.

// `bytes` as upper-case hexadecimal pairs joined by blanks.
std::string hexText(const std::string& bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", byte);
    text += pair;
  }
  return text;
}

// Hexadecimal pairs (blanks between them ignored) as bytes.
std::string bytesOf(const std::string& hex) {
  std::string bytes;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return bytes;
}

std::string repeated(const std::string& hex, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += (all.empty() ? "" : " ") + hex;
  return all;
}

// Cli_ReadSZL of `id`, `index`: the LENTHDR, N_DR and records as the PLC
// sent them (the client's two header words turned back to big-endian), in
// hexadecimal, or "error: " and Snap7's text.
std::string readSzl(Client& client, int id, int index) {
  static TS7SZL answer;
  int size = static_cast<int>(sizeof answer);
  int result = Cli_ReadSZL(client.handle(), id, index, &answer, &size);
  if (result != 0) return "error: " + Client::errorText(result);
  std::string bytes(reinterpret_cast<const char*>(&answer),
                    static_cast<size_t>(size));
  for (size_t at : {size_t{0}, size_t{2}}) {
    if (bytes.size() < at + 2) break;
    uint16_t word = 0;
    std::memcpy(&word, bytes.data() + at, 2);
    bytes[at] = static_cast<char>(word >> 8);
    bytes[at + 1] = static_cast<char>(word & 0xFF);
  }
  return hexText(bytes);
}

// The records the station answers with its defaults, the CPU 315-2 PN/DP's.
const std::string kDefaultProtection =
    "00 04 00 01 00 00 00 01 00 02 00 00 00 00 56 56 10 01 33 7B 02 00 75 F4 " +
    repeated("00", 16);
const std::string kMlfb315 =
    "36 45 53 37 20 33 31 35 2D 32 45 48 31 34 2D 30 41 42 30 20";
const std::string kDefaultIdentification =
    "00 1C 00 04 00 01 " + kMlfb315 + " 00 C0 00 04 00 01 00 06 " + kMlfb315 +
    " 00 C0 00 04 00 01 00 07 " + repeated("20", 20) +
    " 00 C0 56 03 02 06 00 81 42 6F 6F 74 20 4C 6F 61 64 65 72 " +
    repeated("20", 9) + " 00 00 41 20 09 09";

// A record of the component identification: its index and `text` padded
// with zero bytes to 32.
std::string componentRecord(int index, const std::string& text) {
  std::string bytes = {0, static_cast<char>(index)};
  bytes += text;
  bytes.resize(2 + 32, '\0');
  return hexText(bytes);
}

const std::string kDefaultComponents =
    "00 22 00 0A " + componentRecord(1, "SNAP7-SERVER") + " " +
    componentRecord(2, "CPU 315-2 PN/DP") + " " + componentRecord(3, "") + " " +
    componentRecord(4, "Original Siemens Equipment") + " " +
    componentRecord(5, "S C-C2UR28922012") + " " +
    componentRecord(7, "CPU 315-2 PN/DP") + " " +
    componentRecord(8, "MMC 267FF11F") + " 00 09 00 2A F6 00 00 01 " +
    repeated("00", 26) + " " + componentRecord(0x0A, "") + " " +
    componentRecord(0x0B, "");

// The CPU 315's newest diagnostic entries, the newest first: 4302 STARTUP
// to RUN, 1381 request for a manual warm restart, 4301 STOP to STARTUP,
// 4304 STOP by the programming device, on Friday 1994/02/04 at 23:52:16.388,
// .387, .296 and 23:52:13.901.
const std::string kDefaultEntries[] = {
    "43 02 FF 68 C7 00 00 00 08 14 77 14 94 02 04 23 52 16 38 86",
    "13 81 FE 64 C7 72 43 04 08 14 77 14 94 02 04 23 52 16 38 76",
    "43 01 FF 46 C7 72 43 04 08 14 77 14 94 02 04 23 52 16 29 66",
    "43 04 FF 84 00 00 00 00 00 00 00 00 94 02 04 23 52 13 90 16"};
const std::string kDefaultBuffer =
    "00 14 00 04 " + kDefaultEntries[0] + " " + kDefaultEntries[1] + " " +
    kDefaultEntries[2] + " " + kDefaultEntries[3];

// An events= value of `count` entries of event 4304 a minute apart, the
// newest first, 2024/05/01 from 12:58:00 back: the entry of minute m is
// "43 04 FF 00 ... 24 05 01 12 m 00 00 04".
std::string minuteEvents(int count) {
  std::string events;
  for (int i = 0; i < count; ++i) {
    char item[40];
    std::snprintf(item, sizeof item, "%s4304@2024/05/01-12:%02d:00",
                  i == 0 ? "" : "+", 58 - i);
    events += item;
  }
  return events;
}

// The entries of minuteEvents from the newest, `count` of them.
std::string minuteEntries(int count) {
  std::string entries;
  for (int i = 0; i < count; ++i) {
    char entry[80];
    std::snprintf(entry, sizeof entry,
                  "%s43 04 FF 00 00 00 00 00 00 00 00 00 24 05 01 12 %02d 00 "
                  "00 04",
                  i == 0 ? "" : " ", 58 - i);
    entries += entry;
  }
  return entries;
}

TEST(PlcSimStationTest, AnswersFromItsValues) {
  struct StationCase {
    std::string station;  // the --station value
    int id, index;
    std::string expected;  // LENTHDR, N_DR, records
  };
  const std::string kSince = "since=2024/05/01-12:30:45";
  // 2024/05/01 was a Wednesday, weekday 4 counted from Sunday as 1.
  const std::string kSinceBytes = "24 05 01 12 30 45 00 04";
  const std::vector<StationCase> cases = {
      {kSince, 0x0424, 0,
       "00 14 00 01 51 44 FF 08 " + repeated("00", 8) + " " + kSinceBytes},
      {kSince, 0x0232, 4, "00 28 00 01 " + kDefaultProtection},
      {kSince, 0x0132, 4, "00 28 00 01 " + kDefaultProtection},
      {kSince, 0x0011, 0, kDefaultIdentification},
      // Each protection value in its place, the checksums little-endian.
      {"mode=stop,key=run,startup=wrst,switch-level=3,parameter-level=2,"
       "valid-level=2,ken-rel=0,hw=1:ABCD,program=FFFF:0",
       0x0232, 4,
       "00 28 00 01 00 04 00 03 00 02 00 02 00 01 00 02 00 00 00 00 01 00 CD "
       "AB FF FF 00 00 " +
           repeated("00", 16)},
      {"key=mres,startup=crst,ken-rel=a5,hw=FFFF:FFFF", 0x0132, 4,
       "00 28 00 01 00 04 00 01 00 00 00 01 00 04 00 01 00 00 00 A5 FF FF FF "
       "FF 02 00 75 F4 " +
           repeated("00", 16)},
      {"key=0,startup=0,parameter-level=3", 0x0232, 4,
       "00 28 00 01 00 04 00 01 00 03 00 01 00 00 00 00 00 00 56 56 10 01 33 "
       "7B 02 00 75 F4 " +
           repeated("00", 16)},
      // An H CPU alone, and an H system: the master on rack 0, the standby
      // on rack 1.
      {"h-cpus=1", 0x0232, 4, "00 28 00 01 F8" + kDefaultProtection.substr(2)},
      {"mode=run-redundant,h-cpus=2", 0x0232, 4,
       "00 28 00 02 F8" + kDefaultProtection.substr(2) + " F1" +
           kDefaultProtection.substr(2)},
      // The modes; 2023/12/31 was a Sunday.
      {"mode=stop," + kSince, 0x0424, 0,
       "00 14 00 01 51 44 FF 04 " + repeated("00", 8) + " " + kSinceBytes},
      {"mode=startup,since=2023/12/31-23:59:59", 0x0424, 0,
       "00 14 00 01 51 44 FF 06 " + repeated("00", 8) +
           " 23 12 31 23 59 59 00 01"},
      {"mode=hold,since=1990/01/01-00:00:00", 0x0424, 0,
       "00 14 00 01 51 44 FF 0A " + repeated("00", 8) +
           " 90 01 01 00 00 00 00 02"},
      {"mode=defect,since=2089/12/31-00:00:00", 0x0424, 0,
       "00 14 00 01 51 44 FF 0D " + repeated("00", 8) +
           " 89 12 31 00 00 00 00 07"},
      {"mode=run-redundant,since=2000/02/29-01:02:03", 0x0424, 0,
       "00 14 00 01 51 44 FF 09 " + repeated("00", 8) +
           " 00 02 29 01 02 03 00 03"},
      {"mode=no-power,since=2024/05/01-12:30:45", 0x0424, 0,
       "00 14 00 01 51 44 FF 0F " + repeated("00", 8) + " " + kSinceBytes},
      // The identification.
      {"order=6ES7 516-3AN01-0AB0,module-version=0,firmware=V2.9.4,"
       "boot-loader=B1.0.255",
       0x0011, 0,
       "00 1C 00 04 00 01 36 45 53 37 20 35 31 36 2D 33 41 4E 30 31 2D 30 41 "
       "42 30 20 00 C0 00 00 00 01 00 06 36 45 53 37 20 35 31 36 2D 33 41 4E "
       "30 31 2D 30 41 42 30 20 00 C0 00 00 00 01 00 07 " +
           repeated("20", 20) +
           " 00 C0 56 02 09 04 00 81 42 6F 6F 74 20 4C 6F 61 64 65 72 " +
           repeated("20", 9) + " 00 00 42 01 00 FF"},
      {"order=X,module-version=255,firmware=Z255.255.255", 0x0011, 0,
       "00 1C 00 04 00 01 58 " + repeated("20", 19) +
           " 00 C0 00 FF 00 01 00 06 58 " + repeated("20", 19) +
           " 00 C0 00 FF 00 01 00 07 " + repeated("20", 20) +
           " 00 C0 5A FF FF FF 00 81 42 6F 6F 74 20 4C 6F 61 64 65 72 " +
           repeated("20", 9) + " 00 00 41 20 09 09"},
      // A later key wins.
      {"mode=stop,mode=run," + kSince, 0x0424, 0,
       "00 14 00 01 51 44 FF 08 " + repeated("00", 8) + " " + kSinceBytes},
      // The component identification: every record, and one by one.
      {"mode=run", 0x001C, 0, kDefaultComponents},
      {"mode=run", 0x011C, 1,
       "00 22 00 01 " + componentRecord(1, "SNAP7-SERVER")},
      {"mode=run", 0x011C, 9,
       "00 22 00 01 00 09 00 2A F6 00 00 01 " + repeated("00", 26)},
      {"mode=run", 0x011C, 0x0B, "00 22 00 01 " + componentRecord(0x0B, "")},
      {"as-name=Press line 7,module-name=PLC A1,plant=Hall 3=Line 7,"
       "copyright=(C) ACME,serial=S C-X1Y2Z3,module-type=CPU 317-2 PN/DP,"
       "card=MMC 1A2B3C4D,location=Bay 7/north (+2)",
       0x001C, 0,
       "00 22 00 0A " + componentRecord(1, "Press line 7") + " " +
           componentRecord(2, "PLC A1") + " " +
           componentRecord(3, "Hall 3=Line 7") + " " +
           componentRecord(4, "(C) ACME") + " " +
           componentRecord(5, "S C-X1Y2Z3") + " " +
           componentRecord(7, "CPU 317-2 PN/DP") + " " +
           componentRecord(8, "MMC 1A2B3C4D") + " 00 09 00 2A F6 00 00 01 " +
           repeated("00", 26) + " " + componentRecord(0x0A, "") + " " +
           componentRecord(0x0B, "Bay 7/north (+2)")},
      {"card=MMC 1A2B3C4D", 0x011C, 8,
       "00 22 00 01 " + componentRecord(8, "MMC 1A2B3C4D")},
      // Each text at its field's length, and empty.
      {"as-name=" + std::string(24, 'A') + ",serial=" + std::string(24, '5'),
       0x011C, 1, "00 22 00 01 " + componentRecord(1, std::string(24, 'A'))},
      {"as-name=" + std::string(24, 'A') + ",serial=" + std::string(24, '5'),
       0x011C, 5, "00 22 00 01 " + componentRecord(5, std::string(24, '5'))},
      {"module-name=" + std::string(24, 'M'), 0x011C, 2,
       "00 22 00 01 " + componentRecord(2, std::string(24, 'M'))},
      {"copyright=" + std::string(26, '~'), 0x011C, 4,
       "00 22 00 01 " + componentRecord(4, std::string(26, '~'))},
      {"plant=" + std::string(32, 'P') + ",module-type=" +
           std::string(32, 'T') + ",card=" + std::string(32, 'C') +
           ",location=" + std::string(32, 'L'),
       0x001C, 0,
       "00 22 00 0A " + componentRecord(1, "SNAP7-SERVER") + " " +
           componentRecord(2, "CPU 315-2 PN/DP") + " " +
           componentRecord(3, std::string(32, 'P')) + " " +
           componentRecord(4, "Original Siemens Equipment") + " " +
           componentRecord(5, "S C-C2UR28922012") + " " +
           componentRecord(7, std::string(32, 'T')) + " " +
           componentRecord(8, std::string(32, 'C')) +
           " 00 09 00 2A F6 00 00 01 " + repeated("00", 26) + " " +
           componentRecord(0x0A, "") + " " +
           componentRecord(0x0B, std::string(32, 'L'))},
      {"as-name=,card=", 0x011C, 1, "00 22 00 01 " + componentRecord(1, "")},
      {"as-name=,card=", 0x011C, 8, "00 22 00 01 " + componentRecord(8, "")},
      {"card=A,card=B", 0x011C, 8, "00 22 00 01 " + componentRecord(8, "B")},
  };
  for (const StationCase& c : cases) {
    SCOPED_TRACE(c.station);
    auto sim = startPlcSim({"--station", c.station});
    Client client;
    ASSERT_EQ(client.connect(sim->port()), 0);
    EXPECT_EQ(readSzl(client, c.id, c.index), c.expected);
  }
}

// Without since=, the mode's time stamp is when the simulator started, a
// valid date with its weekday.
TEST(PlcSimStationTest, ModeTimeStampIsItsStart) {
  std::time_t before = std::time(nullptr);
  auto sim = startPlcSim({"--station", "mode=run"});
  std::time_t after = std::time(nullptr);
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  std::string read = readSzl(client, 0x0424, 0);
  ASSERT_EQ(read.size(), std::string("00 14 00 01").size() + 20 * 3);
  std::string stamp = read.substr(read.size() - 8 * 3 + 1);
  bool matched = false;
  for (std::time_t t : {before, after}) {
    std::tm local{};
    localtime_r(&t, &local);
    char expected[64];
    std::snprintf(expected, sizeof expected,
                  "%02d %02d %02d %02d %02d %02d 00 %02d", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_wday + 1);
    matched = matched || stamp == expected;
  }
  // Two seconds apart at most: the start took place in one of them.
  if (after - before <= 1) {
    EXPECT_TRUE(matched) << stamp;
  }
}

// The diagnostic buffer: 0x01A0 index N the newest N entries (all there
// are when there are fewer), 0x00A0 index 0 the whole buffer, each entry's
// time stamp the BCD of its text.
TEST(PlcSimStationTest, AnswersItsDiagnosticBuffer) {
  struct BufferCase {
    std::string station;  // the --station value
    int id, index;
    std::string expected;  // LENTHDR, N_DR, entries
  };
  const std::string kEmpty = "00 14 00 00";
  // Saturday 1994/02/05 08:00:00, weekday 7.
  const std::string kStopByPg =
      "43 04 FF 00 00 00 00 00 00 00 00 00 94 02 05 08 00 00 00 07";
  const std::vector<BufferCase> cases = {
      // The default buffer: fewer entries than asked, none at index 0.
      {"mode=run", 0x01A0, 1, "00 14 00 01 " + kDefaultEntries[0]},
      {"mode=run", 0x01A0, 2,
       "00 14 00 02 " + kDefaultEntries[0] + " " + kDefaultEntries[1]},
      {"mode=run", 0x01A0, 4, kDefaultBuffer},
      {"mode=run", 0x01A0, 10, kDefaultBuffer},
      {"mode=run", 0x01A0, 0xFFFF, kDefaultBuffer},
      {"mode=run", 0x01A0, 0, kEmpty},
      {"mode=run", 0x00A0, 0, kDefaultBuffer},
      // An empty buffer: a header of no entry, which the client hands back.
      {"events=none", 0x01A0, 10, kEmpty},
      {"events=none", 0x00A0, 0, kEmpty},
      // One entry: STOP by the programming device.
      {"events=4304@1994/02/05-08:00:00", 0x01A0, 10,
       "00 14 00 01 " + kStopByPg},
      {"events=4304@1994/02/05-08:00:00", 0x00A0, 0,
       "00 14 00 01 " + kStopByPg},
      // The other ten bytes given, milliseconds, the ends of the years
      // DATE_AND_TIME holds and a leap day: 2089/12/31 was a Saturday,
      // 1990/01/01 a Monday, 2000/02/29 a Tuesday.
      {"events=4304:FF840000000000000000@1994/02/04-23:52:13.901+"
       "4520:01020304050607080A0b@2089/12/31-23:59:59.999+"
       "1381@1990/01/01-00:00:00.050+4302@2000/02/29-12:34:56.000",
       0x00A0, 0,
       "00 14 00 04 " + kDefaultEntries[3] +
           " 45 20 01 02 03 04 05 06 07 08 0A 0B 89 12 31 23 59 59 99 97"
           " 13 81 FF 00 00 00 00 00 00 00 00 00 90 01 01 00 00 00 05 02"
           " 43 02 FF 00 00 00 00 00 00 00 00 00 00 02 29 12 34 56 00 03"},
      // More entries than asked: the newest ten of twelve.
      {"events=" + minuteEvents(12), 0x01A0, 10,
       "00 14 00 0A " + minuteEntries(10)},
      {"events=" + minuteEvents(12), 0x01A0, 12,
       "00 14 00 0C " + minuteEntries(12)},
      {"events=" + minuteEvents(12), 0x01A0, 13,
       "00 14 00 0C " + minuteEntries(12)},
      // The largest buffer, whole.
      {"events=" + minuteEvents(59) + "+" + minuteEvents(41), 0x00A0, 0,
       "00 14 00 64 " + minuteEntries(59) + " " + minuteEntries(41)},
      {"events=" + minuteEvents(59) + "+" + minuteEvents(41), 0x01A0, 100,
       "00 14 00 64 " + minuteEntries(59) + " " + minuteEntries(41)},
      // A later events= wins.
      {"events=4304@1994/02/05-08:00:00,events=none", 0x00A0, 0, kEmpty},
      // default: the default buffer's entries, where it stands.
      {"events=none,events=default", 0x00A0, 0, kDefaultBuffer},
      {"events=4304@1994/02/05-08:00:00+default", 0x01A0, 10,
       "00 14 00 05 " + kStopByPg + kDefaultBuffer.substr(11)},
      {"events=default+4304@1994/02/05-08:00:00", 0x01A0, 5,
       "00 14 00 05" + kDefaultBuffer.substr(11) + " " + kStopByPg},
      {"events=" + minuteEvents(59) + "+" + minuteEvents(37) + "+default",
       0x01A0, 100,
       "00 14 00 64 " + minuteEntries(59) + " " + minuteEntries(37) +
           kDefaultBuffer.substr(11)},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.station + " " + std::to_string(c.id) + " " +
                 std::to_string(c.index));
    // At a PDU of 240: the largest answers come in ten data units.
    auto sim = startPlcSim({"--family", "s7-300", "--station", c.station});
    Client client;
    ASSERT_EQ(client.connect(sim->port()), 0);
    EXPECT_EQ(readSzl(client, c.id, c.index), c.expected);
  }
}

// The component identification and the diagnostic buffer refuse an index
// they lack, and what refuse= names, through the client.
TEST(PlcSimStationTest, RefusesOtherIndexesAndWhatItIsTold) {
  const std::string kItem = "error: CPU : Item not available";
  const std::string kFunction = "error: CPU : Function not available";
  struct RefusalCase {
    std::string station;
    int id, index;
    std::string expected;
  };
  const std::vector<RefusalCase> cases = {
      {"mode=run", 0x001C, 1, kItem},
      {"mode=run", 0x011C, 0, kItem},
      {"mode=run", 0x011C, 6, kItem},
      {"mode=run", 0x011C, 0x0C, kItem},
      {"mode=run", 0x00A0, 1, kItem},
      {"refuse=01A0", 0x01A0, 10, kItem},
      {"refuse=01A0", 0x00A0, 0, kDefaultBuffer},
      {"refuse=00A0:8104", 0x00A0, 0, kFunction},
      {"refuse=00A0:8104", 0x01A0, 4, kDefaultBuffer},
      {"refuse=001C", 0x001C, 0, kItem},
      {"refuse=001C", 0x011C, 1,
       "00 22 00 01 " + componentRecord(1, "SNAP7-SERVER")},
      {"refuse=011C:8104", 0x011C, 1, kFunction},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.station + " " + std::to_string(c.id) + " " +
                 std::to_string(c.index));
    auto sim = startPlcSim({"--station", c.station});
    Client client;
    ASSERT_EQ(client.connect(sim->port()), 0);
    EXPECT_EQ(readSzl(client, c.id, c.index), c.expected);
  }
}

// An answer longer than one PDU arrives in data units, whole: the same
// bytes at every PDU size, N_DR records of LENTHDR bytes. Without
// --station the server's own answer is cut at the PDU, as before.
TEST(PlcSimStationTest, LongAnswersArriveWholeInDataUnits) {
  struct Part {
    int id, index;
    size_t size;  // LENTHDR, N_DR and the records, in bytes
  };
  // Snap7's own records of 228 and 450 bytes (two units at a PDU of 240,
  // and three), the station's 21 diagnostic entries in 424 (two units that
  // fill both exactly) and its 116 of 0x0011.
  const std::vector<Part> parts = {{0x0000, 0, 228},
                                   {0x0002, 0, 450},
                                   {0x01A0, 0x0015, 424},
                                   {0x0011, 0, 116}};
  const std::string station = "events=" + minuteEvents(21);
  std::vector<std::string> atPdu480;
  {
    auto sim = startPlcSim({"--family", "s7-400", "--station", station});
    Client client;
    ASSERT_EQ(client.connect(sim->port(), 0, 3), 0);
    for (const Part& part : parts) {
      atPdu480.push_back(readSzl(client, part.id, part.index));
      EXPECT_EQ(atPdu480.back().size(), part.size * 3 - 1) << part.id;
    }
  }
  auto sim = startPlcSim({"--family", "s7-300", "--station", station});
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(readSzl(client, parts[i].id, parts[i].index), atPdu480[i])
        << parts[i].id;
  }
  // Each header as Snap7 keeps it: 0x0000 holds its 0x70 records of 2
  // bytes; Snap7's 0x0002 is cut to 450 bytes, fewer than its 0x71 records
  // of 8, and is sent as it is.
  EXPECT_EQ(atPdu480[0].substr(0, 11), "00 02 00 70");
  EXPECT_EQ(atPdu480[1].substr(0, 11), "00 08 00 71");
  EXPECT_EQ(atPdu480[2], "00 14 00 15 " + minuteEntries(21));

  // Snap7's own: the answer cut at the PDU (218 bytes of data, 210 after
  // the SZL-ID and index), its N_DR kept.
  auto stock = startPlcSim({"--family", "s7-300"});
  Client stockClient;
  ASSERT_EQ(stockClient.connect(stock->port()), 0);
  std::string cut = readSzl(stockClient, 0x0002, 0);
  EXPECT_EQ(cut, atPdu480[1].substr(0, 210 * 3 - 1));
}

// The telegrams of a read of the system status list.
std::string szlRequest(int id, int index) {
  char text[128];
  std::snprintf(text, sizeof text,
                "32 07 00 00 05 00 00 08 00 08 00 01 12 04 11 44 01 00 FF 09 "
                "00 04 %02X %02X %02X %02X",
                id >> 8, id & 0xFF, index >> 8, index & 0xFF);
  return bytesOf(text);
}

std::string continuation(int sequence, int reference) {
  char text[128];
  std::snprintf(text, sizeof text,
                "32 07 00 00 06 00 00 0C 00 04 00 01 12 08 12 44 01 %02X %02X "
                "00 00 00 0A 00 00 00",
                sequence, reference);
  return bytesOf(text);
}

// What the server sends, byte for byte, at a PDU of 240: each unit's
// header, parameters (sequence number, data unit reference, last unit,
// error) and data head; a refusal whole.
TEST(PlcSimStationTest, SendsDataUnitsAndRefusalsAsACpuDoes) {
  auto sim = startPlcSim(
      {"--family", "s7-300", "--station", "refuse=0424:8104+001C,serve=0132"});
  RawS7Connection plc(sim->port());
  ASSERT_TRUE(plc.ok());
  EXPECT_EQ(plc.pduSize(), 240);
  // The head of an answer: the S7 header with the request's PDU reference,
  // the parameters and the data's return code, transport size and length.
  auto head = [](const std::string& answer) {
    return hexText(answer.substr(0, 26));
  };

  // 0x0002 in three units: 214, 214 and 26 bytes of data.
  std::string first = plc.exchange(szlRequest(0x0002, 0));
  EXPECT_EQ(head(first),
            "32 07 00 00 05 00 00 0C 00 DA 00 01 12 08 12 84 01 01 01 01 00 "
            "00 FF 09 00 D6");
  EXPECT_EQ(hexText(first.substr(26, 4)), "00 02 00 00");  // ID, index
  std::string second = plc.exchange(continuation(1, 0));
  EXPECT_EQ(head(second),
            "32 07 00 00 06 00 00 0C 00 DA 00 01 12 08 12 84 01 01 01 01 00 "
            "00 FF 09 00 D6");
  std::string last = plc.exchange(continuation(1, 1));
  EXPECT_EQ(head(last),
            "32 07 00 00 06 00 00 0C 00 1E 00 01 12 08 12 84 01 01 01 00 00 "
            "00 FF 09 00 1A");
  EXPECT_EQ(first.size() + second.size() + last.size(), 3 * 26 + 454u);

  // A continuation after the last unit names no open answer.
  const std::string kOutOfTurn =
      "32 07 00 00 06 00 00 0C 00 04 00 01 12 08 12 84 01 01 00 00 D8 03 0A "
      "00 00 00";
  EXPECT_EQ(hexText(plc.exchange(continuation(1, 1))), kOutOfTurn);

  // A new request while an answer is open is answered; the open answer is
  // dropped. An answer in one unit echoes the request's sequence number.
  std::string opened = plc.exchange(szlRequest(0x0000, 0));
  EXPECT_EQ(head(opened),
            "32 07 00 00 05 00 00 0C 00 DA 00 01 12 08 12 84 01 02 02 01 00 "
            "00 FF 09 00 D6");
  std::string mode = plc.exchange(szlRequest(0x0232, 4));
  EXPECT_EQ(hexText(mode),
            "32 07 00 00 05 00 00 0C 00 34 00 01 12 08 12 84 01 00 00 00 00 "
            "00 FF 09 00 30 02 32 00 04 00 28 00 01 " +
                kDefaultProtection);
  EXPECT_EQ(hexText(plc.exchange(continuation(2, 2))),
            "32 07 00 00 06 00 00 0C 00 04 00 01 12 08 12 84 01 02 00 00 D8 "
            "03 0A 00 00 00");

  // Refusals: the S7 error in the parameters, return code 0x0A, no data.
  struct Refusal {
    int id, index;
    const char* error;
  };
  const Refusal refusals[] = {
      {0x0424, 0, "81 04"},  // refuse=0424:8104
      {0x001C, 0, "D4 01"},  // refuse=001C
      {0x0011, 1, "D4 02"},  // the identification at index 0 only
      {0x0424, 1, "81 04"},  // refused at every index
      {0x0F0F, 0, "D4 02"},  // Snap7's own refusal of a part it lacks
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(hexText(plc.exchange(szlRequest(r.id, r.index))),
              "32 07 00 00 05 00 00 0C 00 04 00 01 12 08 12 84 01 00 00 00 " +
                  std::string(r.error) + " 0A 00 00 00")
        << r.id << " " << r.index;
  }
}

// At the PDU of 240 an s7-300 negotiates, the ten entries the station
// watch asks for come in one telegram (8 + 200 bytes after the SZL-ID and
// index); eleven come in two data units. The answer names index 0.
TEST(PlcSimStationTest, TenDiagnosticEntriesFitOnePdu) {
  auto sim = startPlcSim(
      {"--family", "s7-300", "--station", "events=" + minuteEvents(11)});
  RawS7Connection plc(sim->port());
  ASSERT_TRUE(plc.ok());
  EXPECT_EQ(plc.pduSize(), 240);
  ASSERT_EQ(kDiagnosticEntriesRead, 10);
  std::string ten = plc.exchange(szlRequest(0x01A0, kDiagnosticEntriesRead));
  EXPECT_EQ(hexText(ten),
            "32 07 00 00 05 00 00 0C 00 D4 00 01 12 08 12 84 01 00 00 00 00 "
            "00 FF 09 00 D0 01 A0 00 00 00 14 00 0A " +
                minuteEntries(10));
  EXPECT_EQ(ten.size(), 234u);
  std::string first = plc.exchange(szlRequest(0x01A0, 11));
  EXPECT_EQ(hexText(first.substr(0, 34)),
            "32 07 00 00 05 00 00 0C 00 DA 00 01 12 08 12 84 01 01 01 01 00 "
            "00 FF 09 00 D6 01 A0 00 00 00 14 00 0B");
  std::string last = plc.exchange(continuation(1, 1));
  EXPECT_EQ(hexText(last.substr(0, 26)),
            "32 07 00 00 06 00 00 0C 00 12 00 01 12 08 12 84 01 01 01 00 00 "
            "00 FF 09 00 0E");
  EXPECT_EQ(hexText(first.substr(34) + last.substr(26)), minuteEntries(11));
}

// Without --station, Snap7's own answers, byte for byte: the CPU 315's
// protection record as the server keeps it (with its reserved 0x02), and a
// continuation read as a new request.
TEST(PlcSimStationTest, WithoutAStationTheServersOwnAnswers) {
  auto sim = startPlcSim({"--family", "s7-300"});
  RawS7Connection plc(sim->port());
  ASSERT_TRUE(plc.ok());
  EXPECT_EQ(hexText(plc.exchange(szlRequest(0x0232, 4))),
            "32 07 00 00 05 00 00 0C 00 34 00 01 12 08 12 84 01 00 00 00 00 "
            "00 FF 09 00 30 02 32 00 04 00 28 00 01 00 04 00 01 00 00 00 01 "
            "00 02 00 00 00 00 56 56 10 01 33 7B 02 00 75 F4 02 " +
                repeated("00", 15));
  EXPECT_EQ(hexText(plc.exchange(szlRequest(0x0011, 7))).substr(0, 26 * 3 + 11),
            "32 07 00 00 05 00 00 0C 00 7C 00 01 12 08 12 84 01 00 00 00 00 "
            "00 FF 09 00 78 00 11 00 00");
  std::string cut = plc.exchange(szlRequest(0x0002, 0));
  EXPECT_EQ(hexText(cut.substr(0, 34)),
            "32 07 00 00 05 00 00 0C 00 DA 00 01 12 08 12 84 01 00 00 00 00 "
            "00 FF 09 00 D6 00 02 00 00 00 08 00 71");
  EXPECT_EQ(cut.size(), 240u);

  // Through the client: the records of the CPU 315 that the station's
  // defaults repeat, and the protection with its reserved 0x02.
  Client client;
  ASSERT_EQ(client.connect(sim->port()), 0);
  EXPECT_EQ(readSzl(client, 0x0011, 0), kDefaultIdentification);
  EXPECT_EQ(readSzl(client, 0x0132, 4),
            "00 28 00 01 00 04 00 01 00 00 00 01 00 02 00 00 00 00 56 56 10 01 "
            "33 7B 02 00 75 F4 02 " +
                repeated("00", 15));
}

// The station's component identification and diagnostic buffer by default
// are the server's own records, byte for byte, read at a PDU of 480 where
// Snap7's own 0x001C is not cut: every record of 0x001C, those of 0x011C
// but the AS name (SMART7 there, where 0x001C has SNAP7-SERVER), and the
// newest four entries of 0x01A0.
TEST(PlcSimStationTest, DefaultsAreTheServersOwnRecords) {
  auto stock = startPlcSim({});
  auto station = startPlcSim({"--station", "mode=run"});
  Client stockClient, stationClient;
  ASSERT_EQ(stockClient.connect(stock->port()), 0);
  ASSERT_EQ(stationClient.connect(station->port()), 0);
  std::vector<std::pair<int, int>> parts = {{0x001C, 0}};
  for (int index : {2, 3, 4, 5, 7, 8, 9, 0x0A, 0x0B}) {
    parts.emplace_back(0x011C, index);
  }
  for (int count : {1, 2, 3, 4}) parts.emplace_back(0x01A0, count);
  for (auto [id, index] : parts) {
    EXPECT_EQ(readSzl(stationClient, id, index),
              readSzl(stockClient, id, index))
        << id << " " << index;
  }
  EXPECT_EQ(readSzl(stockClient, 0x001C, 0), kDefaultComponents);
  EXPECT_EQ(readSzl(stockClient, 0x01A0, 4), kDefaultBuffer);
  EXPECT_EQ(readSzl(stockClient, 0x011C, 1),
            "00 22 00 01 " + componentRecord(1, "SMART7"));
}

// What each family answers with a station, through the client.
TEST(PlcSimStationTest, FamiliesServeTheirParts) {
  const std::string kRefused = "error: CPU : Item not available";
  struct FamilyCase {
    std::vector<std::string> args;
    int slot;
    // 0x0424, 0x0232, 0x0132, 0x0011, 0x001C, 0x011C, 0x01A0, 0x00A0
    std::vector<bool> served;
  };
  const std::vector<FamilyCase> cases = {
      {{"--station", "mode=run"}, 2, {1, 1, 1, 1, 1, 1, 1, 1}},
      {{"--family", "s7-300", "--station", "mode=run"},
       2,
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {{"--family", "s7-400", "--station", "mode=run"},
       3,
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {{"--family", "s7-1200", "--station", "mode=run"},
       1,
       {1, 0, 0, 1, 0, 0, 1, 1}},
      {{"--family", "s7-1500", "--station", "mode=run"},
       1,
       {1, 0, 0, 1, 1, 1, 1, 1}},
      {{"--family", "s7-1500", "--station", "serve=0232+0132"},
       1,
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {{"--family", "s7-1200", "--station", "serve=001C,refuse=0011+0424"},
       1,
       {0, 0, 0, 0, 1, 0, 1, 1}},
      {{"--family", "s7-1200", "--station", "serve=001C+011C,refuse=01A0+00A0"},
       1,
       {1, 0, 0, 1, 1, 1, 0, 0}},
  };
  const std::pair<int, int> parts[] = {{0x0424, 0},  {0x0232, 4}, {0x0132, 4},
                                       {0x0011, 0},  {0x001C, 0}, {0x011C, 1},
                                       {0x01A0, 10}, {0x00A0, 0}};
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto sim = startPlcSim(c.args);
    Client client;
    ASSERT_EQ(client.connect(sim->port(), 0, c.slot), 0);
    for (size_t i = 0; i < std::size(parts); ++i) {
      auto [id, index] = parts[i];
      std::string read = readSzl(client, id, index);
      if (c.served[i]) {
        EXPECT_NE(read.rfind("error: ", 0), 0u) << id << ": " << read;
      } else {
        EXPECT_EQ(read, kRefused) << id;
      }
    }
  }
}

TEST(PlcSimTest, ParallelSimulatorsGetTheirOwnPorts) {
  auto first = startPlcSim({"--db", "1:10"});
  auto second = startPlcSim({"--db", "2:20"});
  EXPECT_NE(first->port(), second->port());
  Client one, two;
  ASSERT_EQ(one.connect(first->port()), 0);
  ASSERT_EQ(two.connect(second->port()), 0);
  EXPECT_EQ(one.dataBlockNumbers(), std::vector<int>{1});
  EXPECT_EQ(two.dataBlockNumbers(), std::vector<int>{2});
  EXPECT_EQ(first->stop(), 0);
  EXPECT_EQ(second->stop(), 0);
}

TEST(PlcSimTest, EndsByItselfAtItsTimeLimit) {
  auto sim = startPlcSim({"--time-limit", "1"});
  EXPECT_EQ(sim->waitForExit(60), 0);
}

TEST(PlcSimTest, RunnerKillsAProgramPastItsTimeLimit) {
  RunResult run = runProgram(kPlcSimProgram, {"--port", "0"}, "", 1);
  EXPECT_TRUE(run.timedOut);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.exitStatus, -1);
  EXPECT_EQ(run.output.rfind("dravik-plcsim ready on 127.0.0.1:", 0), 0u)
      << run.output;
}

TEST(PlcSimTest, RefusesMistakesOnItsCommandLine) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"--db", "0:10"},
      {"--db", "1"},
      {"--db", "1:65536"},
      {"--db", "x:1"},
      {"--db"},
      {"--db", "1:1", "--db", "1:2"},
      {"--no-blocks", "--db", "1:1"},
      {"--port", "65536"},
      {"--port", "-1"},
      {"--time-limit", "soon"},
      {"--blocks", "/nonexistent/blocks"},
      {"--address", "10.0.0.1"},
      // Nothing but options: neither a word nor a bare "--".
      {"extra"},
      {"--"},
      {"--port", "0", "--"},
      // --info: the block, the keys and each value's range.
      {"--db", "1:1", "--info", "DB2:load=1"},
      {"--db", "1:1", "--info", "DB1"},
      {"--db", "1:1", "--info", "DB1:"},
      {"--db", "1:1", "--info", "1:load=1"},
      {"--db", "1:1", "--info", "DB0:load=1"},
      {"--db", "1:1", "--info", "DB1:size=1"},
      {"--db", "1:1", "--info", "DB1:load"},
      {"--db", "1:1", "--info", "DB1:load=1,"},
      {"--db", "1:1", "--info", "DB1:load=2147483648"},
      {"--db", "1:1", "--info", "DB1:load=-1"},
      {"--db", "1:1", "--info", "DB1:mc7=65536"},
      {"--db", "1:1", "--info", "DB1:checksum=10000"},
      {"--db", "1:1", "--info", "DB1:checksum=0x12"},
      {"--db", "1:1", "--info", "DB1:version=256"},
      {"--db", "1:1", "--info", "DB1:code-date=2026/02/29"},
      {"--db", "1:1", "--info", "DB1:code-date=1983/12/31"},
      {"--db", "1:1", "--info", "DB1:interface-date=2163/06/07"},
      {"--db", "1:1", "--info", "DB1:interface-date=2026-12-14"},
      {"--db", "1:1", "--info", "DB1:author=NINECHARS"},
      {"--db", "1:1", "--info", "DB1:name="},
      {"--db", "1:1", "--info", "DB1:family=caf\xC3\xA9"},
      // --family: the names it knows, spelled as --help spells them.
      {"--family", "S7-300"},
      {"--family", "s7-200"},
      {"--family", ""},
      {"--family"},
      // --station: each key, its values and the key's form.
      {"--station"},
      {"--station", ""},
      {"--station", "mode"},
      {"--station", "mode=run,"},
      {"--station", "state=run"},
      {"--station", "mode=RUN"},
      {"--station", "mode=8"},
      {"--station", "key=5"},
      {"--station", "key=run-pp"},
      {"--station", "startup=3"},
      {"--station", "switch-level=0"},
      {"--station", "parameter-level=4"},
      {"--station", "valid-level=4"},
      {"--station", "ken-rel=10000"},
      {"--station", "ken-rel=0x12"},
      {"--station", "hw=0110"},
      {"--station", "hw=0110:7B33:1"},
      {"--station", "program=:F475"},
      {"--station", "program=0002:G475"},
      {"--station", "h-cpus=3"},
      {"--station", "order="},
      {"--station", "order=123456789012345678901"},
      {"--station", "order= 6ES7"},
      {"--station", "order=caf\xC3\xA9"},
      {"--station", "module-version=256"},
      {"--station", "firmware=3.2.6"},
      {"--station", "firmware=v3.2.6"},
      {"--station", "firmware=V3.2"},
      {"--station", "firmware=V3.2.6.1"},
      {"--station", "boot-loader=A256.9.9"},
      {"--station", "since=1989/12/31-23:59:59"},
      {"--station", "since=2090/01/01-00:00:00"},
      {"--station", "since=2023/02/29-00:00:00"},
      {"--station", "since=2024/05/01-24:00:00"},
      {"--station", "since=2024/05/01 12:00:00"},
      {"--station", "refuse=232"},
      {"--station", "refuse=0232:0000"},
      {"--station", "refuse=0232:D4010"},
      {"--station", "refuse=0232+0232"},
      {"--station", "refuse=0232,"},
      {"--station", "serve=0232:D401"},
      {"--station", "serve=0232,refuse=0132+0232"},
      {"--station", "serve=0232", "--station", "refuse=0232"},
      // The component identification's texts: longer than the field, a
      // blank at either end, a byte outside printable ASCII.
      {"--station", "as-name=" + std::string(25, 'A')},
      {"--station", "module-name=" + std::string(25, 'M')},
      {"--station", "serial=" + std::string(25, '5')},
      {"--station", "copyright=" + std::string(27, 'C')},
      {"--station", "plant=" + std::string(33, 'P')},
      {"--station", "module-type=" + std::string(33, 'T')},
      {"--station", "card=" + std::string(33, 'C')},
      {"--station", "location=" + std::string(33, 'L')},
      {"--station", "card= MMC 1A2B3C4D"},
      {"--station", "card=MMC 1A2B3C4D "},
      {"--station", "plant=Hall\t3"},
      {"--station", "location=caf\xC3\xA9"},
      {"--station", "card"},
      // The diagnostic buffer: each part of an entry, the separators, the
      // years DATE_AND_TIME holds, and at most 100 entries.
      {"--station", "events="},
      {"--station", "events=NONE"},
      {"--station", "events=4304"},
      {"--station", "events=4304@"},
      {"--station", "events=@1994/02/05-08:00:00"},
      {"--station", "events=430@1994/02/05-08:00:00"},
      {"--station", "events=43040@1994/02/05-08:00:00"},
      {"--station", "events=43G4@1994/02/05-08:00:00"},
      {"--station", "events=4304:FF84@1994/02/05-08:00:00"},
      {"--station", "events=4304:FF8400000000000000000@1994/02/05-08:00:00"},
      {"--station", "events=4304:GG840000000000000000@1994/02/05-08:00:00"},
      {"--station", "events=4304:@1994/02/05-08:00:00"},
      {"--station", "events=4304@1994-02-05T08:00:00"},
      {"--station", "events=4304@1994/02/05 08:00:00"},
      {"--station", "events=4304@1989/12/31-23:59:59"},
      {"--station", "events=4304@2090/01/01-00:00:00"},
      {"--station", "events=4304@1994/02/29-08:00:00"},
      {"--station", "events=4304@1994/02/05-08:00:00.1"},
      {"--station", "events=4304@1994/02/05-08:00:00.1000"},
      {"--station", "events=4304@1994/02/05-08:00:00."},
      {"--station", "events=4304@1994/02/05-08:00:00+"},
      {"--station", "events=+4304@1994/02/05-08:00:00"},
      {"--station", "events=4304@1994/02/05-08:00:00/4302@1994/02/05-08:00:01"},
      {"--station", "events=none+4304@1994/02/05-08:00:00"},
      {"--station", "events=" + minuteEvents(59) + "+" + minuteEvents(42)},
      {"--station",
       "events=" + minuteEvents(59) + "+" + minuteEvents(38) + "+default"},
      {"--station", "events=defaults"},
      {"--station", "events=none+default"},
  };
  for (const auto& args : mistakes) {
    RunResult run = runProgram(kPlcSimProgram, args, "", 60);
    EXPECT_EQ(run.exitStatus, 2) << testing::PrintToString(args);
    EXPECT_EQ(run.output, "") << testing::PrintToString(args);
  }
}

TEST(PlcSimTest, HelpTellsWhatSnap7sServerReports) {
  RunResult run = runProgram(kPlcSimProgram, {"--help"}, "", 60);
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* fact :
       {"Only data blocks exist", "in the order they were registered",
        "its size\n    plus 92 bytes", "at most 2048 data blocks",
        "--info DBN:KEY=VALUE,...", "code-date=YYYY/MM/DD", "--family NAME",
        "python-snap7 issues #100 and #301", "doc/plc-support.rst",
        "gos7 issue #27", "nodes7 issue #10", "s7netplus issue #522",
        "not taken from a capture of a real CPU", "--station KEY=VALUE,...",
        "python-snap7 issue #710", "that is our choice",
        "Without --station, every read"}) {
    EXPECT_NE(run.output.find(fact), std::string::npos) << fact;
  }
  // The component identification and the diagnostic buffer.
  for (const char* fact : {"as-name=", "card=", "location=", "no comma",
                           "events=", "EVENT@TIME", "0x01A0 index N"}) {
    EXPECT_NE(run.output.find(fact), std::string::npos) << fact;
  }
}

// A text longer than its field is refused with the field's length.
TEST(PlcSimTest, NamesTheLimitOfAnOverlongText) {
  std::string errors =
      testing::TempDir() + "plcsim_errors." + std::to_string(getpid());
  ChildOptions options;
  options.errorFile = errors;
  RunResult run = runProgram(
      kPlcSimProgram,
      {"--station", "card=MMC 1A2B3C4D,as-name=" + std::string(25, 'A')},
      options, 60);
  std::ifstream file(errors);
  std::string text((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  std::remove(errors.c_str());
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(text,
            "dravik-plcsim: --station: as-name takes at most 24 printable "
            "ASCII characters, no comma, no blank at either end, not '" +
                std::string(25, 'A') + "'\nTry 'dravik-plcsim --help'.\n");
}

}  // namespace
}  // namespace dravik
