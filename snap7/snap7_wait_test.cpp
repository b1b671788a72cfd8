// How Snap7's client ends its wait for an answer, against a scripted peer on
// loopback: a peer that stays silent, one that closes, one that sends half a
// telegram, and one that answers in pieces within the timeout; and how the
// deadline of p_i32_TimeLeft (deps/patches/075-deadline.patch) ends the
// connection's calls whatever their own timeouts say. The peer is
// testing/scripted_peer.h.
#include <gtest/gtest.h>
#include <snap7.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "testing/loopback.h"

#include "testing/scripted_peer.h"

namespace {

using dravik::listenOnLoopback;

constexpr int kTimedOut = ETIMEDOUT;
constexpr int kReset = ECONNRESET;

// Snap7's ISO layer code for a failed receive; the low 16 bits carry the
// socket error.
constexpr int kIsoRecvPacket = 0x000A0000;

using dravik::answer;
using dravik::hangUp;
using dravik::kConnectConfirm;
using dravik::kNegotiateAnswer;
using dravik::pauseFor;
using dravik::readRequest;
using dravik::ScriptedPeer;
using dravik::Step;
using dravik::waitReadable;

// CPU time of the calling thread in milliseconds, where the platform tells.
#ifdef CLOCK_THREAD_CPUTIME_ID
constexpr bool kThreadCpuKnown = true;
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
#else
constexpr bool kThreadCpuKnown = false;
double threadCpuMs() { return 0; }
#endif

constexpr int kRecvTimeoutMs = 600;
// A slow peer's pause: well inside the receive timeout.
constexpr int kPauseMs = 250;
// Processor time a connection attempt may take: waiting on the socket needs
// well under a millisecond here, a thread that polls it in a loop burns a
// good part of the timeout.
constexpr double kCpuCeilingMs = 50;
// Any connection attempt here ends long before this.
constexpr auto kCeiling = std::chrono::seconds(10);

struct WaitCase {
  const char* name;
  std::vector<Step> script;
  int expected;  // Cli_ConnectTo's result
};

const std::string kConfirmHead = kConnectConfirm.substr(0, 11);
const std::string kConfirmTail = kConnectConfirm.substr(11);

std::vector<WaitCase> waitCases() {
  return {
      {"answers at once",
       {readRequest(), answer(kConnectConfirm), readRequest(),
        answer(kNegotiateAnswer)},
       0},
      {"pauses inside the TPKT header",
       {readRequest(), answer(kConnectConfirm.substr(0, 2)), pauseFor(kPauseMs),
        answer(kConnectConfirm.substr(2)), readRequest(),
        answer(kNegotiateAnswer)},
       0},
      {"pauses after the TPKT header",
       {readRequest(), answer(kConfirmHead), pauseFor(kPauseMs),
        answer(kConfirmTail), readRequest(), answer(kNegotiateAnswer)},
       0},
      {"pauses inside the S7 header",
       {readRequest(), answer(kConnectConfirm), readRequest(),
        answer(kNegotiateAnswer.substr(0, 12)), pauseFor(kPauseMs),
        answer(kNegotiateAnswer.substr(12))},
       0},
      {"never answers", {readRequest()}, kIsoRecvPacket | kTimedOut},
      {"never answers the PDU negotiation",
       {readRequest(), answer(kConnectConfirm), readRequest()},
       kIsoRecvPacket | kTimedOut},
      {"sends half a telegram and stops",
       {readRequest(), answer(kConfirmHead)},
       kIsoRecvPacket | kTimedOut},
      {"closes at once", {hangUp()}, kIsoRecvPacket | kReset},
      {"closes after the request",
       {readRequest(), hangUp()},
       kIsoRecvPacket | kReset},
      {"closes while waiting",
       {readRequest(), pauseFor(kPauseMs), hangUp()},
       kIsoRecvPacket | kReset},
      {"closes after half a telegram",
       {readRequest(), answer(kConfirmHead), pauseFor(kPauseMs), hangUp()},
       kIsoRecvPacket | kReset},
      {"closes before the PDU negotiation answer",
       {readRequest(), answer(kConnectConfirm), readRequest(), hangUp()},
       kIsoRecvPacket | kReset},
  };
}

TEST(Snap7WaitTest, EndsTheWaitForEachKindOfPeer) {
  for (const WaitCase& c : waitCases()) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(c.script);
    S7Object client = Cli_Create();
    uint16_t port = peer.port();
    int32_t recvTimeout = kRecvTimeoutMs;
    int32_t pingTimeout = 1000;
    Cli_SetParam(client, p_u16_RemotePort, &port);
    Cli_SetParam(client, p_i32_RecvTimeout, &recvTimeout);
    Cli_SetParam(client, p_i32_PingTimeout, &pingTimeout);

    auto start = std::chrono::steady_clock::now();
    double cpuStart = threadCpuMs();
    int result = Cli_ConnectTo(client, "127.0.0.1", 0, 2);
    double cpu = threadCpuMs() - cpuStart;
    auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(result, c.expected) << std::hex << "0x" << result;
    EXPECT_LT(elapsed, kCeiling);
    // Waiting for the rest of a telegram must not keep the processor busy.
    if (kThreadCpuKnown) {
      EXPECT_LT(cpu, kCpuCeilingMs);
    }
    if (c.expected == 0) {
      int requested = 0;
      int negotiated = 0;
      Cli_GetPduLength(client, &requested, &negotiated);
      EXPECT_EQ(negotiated, 240);
    }
    Cli_Disconnect(client);
    Cli_Destroy(&client);
  }
}

