// The connection to a scripted PLC: both routes, the one retry, the PDU
// lines, the TSAP reader and the PLC clock. The platform and the client share
// one journal, and the trace and the document write into it too, so each
// test sees the order of everything. Whole runs around the connection are in
// run/sensor_run_test.cpp.
#include "plc/plc_session.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/run_rig.h"

namespace dravik {
namespace {

// What follows a good "Unit Connection" on the rack and slot route.
const Lines kConnectedByRack = {
    "trace SPS Unit Connection: OK",
    "trace SPS Connected: 127.0.0.1 Rack=0, Slot=2",
    "Cli_GetPduLength",
    "trace PDU Requested = 480",
    "Cli_GetPduLength",
    "trace PDU Negotiated = 240",
};

// The rack and slot route up to the first attempt's connection state.
const Lines kFirstAttempt = {
    "Cli_SetConnectionType 1",
    "trace SPS Connection-Type: PG",
    "Cli_ConnectTo 127.0.0.1 0 2",
    "Cli_GetConnected",
};

// The TSAP route of a LOGO! profile with TSAPs "01.00" and "02.00".
const Lines kConnectedByTsaps = {
    "Cli_SetConnectionParams 127.0.0.1 0100 0200",
    "Cli_Connect",
    "trace SPS Unit Connection: OK",
    "trace SPS Connected: 127.0.0.1, LTsap=01.00, RTsap=02.00",
    "Cli_GetPduLength",
    "trace PDU Requested = 480",
    "Cli_GetPduLength",
    "trace PDU Negotiated = 240",
};

// The connection's step on the fakes, sharing one journal that shows the
// lines written too, with the settings of an S7 profile.
struct SessionRig : RunRig {
  SessionRig() {
    shareJournal();
    platform.journalLines = true;
    settings.address = "127.0.0.1";
    settings.rack = 0;
    settings.slot = 2;
    settings.family = PlcFamily::S7;
    settings.connectionType = 1;
    settings.localTsapText = "01.00";
    settings.remoteTsapText = "02.00";
  }

  bool connect() { return session.connect(settings); }
  ClockReading readClock() { return session.readClock(); }
  std::string traceText() { return traceFile(); }

