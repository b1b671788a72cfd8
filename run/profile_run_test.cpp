// The run the sensor and the plugin share, on the fakes: each condition it
// can report carries the kind of the step that found it. The outputs then
// take their state from the kind alone (report/plugin_document_test.cpp);
// the start of each text is kept here as the oracle of where it came from.
#include "run/profile_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "testing/recording_document.h"
#include "testing/run_rig.h"

namespace dravik {
namespace {

struct ProducerCase {
  const char* producer;
  std::function<void(RunRig&)> setUp;
  Arguments arguments;
  ConditionKind kind;
  std::string textStart;
};

TEST(ProfileRunTest, EachConditionCarriesTheKindOfItsProducer) {
  auto nothing = [](RunRig&) {};
  const ProducerCase cases[] = {
      {"the connection",
       [](RunRig& t) {
         t.client.script("Cli_ConnectTo", {0x0001006F, 1});
       },
       {"Press7.prf", "DB,"},
       ConditionKind::Connection,
       "Unit Connection: "},
      {"the list of all blocks",
       [](RunRig& t) { t.client.script("Cli_ListBlocks", {0x00D20000}); },
       {"Press7.prf", "DB,"},
       ConditionKind::BlockList,
       "List Blocks in AG: "},
      {"the list of one type",
       [](RunRig& t) { t.client.script("Cli_ListBlocksOfType", {0x00D20000}); },
       {"Press7.prf", "DB,"},
       ConditionKind::TypeList,
       "List Blocks of Type: "},
      {"a block's information",
       [](RunRig& t) { t.client.script("Cli_GetAgBlockInfo", {0x00C00000}); },
       {"Press7.prf", "DB,"},
       ConditionKind::BlockInfo,
       "Block-Info DB 1: "},
      {"the clock",
       [](RunRig& t) { t.client.clockRaises = true; },
       {"Press7.prf", "DB,"},
       ConditionKind::Clock,
       "Error 1008: "},
      {"the time limit",
       [](RunRig& t) {
         t.addFile("/inst/Press7.prf",
                   std::string(kRigProfile) + "SPS-MaxTime: 5\r\n");
         t.client.onCall = [&t](const std::string& entry) {
           if (entry == "Cli_ListBlocks") t.platform.monotonic = 5000;
         };
       },
       {"Press7.prf", "DB,"},
       ConditionKind::TimeLimit,
       "Error 1010: "},
      {"a missing profile",
       nothing,
       {"Nope.prf", "DB,"},
       ConditionKind::ProfileMissing,
       "Error 1006: "},
      {"an invalid profile",
       [](RunRig& t) { t.addFile("/inst/Press7.prf", "Description: x\r\n"); },
       {"Press7.prf", "DB,"},
       ConditionKind::ProfileInvalid,
       "Error 1007: "},
      {"the block selection",
       nothing,
       {"Press7.prf", "DB,", "Blocks=x"},
       ConditionKind::Selection,
       "Error 1009: "},
      {"the watch argument",
       nothing,
       {"Press7.prf", "DB,", "Watch=x"},
       ConditionKind::Usage,
       "Error 1012: "},
      {"the change record",
       [](RunRig& t) {
         t.platform.unreplaceable.insert("/inst/Press7.prf.DB.watch");
       },
       {"Press7.prf", "DB,", "Watch"},
       ConditionKind::Record,
       "Error 1011: "},
      {"the trace file",
       [](RunRig& t) {
         t.addFile("/inst/Profiler.Prf",
                   std::string("SPS-Profile: Press7.prf\r\n") + kRigProfile);
         t.platform.uncreatable.insert("/inst/Profiler.Trc");
       },
       {"Profiler.Prf", "DB,"},
       ConditionKind::TraceFile,
       "/inst/Profiler.Trc"},
  };
  for (const ProducerCase& c : cases) {
    SCOPED_TRACE(c.producer);
    RunRig rig;
    rig.addFile("/inst/Press7.prf", kRigProfile);
    rig.holdBlocks(&TS7BlocksList::DBCount, {1, 2});
    c.setUp(rig);
    RunSettings settings;
    settings.profileDirectory = "/inst";
    settings.stateDirectory = "/inst";
    RecordingDocument document;
    runFromProfile(readCommandLine(c.arguments), settings, rig.platform,
                   rig.client, 0, document);
    ASSERT_EQ(document.conditions.size(), 1u);
    EXPECT_EQ(document.conditions[0].kind, c.kind);
    EXPECT_EQ(document.conditions[0].severity, Severity::Error);
    EXPECT_TRUE(document.conditions[0].text.starts_with(c.textStart))
        << document.conditions[0].text;
  }
}

// Every end of a run once the client exists goes one way: the document
// ends once, the client is released, the trace's last line is written.
TEST(ProfileRunTest, EveryEndAfterTheClientReleasesItOnce) {
  const struct {
    const char* label;
    std::function<void(RunRig&)> setUp;
  } cases[] = {
      {"a whole survey", [](RunRig&) {}},
      {"a refused connection",
       [](RunRig& t) {
         t.client.script("Cli_ConnectTo", {0x0001006F, 1});
       }},
      {"a clock read that raises",
       [](RunRig& t) { t.client.clockRaises = true; }},
      {"a refused list",
       [](RunRig& t) { t.client.script("Cli_ListBlocks", {0x00D20000}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunRig rig;
    rig.addFile("/inst/Profiler.Prf",
                std::string("SPS-Profile: Press7.prf\r\n") + kRigProfile);
    rig.holdBlocks(&TS7BlocksList::DBCount, {1});
    c.setUp(rig);
    RunSettings settings;
    settings.profileDirectory = "/inst";
    settings.stateDirectory = "/inst";
    RecordingDocument document;
    runFromProfile(readCommandLine({"Profiler.Prf", "DB,"}), settings,
                   rig.platform, rig.client, 0, document);
    EXPECT_TRUE(document.ended());
    EXPECT_EQ(std::count(rig.client.calls.begin(), rig.client.calls.end(),
                         "Cli_Destroy"),
              1);
    EXPECT_EQ(rig.client.calls.back(), "Cli_Destroy");
    EXPECT_TRUE(rig.traceFile().ends_with("SPS Ending Connection...\r\n"));
  }
}

}  // namespace
}  // namespace dravik