// Snap7's ISO layer code for a failed send.
constexpr int kIsoSendPacket = 0x00090000;
// A receive timeout no case here may wait for: only the deadline can end
// those waits within kCeiling.
constexpr int32_t kLongTimeoutMs = 60000;
constexpr int32_t kDeadlineMs = 300;

struct DeadlineCase {
  const char* name;
  std::vector<Step> script;
  // p_i32_TimeLeft before the connection; none when negative.
  int32_t leftBeforeConnect;
  // p_i32_TimeLeft once connected, before Cli_ListBlocks; none when
  // negative (then the list is not asked for).
  int32_t leftBeforeList;
  int connectResult;
  int listResult;
};

std::vector<DeadlineCase> deadlineCases() {
  const std::vector<Step> connected = {readRequest(), answer(kConnectConfirm),
                                       readRequest(), answer(kNegotiateAnswer)};
  std::vector<Step> listUnanswered = connected;
  listUnanswered.push_back(readRequest());
  return {
      {"the connection confirm never comes",
       {readRequest()},
       kDeadlineMs,
       -1,
       kIsoRecvPacket | kTimedOut,
       0},
      {"the PDU negotiation is never answered",
       {readRequest(), answer(kConnectConfirm), readRequest()},
       kDeadlineMs,
       -1,
       kIsoRecvPacket | kTimedOut,
       0},
      {"a deadline far away changes nothing", connected, 600000, -1, 0, 0},
      {"the block list is never answered", listUnanswered, -1, kDeadlineMs, 0,
       kIsoRecvPacket | kTimedOut},
      {"nothing is sent once the deadline has passed", connected, -1, 0, 0,
       kIsoSendPacket | kTimedOut},
  };
}

TEST(Snap7DeadlineTest, EndsEachCallAtTheDeadline) {
  for (const DeadlineCase& c : deadlineCases()) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(c.script);
    S7Object client = Cli_Create();
    uint16_t port = peer.port();
    int32_t longTimeout = kLongTimeoutMs;
    Cli_SetParam(client, p_u16_RemotePort, &port);
    Cli_SetParam(client, p_i32_RecvTimeout, &longTimeout);
    int32_t left = c.leftBeforeConnect;
    if (left >= 0) Cli_SetParam(client, p_i32_TimeLeft, &left);

    auto start = std::chrono::steady_clock::now();
    int result = Cli_ConnectTo(client, "127.0.0.1", 0, 2);
    EXPECT_EQ(result, c.connectResult) << std::hex << "0x" << result;
    if (c.leftBeforeList >= 0) {
      left = c.leftBeforeList;
      Cli_SetParam(client, p_i32_TimeLeft, &left);
      TS7BlocksList list;
      result = Cli_ListBlocks(client, &list);
      EXPECT_EQ(result, c.listResult) << std::hex << "0x" << result;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, kCeiling);

    // A failure here came at the deadline: none of it is left.
    int32_t stillLeft = -2;
    EXPECT_EQ(Cli_GetParam(client, p_i32_TimeLeft, &stillLeft), 0);
    if (c.connectResult != 0 || c.listResult != 0) {
      EXPECT_EQ(stillLeft, 0);
    } else {
      EXPECT_GT(stillLeft, 0);
    }
    Cli_Disconnect(client);
    Cli_Destroy(&client);
  }
}

TEST(Snap7DeadlineTest, NoConnectionIsStartedOnceItHasPassed) {
  // A listener that accepts nothing: a connection made to it would wait in
  // its backlog.
  int listenerPort = 0;
  int listener = listenOnLoopback(1, listenerPort);
  ASSERT_GE(listener, 0);

  S7Object client = Cli_Create();
  uint16_t port = static_cast<uint16_t>(listenerPort);
  int32_t none = 0;
  Cli_SetParam(client, p_u16_RemotePort, &port);
  Cli_SetParam(client, p_i32_TimeLeft, &none);
  EXPECT_EQ(Cli_ConnectTo(client, "127.0.0.1", 0, 2), kTimedOut);
  int connected = 1;
  Cli_GetConnected(client, &connected);
  EXPECT_EQ(connected, 0);
  // A loopback connection is complete as soon as connect returns, so one
  // made would be waiting now.
  EXPECT_FALSE(waitReadable(listener, 0));

  // A negative value removes the deadline.
  int32_t remove = -1;
  int32_t left = 0;
  Cli_SetParam(client, p_i32_TimeLeft, &remove);
  Cli_GetParam(client, p_i32_TimeLeft, &left);
  EXPECT_EQ(left, -1);
  Cli_Destroy(&client);
  close(listener);
}

}  // namespace
