// Runs of the built sensor through dravik-wire-recorder to a PLC on the
// loopback address. The conversation the recorder writes must read back
// into what the PLC said, request by request: a tap of the test's own
// between the recorder and the PLC sees every byte the PLC sent, and each
// recorded answer, framed as the fuzzer sends it, must give those bytes
// again. The sensor's document shows the relay changed nothing for it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "conversation/conversation.h"
#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/programs.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using wire::Answer;
using wire::AnswerKind;

// A generous ceiling, like kRunLimitSeconds for the sensor, that only proves
// the recorder ends; the longest case waits 3 s for an answer that never
// comes.
constexpr int kEndLimitSeconds = 60;

// One request of the client and what the PLC sent after it.
struct Exchange {
  std::string request;
  std::string answer;   // every byte up to the next request
  bool closed = false;  // then the PLC closed the connection
};

// A relay on a thread of the test between the recorder and the PLC, one
// connection at a time, that keeps the exchanges as they pass.
class Tap {
 public:
  explicit Tap(int plcPort) : plcPort_(plcPort) {
    listener_ = listenOnLoopback(4, port_);
    if (listener_ < 0 || pipe(stop_) != 0) {
      throw std::runtime_error("the tap cannot listen");
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~Tap() {
    finish();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;

  int port() const { return port_; }
  // Ends the tap once the connection it relays ends; every exchange.
  std::vector<Exchange> finish() {
    if (thread_.joinable()) {
      char byte = 0;
      EXPECT_EQ(write(stop_[1], &byte, 1), 1);
      thread_.join();
    }
    return exchanges_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd ready[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      if (poll(ready, 2, -1) < 0 || ready[0].revents != 0) return;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      int plc = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = loopbackAddress(plcPort_);
      if (plc >= 0 && connect(plc, reinterpret_cast<sockaddr*>(&address),
                              sizeof address) == 0) {
        relay(client, plc);
      }
      if (plc >= 0) close(plc);
      close(client);
    }
  }

  // Passes bytes both ways until a side closes; after a stop, only until
  // the recorder's side ends, as it does when the sensor is done.
  void relay(int client, int plc) {
    size_t first = exchanges_.size();
    std::string partial;
    bool stopping = false;
    for (;;) {
      pollfd ready[3] = {
          {client, POLLIN, 0}, {plc, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      int count = poll(ready, stopping ? 2 : 3, stopping ? 10000 : -1);
      if (count <= 0) return;
      char buffer[65536];
      if (ready[0].revents != 0) {
        ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0) return;
        partial.append(buffer, static_cast<size_t>(got));
        while (partial.size() >= 4) {
          size_t length = (size_t{static_cast<uint8_t>(partial[2])} << 8) |
                          static_cast<uint8_t>(partial[3]);
          if (length < 4 || partial.size() < length) break;
          exchanges_.push_back({partial.substr(0, length), "", false});
          partial.erase(0, length);
        }
        if (!sendAll(plc, buffer, static_cast<size_t>(got))) return;
      }
      if (ready[1].revents != 0) {
        ssize_t got = read(plc, buffer, sizeof buffer);
        if (got <= 0) {
          if (exchanges_.size() > first) exchanges_.back().closed = true;
          return;
        }
        if (exchanges_.size() > first) {
          exchanges_.back().answer.append(buffer, static_cast<size_t>(got));
        }
        if (!sendAll(client, buffer, static_cast<size_t>(got))) return;
      }
      if (!stopping && ready[2].revents != 0) stopping = true;
    }
  }

  static bool sendAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
      ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

  int plcPort_;
  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::vector<Exchange> exchanges_;
};

// The answers in short: "raw", "pdu" ("pdu*" with the request's reference
// echoed), "close" or "silence", blank-separated.
std::string kinds(const std::vector<Answer>& answers) {
  std::string text;
  for (const Answer& answer : answers) {
    if (!text.empty()) text += ' ';
    switch (answer.kind) {
      case AnswerKind::Raw:
        text += "raw";
        break;
      case AnswerKind::Pdu:
        text += answer.echoReference ? "pdu*" : "pdu";
        break;
      case AnswerKind::Close:
        text += "close";
        break;
      case AnswerKind::Silence:
        text += "silence";
        break;
    }
  }
  return text;
}

// The bytes the fuzzer's peer sends for `answer` to `request`.
std::string sent(const Answer& answer, const std::string& request) {
  if (answer.kind == AnswerKind::Pdu) {
    return wire::frameAnswer(answer, wire::requestReference(request));
  }
  return answer.bytes;
}

const std::string kThreeBlocks =
    goodRunDocument("(SPS) Recorded PLC: List Sizes Blocks for DB,",
                    {{"DB1:", "192"}, {"DB2:", "112"}, {"DB30:", "156"}});
const std::string kReset =
    "ISO : An error occurred during recv TCP : Connection reset by peer";

enum class Peer { Simulator, Hostile, None };

struct RecordCase {
  std::string name;
  Peer peer;
  std::vector<std::string> plc;  // the PLC's arguments
  bool logo;                     // connect by TSAPs instead of rack and slot
  std::string kinds;             // the recorded answers in short
  std::string document;          // the sensor's whole standard output
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kSimulatorBlocks = {"--db", "1:100", "--db",
                                                   "2:20", "--db",  "30:64"};

std::vector<RecordCase> recordCases() {
  return {
      // Connection confirm, set-up, clock, the two lists and three block
      // informations.
      {"ThreeDataBlocksOnTheSimulator", Peer::Simulator, kSimulatorBlocks,
       false, "raw pdu* pdu* pdu* pdu* pdu* pdu* pdu*", kThreeBlocks},
      // No clock on the LOGO! route, and no retry: one connection.
      {"LogoOnTheSimulator", Peer::Simulator, kSimulatorBlocks, true,
       "raw pdu* pdu* pdu* pdu* pdu* pdu*", kThreeBlocks},
      // The sensor retries on a new connection; the answers go on.
      {"PlcClosesInTheSetupAnswerTwice",
       Peer::Hostile,
       {"--at", "setup", "--do", "half"},
       false,
       "raw close raw close",
       failedRunDocument("Unit Connection", kReset)},
      // The block list the sensor sends after the close reaches no PLC.
      {"PlcClosesAtTheClock",
       Peer::Hostile,
       {"--at", "clock", "--do", "hangup"},
       false,
       "raw pdu* close",
       failedRunDocument("List Blocks in AG", kReset)},
      {"PlcStopsAnsweringAtTheBlockList",
       Peer::Hostile,
       {"--at", "list", "--do", "mute"},
       false,
       "raw pdu* pdu* silence",
       failedRunDocument(
           "List Blocks in AG",
           "ISO : An error occurred during recv TCP : Connection timed "
           "out")},
      // The recorder takes the sensor's connection and closes it after the
      // connection request, twice: the sensor sees a PLC that closes.
      {"NothingListensAtThePlcPort",
       Peer::None,
       {},
       false,
       "close close",
       failedRunDocument("Unit Connection", kReset)},
  };
}

class WireRecorderTest : public ::testing::TestWithParam<RecordCase> {
 protected:
  void write(const std::string& name, const std::string& contents) {
    spill(dir_ / name, contents);
  }

  std::string profile(int port, bool logo) {
    std::string route = logo
                            ? lines({"SPS-Type...: LOGO!", "SPS-Local..: 01.00",
                                     "SPS-Remote.: 02.00"})
                            : lines({"SPS-Type...: S7-300"});
    return lines(
               {"IP-Addr....: 127.0.0.1", "SPS-Rack...: 0", "SPS-Slot...: 2"}) +
           route +
           lines({"SPS-Port...: " + std::to_string(port),
                  "Description: Recorded PLC"});
  }

  const TempFolder folder_{"dravik-wire-recorder-"};
  const fs::path& dir_ = folder_.path();
};

TEST_P(WireRecorderTest, ConversationGivesBackWhatThePlcSent) {
  const RecordCase& c = GetParam();
  std::unique_ptr<ToolProcess> plc;
  std::unique_ptr<Tap> tap;
  int plcPort = freeLoopbackPort();
  if (c.peer == Peer::Simulator) {
    plc = startPlcSim(c.plc);
    plcPort = plc->port();
  } else if (c.peer == Peer::Hostile) {
    std::vector<std::string> args = {"--time-limit", "120"};
    args.insert(args.end(), c.plc.begin(), c.plc.end());
    plc = startHostilePlc(args);
    plcPort = plc->port();
  }
  if (c.peer != Peer::None) {
    tap = std::make_unique<Tap>(plcPort);
    plcPort = tap->port();
  }
  // The first two bytes are written as given: ",NoChk" and SFC blocks,
  // whatever the run really was. Bit 0, the route, must be true: the
  // recorder knows by it whether the sensor retries.
  const std::string runAndType = c.logo ? "\x11\x05" : "\x10\x05";
  fs::path out = dir_ / "conversation";
  auto recorder = startWireRecorder(
      {"--peer-port", std::to_string(plcPort), "--out", out.string(), "--run",
       std::to_string(runAndType[0]), "--type", "5", "--time-limit", "120"});

  write("Dravik.Style", "Xml\r\n");
  write("Press7.prf", profile(recorder->port(), c.logo));
  RunResult result = runProgram(kSensorProgram, {"Press7.prf", "DB,"},
                                dir_.string(), kRunLimitSeconds);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, c.document);
  // It ends by itself when the sensor is done, well before its time limit.
  EXPECT_EQ(recorder->waitForExit(kEndLimitSeconds), 0);

  std::string file = slurp(out);
  EXPECT_EQ(file.substr(0, 2), runAndType);
  wire::Conversation conversation = wire::parseConversation(
      reinterpret_cast<const uint8_t*>(file.data()), file.size());
  EXPECT_EQ(kinds(conversation.answers), c.kinds);
  EXPECT_EQ(wire::writeConversation(conversation), file);

  std::vector<Exchange> exchanges;
  if (tap) {
    exchanges = tap->finish();
  } else {
    // No PLC: each connection closes after its connection request.
    exchanges.assign(conversation.answers.size(), Exchange{"", "", true});
  }
  ASSERT_EQ(conversation.answers.size(), exchanges.size());
  for (size_t i = 0; i < exchanges.size(); ++i) {
    const Answer& answer = conversation.answers[i];
    SCOPED_TRACE("answer " + std::to_string(i));
    EXPECT_EQ(sent(answer, exchanges[i].request), exchanges[i].answer);
    EXPECT_EQ(answer.kind == AnswerKind::Close, exchanges[i].closed);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WireRecorderTest,
                         ::testing::ValuesIn(recordCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
