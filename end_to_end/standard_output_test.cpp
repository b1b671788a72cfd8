// The built sensor with its standard output closed, or a pipe whose reader
// has gone: the run still ends by itself with status 0, not by SIGPIPE,
// and goes through to its end all the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/programs.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

class StandardOutputTest : public ::testing::TestWithParam<ChildOutput> {};

TEST_P(StandardOutputTest, RunEndsQuietlyWithStatusZero) {
  const TempFolder folder("dravik-output-");
  const fs::path& dir = folder.path();
  // Many blocks: the document is handed over in several writes.
  std::vector<std::string> simulator;
  for (int number = 1; number <= 400; ++number) {
    simulator.insert(simulator.end(), {"--db", std::to_string(number) + ":10"});
  }
  auto plc = startPlcSim(simulator);
  spill(dir / "Dravik.Style", "Xml\r\n");
  spill(dir / "Profiler.Prf",
        lines({"IP-Addr....: 127.0.0.1", "SPS-Rack...: 0", "SPS-Slot...: 2",
               "SPS-Type...: S7 - 300",
               "SPS-Port...: " + std::to_string(plc->port()),
               "Description: Bad input", "SPS-Profile: Plc.prf"}));

  RunResult result = runProgram(
      kSensorProgram, {"Profiler.Prf", "DB,"},
      ChildOptions{.workingDirectory = dir.string(), .output = GetParam()},
      kRunLimitSeconds);
  std::printf("[ bad input ] standard output %s: ended after %.0f ms\n",
              GetParam() == ChildOutput::Closed ? "closed" : "a broken pipe",
              result.wallMs);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  // The run went through to its end all the same.
  std::string trace = slurp(dir / kTraceFile);
  EXPECT_NE(trace.find("SPS Block-Info DB 400: OK\r\n"), std::string::npos);
  EXPECT_NE(trace.find("SPS Ending Connection...\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StandardOutputTest,
                         ::testing::Values(ChildOutput::Closed,
                                           ChildOutput::BrokenPipe),
                         [](const auto& info) {
                           return info.param == ChildOutput::Closed
                                      ? "Closed"
                                      : "BrokenPipe";
                         });

}  // namespace
}  // namespace dravik
