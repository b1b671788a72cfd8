// The plugin's output: the state of each error, the labels, and the cuts
// that keep the output within what Nagios keeps.
#include "report/plugin_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace dravik {
namespace {

TEST(PluginDocumentTest, EachErrorPutsThePluginInTheStateOfItsKind) {
  const std::pair<ConditionKind, PluginState> cases[] = {
      {ConditionKind::Connection, PluginState::Critical},
      {ConditionKind::BlockList, PluginState::Critical},
      {ConditionKind::TypeList, PluginState::Critical},
      {ConditionKind::Clock, PluginState::Critical},
      {ConditionKind::BlockInfo, PluginState::Warning},
      {ConditionKind::Record, PluginState::Warning},
      {ConditionKind::TimeLimit, PluginState::Unknown},
      {ConditionKind::ProfileMissing, PluginState::Unknown},
      {ConditionKind::ProfileInvalid, PluginState::Unknown},
      {ConditionKind::Selection, PluginState::Unknown},
      {ConditionKind::TraceFile, PluginState::Unknown},
      {ConditionKind::Usage, PluginState::Unknown},
      {ConditionKind::Installation, PluginState::Unknown},
  };
  for (const auto& [kind, state] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The text plays no part.
    for (const char* text : {"", "Error 1011: x", "Unit Connection: x"}) {
      EXPECT_EQ(pluginStateOf(Condition(kind, text)), state) << text;
    }
    // A warning is WARNING and a notice OK, whatever the kind.
    EXPECT_EQ(pluginStateOf(Condition(kind, "w", Severity::Warning)),
              PluginState::Warning);
    EXPECT_EQ(pluginStateOf(Condition(kind, "n", Severity::Notice)),
              PluginState::Ok);
  }
}

TEST(PluginDocumentTest, TheFirstStateThatAppliesWins) {
  struct {
    std::vector<Condition> conditions;
    std::vector<std::string> changes;
    PluginState state;
  } cases[] = {
      {{}, {}, PluginState::Ok},
      {{{ConditionKind::BlockInfo, "Block-Info DB 2: SPS x"}},
       {},
       PluginState::Warning},
      {{{ConditionKind::BlockInfo, "Block-Info DB 2: SPS x"},
        {ConditionKind::TimeLimit, "Error 1010: Time limit of 5 s reached..."}},
       {},
       PluginState::Unknown},
      {{{ConditionKind::TimeLimit, "Error 1010: Time limit of 5 s reached..."}},
       {"DB1 added"},
       PluginState::Critical},
      {{{ConditionKind::Record, "Error 1011: Change record not written..."}},
       {},
       PluginState::Warning},
      {{}, {"DB3 removed"}, PluginState::Critical},
      {{{ConditionKind::Record, "started anew", Severity::Warning},
        {ConditionKind::Record, "noted", Severity::Notice}},
       {},
       PluginState::Warning},
      {{{ConditionKind::Record, "noted", Severity::Notice}},
       {},
       PluginState::Ok},
  };
  for (const auto& c : cases) {
    FakePlatform console;
    PluginDocument document(console, "DB");
    document.open();
    document.summary("(SPS) x");
    document.changes(changedBlocksChannel(static_cast<int>(c.changes.size())),
                     c.changes);
    for (const Condition& condition : c.conditions) document.report(condition);
    EXPECT_EQ(document.state(), c.state);
  }
}

TEST(PluginDocumentTest, LabelsAreQuotedWhereTheGuidelinesAsk) {
  const std::pair<std::string, std::string> cases[] = {
      {"DB12", "DB12"},
      {"SFC_1.a-b", "SFC_1.a-b"},
      {"Press.prf DB3", "'Press.prf DB3'"},
      {"a=b", "a_b"},
      {"it's", "it_s"},
      {"", "''"},
  };
  for (const auto& [label, written] : cases) {
    EXPECT_EQ(performanceLabel(label), written) << label;
  }
}

TEST(PluginDocumentTest, AWholeOutput) {
  FakePlatform console;
  PluginDocument document(console, "DB");
  document.describe(" Press | line 7 ");
  document.open();
  document.summary("(SPS) Press | line 7: List Sizes Blocks for DB,");
  document.changes(changedBlocksChannel(2),
                   {"DB10 (checksum 1A2B -> 3C4D)", "DB12 added"});
  document.channel(blockSizeChannel("DB1", "DB1: Recipe data", 101));
  document.report({ConditionKind::BlockInfo,
                   "Block-Info DB 2: SPS CPU : Item not available"});
  document.channel(blockSizeChannel("DB10", "DB10:", 1116));
  document.close();
  EXPECT_EQ(document.finish(), PluginState::Critical);
  EXPECT_EQ(console.console,
            "DRAVIK CRITICAL - Press / line 7: Block-Info DB 2: SPS CPU : Item "
            "not available | changed=2;;0;0; DB1=101B;;;0; DB10=1116B;;;0;\n"
            "Block-Info DB 2: SPS CPU : Item not available\n"
            "DB10 (checksum 1A2B -> 3C4D)\n"
            "DB12 added\n");
}

// A condition's detail follows its text in the long output; the status
// line names the text alone.
TEST(PluginDocumentTest, TheDetailFollowsItsConditionInTheLongOutput) {
  FakePlatform console;
  PluginDocument document(console, "DB");
  document.describe("Press line 7");
  document.open();
  document.channel(blockSizeChannel("DB1", "DB1:", 101));
  document.report({ConditionKind::BlockInfo,
                   "Block-Info DB 2: SPS CPU : Item not available"});
  Condition notWritten(ConditionKind::Record,
                       "Error 1011: Change record not written...");
  notWritten.detail =
      " /var/lib/dravik/check_Press7.prf.DB.watch: Permission denied (13) ";
  document.report(notWritten);
  document.close();
  EXPECT_EQ(document.finish(), PluginState::Warning);
  EXPECT_EQ(console.console,
            "DRAVIK WARNING - Press line 7: Block-Info DB 2: SPS CPU : Item "
            "not available | DB1=101B;;;0;\n"
            "Block-Info DB 2: SPS CPU : Item not available\n"
            "Error 1011: Change record not written...\n"
            "/var/lib/dravik/check_Press7.prf.DB.watch: Permission denied "
            "(13)\n");
}

// The output of `blocks` data blocks, each 7 digits long.
std::string outputOf(int blocks, const std::vector<std::string>& errors = {}) {
  FakePlatform console;
  PluginDocument document(console, "DB");
  document.describe("Press line 7");
  document.open();
  for (int n = 1; n <= blocks; ++n) {
    std::string key = "DB" + std::to_string(n);
    document.channel(blockSizeChannel(key, key + ":", 1000000));
  }
  for (const std::string& error : errors) {
    document.report({ConditionKind::BlockInfo, error});
  }
  document.close();
  document.finish();
  return console.console;
}

size_t firstLineLength(const std::string& output) { return output.find('\n'); }

TEST(PluginDocumentTest, PerformanceDataBeyondTheStatusLineMovesToTheEnd) {
  // Few blocks: everything on the status line.
  std::string few = outputOf(3);
  EXPECT_EQ(few,
            "DRAVIK OK - Press line 7: 3 DB blocks, 3000000 bytes | "
            "DB1=1000000B;;;0; DB2=1000000B;;;0; DB3=1000000B;;;0;\n");
  // 300 blocks: the status line stops within 4000 bytes, the rest follows
  // on the long output's last line after "|", nothing is left out.
  std::string more = outputOf(300);
  EXPECT_LE(firstLineLength(more), kMaxStatusLine);
  EXPECT_GT(firstLineLength(more), kMaxStatusLine - 30);
  EXPECT_LE(more.size(), kMaxPluginOutput);
  size_t bar = more.find("\n| ");
  ASSERT_NE(bar, std::string::npos);
  EXPECT_TRUE(more.ends_with(" DB300=1000000B;;;0;\n"));
  EXPECT_EQ(more.find("left out"), std::string::npos);
  // Every block's data is there once.
  for (int n : {1, 150, 299, 300}) {
    std::string item = " DB" + std::to_string(n) + "=1000000B;;;0;";
    EXPECT_NE(more.find(item), std::string::npos) << n;
  }
}

TEST(PluginDocumentTest, WhatFitsInNeitherIsLeftOutAndSaidSo) {
  std::string output = outputOf(2000);
  EXPECT_LE(output.size(), kMaxPluginOutput);
  EXPECT_LE(firstLineLength(output), kMaxStatusLine);
  size_t note = output.find("performance data of ");
  ASSERT_NE(note, std::string::npos);
  // The note comes before the performance data's last line.
  EXPECT_LT(note, output.find("\n| "));
  // Blocks shown plus blocks left out are all 2000.
  size_t shown = 0;
  for (size_t at = output.find("B;;;0;"); at != std::string::npos;
       at = output.find("B;;;0;", at + 1)) {
    ++shown;
  }
  std::string expected = "performance data of " + std::to_string(2000 - shown) +
                         " blocks left out (output limit); split with "
                         "Blocks=\n";
  EXPECT_NE(output.find(expected), std::string::npos)
      << output.substr(note, 100);
}

TEST(PluginDocumentTest, ManyErrorsStayWithinTheLimitToo) {
  std::vector<std::string> errors;
  for (int n = 1; n <= 500; ++n) {
    errors.push_back("Block-Info DB " + std::to_string(n) +
                     ": SPS CPU : Item not available");
  }
  std::string output = outputOf(0, errors);
  EXPECT_LE(output.size(), kMaxPluginOutput);
  EXPECT_TRUE(
      output.starts_with("DRAVIK WARNING - Press line 7: Block-Info "
                         "DB 1: SPS CPU : Item not available\n"));
  EXPECT_NE(output.find(" more lines (output limit)\n"), std::string::npos);
}

// The sizes are added as numbers: a PLC that answers 0xFFFFFFFF for a
// block's size reads as -1, and the total says so.
TEST(PluginDocumentTest, TheTotalAddsSignedSizes) {
  const struct {
    std::vector<int64_t> sizes;
    const char* statusLine;
  } cases[] = {
      {{-1}, "DRAVIK OK - P: 1 DB block, -1 bytes | DB1=-1B;;;0;\n"},
      {{100, -1},
       "DRAVIK OK - P: 2 DB blocks, 99 bytes | DB1=100B;;;0; DB2=-1B;;;0;\n"},
      {{4294967295, 1},
       "DRAVIK OK - P: 2 DB blocks, 4294967296 bytes | DB1=4294967295B;;;0; "
       "DB2=1B;;;0;\n"},
  };
  for (const auto& c : cases) {
    FakePlatform console;
    PluginDocument document(console, "DB");
    document.describe("P");
    document.open();
    int n = 0;
    for (int64_t size : c.sizes) {
      std::string key = "DB" + std::to_string(++n);
      document.channel(blockSizeChannel(key, key + ": named", size));
    }
    document.close();
    EXPECT_EQ(document.render(), c.statusLine);
  }
}

// The plugin's own answer to a trace file it cannot create, and a home
// folder that is missing: UNKNOWN, named in the status line.
TEST(PluginDocumentTest, FailuresBeforeTheRunAreUnknown) {
  FakePlatform console;
  PluginDocument traceFailed(console, "DB");
  traceFailed.traceFileFailed("/var/lib/dravik/Profiler.Trc");
  EXPECT_EQ(traceFailed.render(),
            "DRAVIK UNKNOWN - Trace-File failed: /var/lib/dravik/Profiler.Trc\n"
            "Trace-File failed: /var/lib/dravik/Profiler.Trc\n");
  EXPECT_EQ(traceFailed.state(), PluginState::Unknown);
  // No line of its own and no wait: the plugin's output is its document.
  EXPECT_EQ(console.console, "");
  EXPECT_TRUE(console.events.empty());
}

}  // namespace
}  // namespace dravik
