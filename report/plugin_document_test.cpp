// The plugin's output: the state of each error, the labels, and the cuts
// that keep the output within what Nagios keeps.
#include "report/plugin_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace dravik {
namespace {

TEST(PluginDocumentTest, EachErrorPutsThePluginInItsState) {
  const std::pair<std::string, PluginState> cases[] = {
      {"Unit Connection: SPS TCP : Connection refused", PluginState::Critical},
      {"List Blocks in AG: SPS CPU : Function not available",
       PluginState::Critical},
      {"List Blocks of Type: SPS CPU : Item not available",
       PluginState::Critical},
      {"Error 1008: SPS Date/Time failed...", PluginState::Critical},
      {"Error 1006: Profile /etc/dravik/x.prf missing...",
       PluginState::Unknown},
      {"Error 1007: Profile Parameters invalid...", PluginState::Unknown},
      {"Error 1009: Block selection invalid...", PluginState::Unknown},
      {"Error 1010: Time limit of 5 s reached...", PluginState::Unknown},
      {"Trace-File failed: /var/lib/dravik/Profiler.Trc", PluginState::Unknown},
      {"Home folder /etc/dravik missing", PluginState::Unknown},
      {"Block-Info DB 2: SPS CPU : Item not available", PluginState::Warning},
      {"Error 1011: Change record not written...", PluginState::Warning},
  };
  for (const auto& [text, state] : cases) {
    EXPECT_EQ(stateOfError(text), state) << text;
  }
}

TEST(PluginDocumentTest, TheFirstStateThatAppliesWins) {
  struct {
    std::vector<std::string> errors;
    std::vector<std::string> changes;
    PluginState state;
  } cases[] = {
      {{}, {}, PluginState::Ok},
      {{"Block-Info DB 2: SPS x"}, {}, PluginState::Warning},
      {{"Block-Info DB 2: SPS x", "Error 1010: Time limit of 5 s reached..."},
       {},
       PluginState::Unknown},
      {{"Error 1010: Time limit of 5 s reached..."},
       {"DB1 added"},
       PluginState::Critical},
      {{"Error 1011: Change record not written..."}, {}, PluginState::Warning},
      {{}, {"DB3 removed"}, PluginState::Critical},
  };
  for (const auto& c : cases) {
    FakePlatform console;
    PluginDocument document(console, "DB", true);
    document.summary("(SPS) x");
    document.changedBlocks(c.changes);
    for (const std::string& error : c.errors) document.reportError(error);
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
  PluginDocument document(console, "DB", true);
  document.describe(" Press | line 7 ");
  document.summary("(SPS) Press | line 7: List Sizes Blocks for DB,");
  document.changedBlocks({"DB10 (checksum 1A2B -> 3C4D)", "DB12 added"});
  document.channel("DB1: Recipe data", "101", "Bytes");
  document.reportError("Block-Info DB 2: SPS CPU : Item not available");
  document.channel("DB10:", "1116", "Bytes");
  document.close();
  EXPECT_EQ(document.finish(), PluginState::Critical);
  EXPECT_EQ(console.console,
            "DRAVIK CRITICAL - Press / line 7: Block-Info DB 2: SPS CPU : Item "
            "not available | changed=2;;0;0; DB1=101B;;;0; DB10=1116B;;;0;\n"
            "Block-Info DB 2: SPS CPU : Item not available\n"
            "DB10 (checksum 1A2B -> 3C4D)\n"
            "DB12 added\n");
}

// The output of `blocks` data blocks, each 7 digits long.
std::string outputOf(int blocks, const std::vector<std::string>& errors = {}) {
  FakePlatform console;
  PluginDocument document(console, "DB", false);
  document.describe("Press line 7");
  for (int n = 1; n <= blocks; ++n) {
    document.channel("DB" + std::to_string(n) + ":", "1000000", "Bytes");
  }
  for (const std::string& error : errors) document.reportError(error);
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

}  // namespace
}  // namespace dravik
