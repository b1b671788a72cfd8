// The trace log on the fake platform: the file, its time prefix, the
// failure to create it and the silence while tracing is off.
#include "report/trace_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace dravik {
namespace {

constexpr char kTracePath[] = "/opt/plc/Profiler.Trc";

class TraceLogTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  TraceLog trace{platform};
};

TEST_F(TraceLogTest, OffUntilStartedAndEveryCallIsANoOp) {
  EXPECT_FALSE(trace.enabled());
  trace.trace("VEY Dravik Ver 3.2 / 18.01.22");
  trace.endTrace();
  EXPECT_TRUE(platform.written.empty());
  EXPECT_TRUE(platform.events.empty());
  EXPECT_EQ(platform.console, "");
}

TEST_F(TraceLogTest, LinesCarryTheTimeOfWritingAndReachTheFileAtOnce) {
  ASSERT_TRUE(trace.open("/opt/plc"));
  EXPECT_TRUE(trace.enabled());
  EXPECT_EQ(platform.events,
            std::vector<std::string>{"create /opt/plc/Profiler.Trc"});

  platform.now = {7, 5, 3};
  trace.trace("VEY Dravik Ver 3.2 / 18.01.22");
  // Each line is in the file as soon as it is written.
  EXPECT_EQ(platform.written[kTracePath],
            "07:05:03 VEY Dravik Ver 3.2 / 18.01.22\r\n");

  platform.now = {23, 59, 0};
  trace.trace("VEY Params: ");
  platform.now = {0, 0, 9};
  trace.trace("");
  trace.trace("  SPS  <unchanged>&  ");
  EXPECT_EQ(platform.written[kTracePath],
            "07:05:03 VEY Dravik Ver 3.2 / 18.01.22\r\n"
            "23:59:00 VEY Params: \r\n"
            "00:00:09 \r\n"
            "00:00:09   SPS  <unchanged>&  \r\n");
  EXPECT_EQ(platform.openFiles.count(kTracePath), 1u);

  trace.endTrace();
  EXPECT_FALSE(trace.enabled());
  EXPECT_EQ(platform.openFiles.count(kTracePath), 0u);
  trace.trace("after the end");
  EXPECT_EQ(platform.written[kTracePath],
            "07:05:03 VEY Dravik Ver 3.2 / 18.01.22\r\n"
            "23:59:00 VEY Params: \r\n"
            "00:00:09 \r\n"
            "00:00:09   SPS  <unchanged>&  \r\n");
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"create /opt/plc/Profiler.Trc",
                                      "close /opt/plc/Profiler.Trc"}));
  // The trace never writes to standard output.
  EXPECT_EQ(platform.console, "");
}

TEST_F(TraceLogTest, APreviousTraceIsOverwritten) {
  platform.files[kTracePath] = "old trace\r\n";
  platform.written[kTracePath] = "old trace\r\n";
  ASSERT_TRUE(trace.open("/opt/plc"));
  trace.trace("SPS Starting Connection...");
  trace.endTrace();
  EXPECT_EQ(platform.written[kTracePath],
            "12:34:56 SPS Starting Connection...\r\n");
}

// What a run then tells the user is its document's part
// (report/result_document_test.cpp).
TEST_F(TraceLogTest, FileThatCannotBeCreatedLeavesTracingOffAndSaysNothing) {
  for (bool asDirectory : {false, true}) {
    SCOPED_TRACE(asDirectory ? "a directory in its place" : "uncreatable");
    FakePlatform failing;
    if (asDirectory) {
      failing.directories.insert(kTracePath);
    } else {
      failing.uncreatable.insert(kTracePath);
    }
    TraceLog log(failing);
    EXPECT_FALSE(log.open("/opt/plc"));
    EXPECT_FALSE(log.enabled());
    log.trace("VEY Dravik Ver 3.2 / 18.01.22");
    log.endTrace();
    EXPECT_TRUE(failing.written.empty());
    EXPECT_EQ(failing.console, "");
    EXPECT_EQ(failing.events,
              (std::vector<std::string>{"create /opt/plc/Profiler.Trc"}));
  }
}

}  // namespace
}  // namespace dravik
