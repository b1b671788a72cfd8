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
        "its size\n    plus 92 bytes", "at most 2048 data blocks"}) {
    EXPECT_NE(run.output.find(fact), std::string::npos) << fact;
  }
}

}  // namespace
}  // namespace dravik
