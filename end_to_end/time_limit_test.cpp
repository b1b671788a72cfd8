// End-to-end runs of the built sensor with "SPS-MaxTime: " against
// dravik-hostile-plc as a PLC that is slow or silent: the run ends with
// Error 1010 in a complete document, and the PLC's log shows that no request
// reached it after the limit. How long a run takes is printed, not checked;
// the only bound is the generous ceiling that proves the run ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/programs.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

struct TimeLimitCase {
  std::string name;
  int maxTimeSeconds;
  std::vector<std::string> plc;  // dravik-hostile-plc's arguments, no log
  std::string document;          // the whole expected standard output
  // The hostile PLC's log of the requests it received; empty when no
  // connection reaches it.
  std::string requests;
};

void PrintTo(const TimeLimitCase& c, std::ostream* out) { *out << c.name; }

std::string timeUp(int seconds) {
  return "Error 1010: Time limit of " + std::to_string(seconds) +
         " s reached...";
}

// The document of a run whose time ran out before its summary.
std::string noSurvey(int seconds) {
  return lines({"", "<Prtg>", "<Error>1</Error>",
                "<Text>" + timeUp(seconds) + "</Text>", "", "", "</Prtg>", ""});
}

std::vector<TimeLimitCase> timeLimitCases() {
  return {
      // Each block information takes the PLC 2 s: block 1 is answered at
      // about 2 s, block 2's answer would come at about 4 s, but the limit
      // of 3 s cuts the wait for it, and block 30 is never asked for.
      {"SlowBlockInformation",
       3,
       {"--at", "info", "--do", "slow", "--delay", "2000"},
       lines({"", "<Prtg>", "",
              "<Text>(SPS) Hostile PLC: List Sizes Blocks for DB,</Text>"}) +
           xmlChannelLines({"DB1:", "101"}) +
           lines({"<Error>1</Error>", "<Text>" + timeUp(3) + "</Text>", "", "",
                  "</Prtg>", ""}),
       "connect\nsetup\nclock\nlist\nlist-of-type\ninfo 1\ninfo 2\nclosed\n"},
      // The ISO connection is confirmed after 5 s; the limit of 1 s ends
      // the wait, and there is no second attempt.
      {"SlowConnectionConfirm",
       1,
       {"--at", "connect", "--do", "slow", "--delay", "5000"},
       noSurvey(1),
       "connect\nclosed\n"},
      // The ISO connection is never confirmed.
      {"SilentConnectionConfirm",
       1,
       {"--at", "connect", "--do", "mute"},
       noSurvey(1),
       "connect\nclosed\n"},
      // The PLC clock is answered after 5 s: no clock line, no survey.
      {"SlowClock",
       2,
       {"--at", "clock", "--do", "slow", "--delay", "5000"},
       noSurvey(2),
       "connect\nsetup\nclock\nclosed\n"},
      // The block list's slices take 1.5 s each: the limit falls between
      // two slices or inside one, and no further slice is asked for.
      {"SlowBlockListSlices",
       2,
       {"--at", "list-of-type", "--do", "slow", "--delay", "1500", "--blocks",
        "1-20", "--slice", "5"},
       noSurvey(2),
       "connect\nsetup\nclock\nlist\nlist-of-type\nlist-of-type\nclosed\n"},
      // TCP connections are never accepted: the connect attempts and the
      // wait between them end at the limit.
      {"StalledTcpConnection",
       1,
       {"--at", "connect", "--do", "stall"},
       noSurvey(1),
       ""},
  };
}

class TimeLimitTest : public ::testing::TestWithParam<TimeLimitCase> {
 protected:
  void SetUp() override { spill(dir_ / "Dravik.Style", "Xml\r\n"); }

  const TempFolder folder_{"dravik-time-limit-"};
  const fs::path& dir_ = folder_.path();
};

// Waits, within a generous ceiling, until the PLC's log says its
// connection has ended, and returns the log.
std::string finishedLog(const fs::path& path) {
  auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(kRunLimitSeconds);
  std::string log = slurp(path);
  while (!log.ends_with("closed\n") &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = slurp(path);
  }
  return log;
}

TEST_P(TimeLimitTest, EndsAtTheLimitWithNoFurtherRequest) {
  const TimeLimitCase& c = GetParam();
  fs::path log = dir_ / "requests.log";
  std::vector<std::string> args = c.plc;
  args.insert(args.end(), {"--log", log.string()});
  auto plc = startHostilePlc(args);
  spill(dir_ / "Plc.prf",
        "IP-Addr....: 127.0.0.1\r\n"
        "SPS-Rack...: 0\r\n"
        "SPS-Slot...: 2\r\n"
        "SPS-Type...: S7 - 300\r\n"
        "SPS-Port...: " +
            std::to_string(plc->port()) +
            "\r\n"
            "SPS-MaxTime: " +
            std::to_string(c.maxTimeSeconds) +
            "\r\n"
            "Description: Hostile PLC\r\n");

  RunResult result = runProgram(kSensorProgram, {"Plc.prf", "DB,"},
                                dir_.string(), kRunLimitSeconds);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  EXPECT_EQ(result.output, c.document);
  if (c.requests.empty()) {
    EXPECT_FALSE(fs::exists(log));
  } else {
    // Once the sensor has gone, the PLC reads to the end of the
    // connection: a request sent after the limit would be in the log.
    EXPECT_EQ(finishedLog(log), c.requests);
  }
  // For the reliability notes; not checked.
  RecordProperty("milliseconds", static_cast<int>(result.wallMs));
  std::printf("[ limit    ] %s (%d s) ended after %.0f ms\n", c.name.c_str(),
              c.maxTimeSeconds, result.wallMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeLimitTest,
                         ::testing::ValuesIn(timeLimitCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
