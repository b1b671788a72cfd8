// dravik-plcsim against the real Snap7 client: what the end-to-end tests
// rely on when they point the sensor at it.
#include <gtest/gtest.h>
#include <snap7.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/block_info_text.h"
#include "testing/child_process.h"
#include "testing/programs.h"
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
        "not taken from a capture of a real CPU"}) {
    EXPECT_NE(run.output.find(fact), std::string::npos) << fact;
  }
}

}  // namespace
}  // namespace dravik