  ConnectionSettings settings;
  PlcSession session{requests(), platform};
};

class PlcSessionTest : public ::testing::Test, protected SessionRig {};

struct RetryCase {
  const char* label;
  std::vector<int> connectResults;
  std::vector<int> getConnectedResults;
  std::deque<int> connectedFlags;
  bool connected;
  Lines afterFirstAttempt;  // the journal after "Cli_ConnectTo",
                            // "Cli_GetConnected"
};

const Lines kRetry = {
    "sleep 2000",
    "window messages",
    "trace SPS Connection failed - Retry",
    "Cli_ConnectTo 127.0.0.1 0 2",
};

const Lines kUnitConnectionRefused = {
    "trace SPS Unit Connection --> SPS ISO : Connection refused",
    "doc <Error>1</Error>",
    "doc <Text>Unit Connection: SPS ISO : Connection refused</Text>",
    "doc ",
};

TEST(PlcSession, RackAndSlotRouteRetriesOnceWhenNotConnected) {
  const RetryCase cases[] = {
      {"accepted at once", {0}, {}, {}, true, kConnectedByRack},
      {"refused, then accepted",
       {0x0001006F, 0},
       {},
       {},
       true,
       concat({kRetry, kConnectedByRack})},
      {"refused twice: the second result counts",
       {0x0002274D, 0x0001006F},
       {},
       {},
       false,
       concat({kRetry, {"Cli_ErrorText 65647"}, kUnitConnectionRefused})},
      {"refused while connected: no retry",
       {0x0001006F},
       {},
       {1},
       false,
       concat({{"Cli_ErrorText 65647"}, kUnitConnectionRefused})},
      {"accepted while not connected: retried",
       {0, 0},
       {},
       {0},
       true,
       concat({kRetry, kConnectedByRack})},
      {"accepted, connected, but asking fails: retried",
       {0, 0},
       {0x00C00000},
       {1},
       true,
       concat({kRetry, kConnectedByRack})},
      {"refused, asking fails, refused again",
       {0x0002274D, 0x0001006F},
       {-1},
       {1},
       false,
       concat({kRetry, {"Cli_ErrorText 65647"}, kUnitConnectionRefused})},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.label);
    SessionRig b;
    for (int code : c.connectResults) b.client.script("Cli_ConnectTo", {code});
    for (int code : c.getConnectedResults) {
      b.client.script("Cli_GetConnected", {code});
    }
    b.client.connectedFlags = c.connectedFlags;
    b.client.errorTexts[0x0001006F] = "ISO : Connection refused";
    b.client.errorTexts[0x0002274D] = "first attempt";
    b.startTrace();

    EXPECT_EQ(b.connect(), c.connected);

    EXPECT_EQ(b.journal, concat({kFirstAttempt, c.afterFirstAttempt}));
    EXPECT_EQ(b.document->errorReported(), !c.connected);
  }
}

TEST_F(PlcSessionTest, RefusedThenAcceptedTracesTheRetryAndNoError) {
  client.script("Cli_ConnectTo", {0x0001006F, 0});
  startTrace();
  EXPECT_TRUE(connect());
  EXPECT_EQ(platform.written[kRigTracePath],
            "12:34:56 SPS Connection-Type: PG\r\n"
            "12:34:56 SPS Connection failed - Retry\r\n"
            "12:34:56 SPS Unit Connection: OK\r\n"
            "12:34:56 SPS Connected: 127.0.0.1 Rack=0, Slot=2\r\n"
            "12:34:56 PDU Requested = 480\r\n"
            "12:34:56 PDU Negotiated = 240\r\n");
  EXPECT_EQ(platform.console, "");
}

TEST_F(PlcSessionTest, RackSlotAndAddressReachBothAttempts) {
  settings.address = "127.0.0.9";
  settings.rack = 3;
  settings.slot = -1;
  client.script("Cli_ConnectTo", {5, 0});
  startTrace();
  EXPECT_TRUE(connect());
  EXPECT_EQ(
      journal,
      (Lines{"Cli_SetConnectionType 1", "trace SPS Connection-Type: PG",
             "Cli_ConnectTo 127.0.0.9 3 -1", "Cli_GetConnected", "sleep 2000",
             "window messages", "trace SPS Connection failed - Retry",
             "Cli_ConnectTo 127.0.0.9 3 -1", "trace SPS Unit Connection: OK",
             "trace SPS Connected: 127.0.0.9 Rack=3, Slot=-1",
             "Cli_GetPduLength", "trace PDU Requested = 480",
             "Cli_GetPduLength", "trace PDU Negotiated = 240"}));
}

TEST(PlcSession, ConnectionTypeIsSetAndNamed) {
  const std::pair<int16_t, const char*> cases[] = {
      {1, "PG"}, {2, "OP"}, {3, "S7 Basic"}, {0, "0"}, {7, "7"},
  };
  for (const auto& [type, name] : cases) {
    SessionRig b;
    b.settings.connectionType = type;
    b.startTrace();
    EXPECT_TRUE(b.connect());
    EXPECT_EQ(b.journal,
              concat({{"Cli_SetConnectionType " + std::to_string(type),
                       std::string("trace SPS Connection-Type: ") + name,
                       "Cli_ConnectTo 127.0.0.1 0 2", "Cli_GetConnected"},
                      kConnectedByRack}));
  }
}

TEST(PlcSession, PduLinesAskTwiceAndShowZeroWhenNotGiven) {
  struct {
    int first;
    int second;
    const char* requested;
    const char* negotiated;
  } cases[] = {
      {0, 0, "480", "240"},
      {5, 5, "0", "0"},
      {0, 5, "480", "0"},
      {-1, 0, "0", "240"},
  };
  for (const auto& c : cases) {
    SessionRig b;
    b.client.script("Cli_GetPduLength", {c.first, c.second});
    b.startTrace();
    EXPECT_TRUE(b.connect());
    EXPECT_EQ(
        b.journal,
        concat({kFirstAttempt,
                {"trace SPS Unit Connection: OK",
                 "trace SPS Connected: 127.0.0.1 Rack=0, Slot=2",
                 "Cli_GetPduLength",
                 std::string("trace PDU Requested = ") + c.requested,
                 "Cli_GetPduLength",
                 std::string("trace PDU Negotiated = ") + c.negotiated}}));
  }
}

TEST(PlcSession, LogoRouteConnectsByTsapsWithoutRetry) {
  struct {
    const char* local;
    const char* remote;
    const char* tsaps;
  } cases[] = {
      {"01.00", "02.00", "0100 0200"}, {"0a.ff", "20.01", "0AFF 2001"},
      {"01", "02", "0100 0200"},       {"", "", "0000 0000"},
      {"FF-FF", "ff ff", "FFFF FFFF"}, {"1.00", "$0A", "1000 0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    SessionRig b;
    b.settings.family = PlcFamily::Logo;
    b.settings.localTsapText = c.local;
    b.settings.remoteTsapText = c.remote;
    b.startTrace();
    EXPECT_TRUE(b.connect());
    EXPECT_EQ(
        b.journal,
        (Lines{std::string("Cli_SetConnectionParams 127.0.0.1 ") + c.tsaps,
               "Cli_Connect", "trace SPS Unit Connection: OK",
               std::string("trace SPS Connected: 127.0.0.1, LTsap=") + c.local +
                   ", RTsap=" + c.remote,
               "Cli_GetPduLength", "trace PDU Requested = 480",
               "Cli_GetPduLength", "trace PDU Negotiated = 240"}));
    EXPECT_EQ(b.platform.console, "");
  }
}

TEST_F(PlcSessionTest, LogoRouteRefusedIsReportedWithoutRetry) {
  settings.family = PlcFamily::Logo;
  client.script("Cli_Connect", {0x0001006F});
  client.errorTexts[0x0001006F] = "ISO : Connection refused";
  startTrace();
  EXPECT_FALSE(connect());
  EXPECT_EQ(journal, concat({{"Cli_SetConnectionParams 127.0.0.1 0100 0200",
                              "Cli_Connect", "Cli_ErrorText 65647"},
                             kUnitConnectionRefused}));
}

TEST(PlcSession, OnlyExactlyLogoTakesTheTsapRoute) {
  const Lines rackRoute = concat({kFirstAttempt, kConnectedByRack});
  const std::pair<const char*, const Lines&> cases[] = {
      {"LOGO!", kConnectedByTsaps}, {"logo!", rackRoute},  {"Logo!", rackRoute},
      {"LOGO", rackRoute},          {"LOGO! ", rackRoute}, {"", rackRoute},
  };
  for (const auto& [type, route] : cases) {
    SCOPED_TRACE(type);
    SessionRig b;
    b.settings.family = plcFamilyOf(type);
    b.startTrace();
    EXPECT_TRUE(b.connect());
    EXPECT_EQ(b.journal, route);
  }
}

TEST(ReadHexByte, TwoDigitsOptionallyAfterDollar) {
  const std::pair<const char*, int> cases[] = {
      {"0A", 10},  {"$0A", 10}, {"$0A0", 10}, {"0A0", 0}, {"$A", 0},
      {"ff", 255}, {"FF", 255}, {"$ff", 255}, {"G1", 1},  {"00", 0},
      {"10", 16},  {"F0", 240}, {"a", 0},     {"", 0},    {"$", 0},
      {"zz", 0},   {"0g", 0},   {"$$1", 1},   {" 1", 1},  {"9a", 154},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(readHexByte(text), value) << '"' << text << '"';
  }
}

TEST(ReadTsap, HighByteFromCharactersOneTwoLowFromFourFive) {
  const std::pair<const char*, int> cases[] = {
      {"01.00", 0x0100},   {"02.00", 0x0200}, {"0a.ff", 0x0AFF},
      {"01", 0x0100},      {"", 0},           {"ff.ff", 0xFFFF},
      {"01x02", 0x0102},   {"01.0", 0x0100},  {"$1.00", 0x0000},
      {"01.00.7", 0x0100}, {"1", 0},          {"20.01", 0x2001},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(readTsap(text), value) << '"' << text << '"';
  }
}

std::tuple<int, int, int, int, int, int> fields(const PlcDateTime& time) {
  return {time.year, time.month, time.day, time.hour, time.minute, time.second};
}

std::tm brokenDown(int year, int month, int day, int hour, int minute,
                   int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

TEST(ToPlcDateTime, ValidFieldsConvertOthersGiveTheZeroDate) {
  const auto zero = std::make_tuple(1899, 12, 30, 0, 0, 0);
  struct {
    std::tm time;
    std::tuple<int, int, int, int, int, int> expected;
  } cases[] = {
      {brokenDown(2024, 3, 5, 14, 7, 30), {2024, 3, 5, 14, 7, 30}},
      {brokenDown(2024, 2, 29, 0, 0, 0), {2024, 2, 29, 0, 0, 0}},
      {brokenDown(2000, 2, 29, 23, 59, 59), {2000, 2, 29, 23, 59, 59}},
      {brokenDown(2023, 2, 29, 12, 0, 0), zero},
      {brokenDown(1900, 2, 29, 12, 0, 0), zero},
      {brokenDown(2024, 13, 1, 12, 0, 0), zero},
      {brokenDown(2024, 0, 1, 12, 0, 0), zero},
      {brokenDown(2024, 4, 31, 12, 0, 0), zero},
      {brokenDown(2024, 1, 0, 12, 0, 0), zero},
      {brokenDown(2024, 1, 1, 24, 0, 0), zero},
      {brokenDown(2024, 1, 1, 12, 60, 0), zero},
      {brokenDown(2024, 1, 1, 12, 0, 60), zero},
      {brokenDown(2024, 1, 1, -1, 0, 0), zero},
      {brokenDown(1990, 1, 1, 0, 0, 0), {1990, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fields(toPlcDateTime(c.time)), c.expected)
        << c.time.tm_year << " " << c.time.tm_mon << " " << c.time.tm_mday
        << " " << c.time.tm_hour << ":" << c.time.tm_min << ":"
        << c.time.tm_sec;
  }
  std::tm farYear = brokenDown(2024, 1, 1, 0, 0, 0);
  farYear.tm_year = 2147483647;
  EXPECT_EQ(fields(toPlcDateTime(farYear)), zero);
}

TEST(PlcSession, ClockLineShowsThePlcClockOrTheZeroDate) {
  struct {
    const char* label;
    int result;
    std::tm clock;
    const char* line;
  } cases[] = {
      {"read", 0, brokenDown(2024, 3, 5, 14, 7, 30),
       "PDU Date/Time: 05.03.24 14:07"},
      {"read, late", 0, brokenDown(2099, 12, 31, 23, 59, 59),
       "PDU Date/Time: 31.12.99 23:59"},
      {"read, no valid date", 0, brokenDown(2024, 2, 30, 1, 2, 3),
       "PDU Date/Time: 30.12.99 00:00"},
      {"not given", 0x00C00000, brokenDown(2024, 3, 5, 14, 7, 30),
       "PDU Date/Time: 30.12.99 00:00"},
      {"library refusal", -1, brokenDown(2024, 3, 5, 14, 7, 30),
       "PDU Date/Time: 30.12.99 00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SessionRig b;
    b.client.clock = c.clock;
    b.client.script("Cli_GetPlcDateTime", {c.result});
    b.startTrace();
    EXPECT_TRUE(b.readClock() == ClockReading::Traced);
    EXPECT_EQ(b.traceText(), "12:34:56 " + std::string(c.line) + "\r\n");
    EXPECT_EQ(b.platform.console, "");
    EXPECT_FALSE(b.document->errorReported());
    EXPECT_EQ(b.journal,
              (Lines{"Cli_GetPlcDateTime", "trace " + std::string(c.line)}));
  }
}

TEST_F(PlcSessionTest, ClockNotGivenKeepsTheTimeReadBefore) {
  client.script("Cli_GetPlcDateTime", {0, 0x00C00000});
  startTrace();
  EXPECT_TRUE(readClock() == ClockReading::Traced);
  EXPECT_TRUE(readClock() == ClockReading::Traced);
  EXPECT_EQ(platform.written[kRigTracePath],
            "12:34:56 PDU Date/Time: 05.03.24 14:07\r\n"
            "12:34:56 PDU Date/Time: 05.03.24 14:07\r\n");
}

}  // namespace
}  // namespace dravik
