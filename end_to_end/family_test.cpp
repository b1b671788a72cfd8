// End-to-end runs of the built sensor and of check_dravik against
// dravik-plcsim playing each CPU family (--family): what a user of that
// family gets, whole and byte for byte, in each style, in the trace and from
// the plugin; a rack and slot the family does not accept; and the change
// watch against a family that refuses the block lists. The same cases run
// the native build, or dravik.exe under Wine when the environment names it
// (testing/sensor_launcher.h; cmake/WineSuite.cmake runs this suite there).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/block_fingerprints.h"
#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/sensor_launcher.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

const std::string kSummary = "(SPS) Press line 7: List Sizes Blocks for DB,";

// The refusals as the document, the trace and the plugin word them.
const std::string kListRefused =
    "List Blocks in AG: SPS CPU : Function not available";
const std::string kNotAuthorized =
    "SPS CPU : Function not authorized for current protection level";
const std::string kConnectionRefused =
    "Unit Connection: SPS ISO : Bad PDU format";

// A family that serves the block functions and the clock, holding data
// blocks 1, 2 and 30 of 100, 20 and 64 bytes (load sizes 192, 112, 156).
const std::string kServedXml = goodRunDocument(
    kSummary, {{"DB1:", "192"}, {"DB2: Recipe data", "112"}, {"DB30:", "156"}});
const std::string kServedStatistic =
    lines({"# " + kSummary, "Message.DB1_: DB1: (Bytes)", "Statistic.DB1_: 192",
           "", "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
           "Statistic.DB2__Recipe_data: 112", "",
           "Message.DB30_: DB30: (Bytes)", "Statistic.DB30_: 156", "", ""});
const std::string kServedContext =
    lines({"# " + kSummary, "ConText.DB1_ 192, <DB1: (Bytes)>",
           "ConText.DB2__Recipe_data 112, <DB2: Recipe data (Bytes)>",
           "ConText.DB30_ 156, <DB30: (Bytes)>", ""});
const std::string kServedPlugin =
    "DRAVIK OK - Press line 7: 3 DB blocks, 460 bytes | DB1=192B;;;0; "
    "DB2=112B;;;0; DB30=156B;;;0;\n";
const Lines kServedTrace = {"hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
                            "hh:mm:ss SPS List Blocks in AG: OK",
                            "hh:mm:ss SPS List Blocks of Type: OK",
                            "hh:mm:ss SPS Block-Info DB 1: OK",
                            "hh:mm:ss SPS Block-Info DB 2: OK",
                            "hh:mm:ss SPS Block-Info DB 30: OK",
                            "hh:mm:ss SPS Ending Connection..."};

// A family that refuses the clock and the list of all blocks with 0x8104:
// one error, no summary, no channel.
const std::string kRefusedXml =
    failedRunDocument("List Blocks in AG", "CPU : Function not available");
const std::string kRefusedOtherStyles = lines({"# Error: " + kListRefused, ""});
const std::string kRefusedPlugin =
    "DRAVIK CRITICAL - Press line 7: " + kListRefused + "\n" + kListRefused +
    "\n";
const Lines kRefusedTrace = {
    "hh:mm:ss PDU Date/Time: 30.12.99 00:00",
    "hh:mm:ss SPS List Blocks in AG --> SPS CPU : Function not available",
    "hh:mm:ss SPS Ending Connection..."};

// A CPU under a protection level that refuses each block's information with
// 0xD241: the summary, then one error per block.
const std::string kProtectedXml = lines(
    {"", "<Prtg>", "", "<Text>" + kSummary + "</Text>", "<Error>1</Error>",
     "<Text>Block-Info DB 1: " + kNotAuthorized + "</Text>", "",
     "<Error>1</Error>", "<Text>Block-Info DB 2: " + kNotAuthorized + "</Text>",
     "", "<Error>1</Error>",
     "<Text>Block-Info DB 30: " + kNotAuthorized + "</Text>", "", "", "</Prtg>",
     ""});
const std::string kProtectedOtherStyles =
    lines({"# " + kSummary, "# Error: Block-Info DB 1: " + kNotAuthorized,
           "# Error: Block-Info DB 2: " + kNotAuthorized,
           "# Error: Block-Info DB 30: " + kNotAuthorized, ""});
const std::string kProtectedPlugin =
    "DRAVIK WARNING - Press line 7: Block-Info DB 1: " + kNotAuthorized +
    "\nBlock-Info DB 1: " + kNotAuthorized +
    "\nBlock-Info DB 2: " + kNotAuthorized +
    "\nBlock-Info DB 30: " + kNotAuthorized + "\n";
const Lines kProtectedTrace = {
    "hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
    "hh:mm:ss SPS List Blocks in AG: OK",
    "hh:mm:ss SPS List Blocks of Type: OK",
    "hh:mm:ss SPS Block-Info DB 1 --> " + kNotAuthorized,
    "hh:mm:ss SPS Block-Info DB 2 --> " + kNotAuthorized,
    "hh:mm:ss SPS Block-Info DB 30 --> " + kNotAuthorized,
    "hh:mm:ss SPS Ending Connection..."};

// The trace of "Profiler.Prf DB," up to the connection: the profile's PLC
// type, the slot it connected to, and Snap7's request of a 480-byte PDU.
Lines traceToTheConnection(const std::string& plcType, int slot) {
  return {
      "hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
      "hh:mm:ss VEY Params: Press7.prf DB,",
      "hh:mm:ss VEY IP=127.0.0.1,SPS=" + plcType,
      "hh:mm:ss SPS Starting Connection...",
      "hh:mm:ss SPS Connection-Type: OP",
      "hh:mm:ss SPS Unit Connection: OK",
      "hh:mm:ss SPS Connected: 127.0.0.1 Rack=0, Slot=" + std::to_string(slot),
      "hh:mm:ss PDU Requested = 480"};
}

class FamilyEndToEndTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& contents) {
    spill(dir_ / name, contents);
  }
  std::string read(const std::string& name) { return slurp(dir_ / name); }

  // dravik-plcsim playing `family`, holding data blocks 1, 2 and 30 of
  // 100, 20 and 64 bytes.
  static std::unique_ptr<ToolProcess> startFamily(const std::string& family) {
    return startPlcSim(
        {"--family", family, "--db", "1:100", "--db", "2:20", "--db", "30:64"});
  }

  // The press line's profile as the PLC at `port` of type `plcType` (such
  // as "S7-1500") on rack 0, `slot`, and the diagnostic profile naming it.
  void writeProfiles(int port, const std::string& plcType, int slot) {
    std::string profile = replaceAll(
        replaceAll(pressLineProfile(port), "SPS-Slot...: 2\r\n",
                   "SPS-Slot...: " + std::to_string(slot) + "\r\n"),
        "SPS-Type...: S7 - 300\r\n", "SPS-Type...: " + plcType + "\r\n");
    write("Press7.prf", profile);
    write("Profiler.Prf", profile + "SPS-Profile: Press7.prf\r\n");
  }

  // Runs the sensor in `style`, which must end by itself with status 0.
  RunResult run(const std::string& style,
                const std::vector<std::string>& args) {
    write("Dravik.Style", style + "\r\n");
    RunResult result = launcher_.run(args, dir_, kRunLimitSeconds);
    EXPECT_EQ(result.howItEnded(), "exit status 0");
    return result;
  }

  // The trace of the last run with the diagnostic profile, times masked.
  std::string trace() { return maskTimes(read(kTraceFile)); }

  // Runs check_dravik with the installation folder as its home and state
  // folder, then `args`, and expects exactly `output` and `status`.
  void expectPlugin(const std::vector<std::string>& args,
                    const std::string& output, int status) {
    std::vector<std::string> all = {"--home", launcher_.messagePath(dir_),
                                    "--state", launcher_.messagePath(dir_)};
    all.insert(all.end(), args.begin(), args.end());
    RunResult result = plugin_.run(all, dir_, kRunLimitSeconds);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(result.exitStatus, status) << result.howItEnded();
  }

  const SensorLauncher launcher_ = SensorLauncher::fromEnvironment();
  const TempFolder folder_{"dravik-family-"};
  const fs::path& dir_ = folder_.path();
  // check_dravik lies outside the installation folder, which then holds
  // only what the test and the runs put there.
  const TempFolder pluginFolder_{"dravik-family-plugin-"};
  const SensorLauncher plugin_ = launcher_.asPlugin(pluginFolder_.path());
};

TEST_F(FamilyEndToEndTest, WhatAUserOfEachFamilyGets) {
  struct Case {
    std::string family;  // dravik-plcsim --family
    std::string plcType;
    int slot;  // one the family accepts
    std::string xml;
    std::string statistic;
    std::string context;
    Lines trace;  // from the negotiated PDU on
    std::string plugin;
    int pluginStatus;
  };
  const Case cases[] = {
      {"s7-300", "S7-300", 2, kServedXml, kServedStatistic, kServedContext,
       concat({{"hh:mm:ss PDU Negotiated = 240"}, kServedTrace}), kServedPlugin,
       0},
      {"s7-400", "S7-400", 3, kServedXml, kServedStatistic, kServedContext,
       concat({{"hh:mm:ss PDU Negotiated = 480"}, kServedTrace}), kServedPlugin,
       0},
      {"s7-1200", "S7-1200", 1, kRefusedXml, kRefusedOtherStyles,
       kRefusedOtherStyles,
       concat({{"hh:mm:ss PDU Negotiated = 240"}, kRefusedTrace}),
       kRefusedPlugin, 2},
      {"s7-1500", "S7-1500", 1, kRefusedXml, kRefusedOtherStyles,
       kRefusedOtherStyles,
       concat({{"hh:mm:ss PDU Negotiated = 480"}, kRefusedTrace}),
       kRefusedPlugin, 2},
      {"protected", "S7-300", 2, kProtectedXml, kProtectedOtherStyles,
       kProtectedOtherStyles,
       concat({{"hh:mm:ss PDU Negotiated = 240"}, kProtectedTrace}),
       kProtectedPlugin, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    auto plc = startFamily(c.family);
    writeProfiles(plc->port(), c.plcType, c.slot);
    EXPECT_EQ(run("Xml", {"Press7.prf", "DB,"}).output, c.xml);
    EXPECT_EQ(run("Statistic", {"Press7.prf", "DB,"}).output, c.statistic);
    EXPECT_EQ(run("Context", {"Press7.prf", "DB,"}).output, c.context);
    fs::remove(dir_ / kTraceFile);
    EXPECT_EQ(run("Xml", {"Profiler.Prf", "DB,"}).output, c.xml);
    EXPECT_EQ(
        trace(),
        lines(concat({traceToTheConnection(c.plcType, c.slot), c.trace})));
    expectPlugin({"Press7.prf", "DB,"}, c.plugin, c.pluginStatus);
  }
}

// The simulator refuses a rack and slot its family does not accept with a
// COTP disconnect request (its own choice, not a real CPU's); the sensor
// tries twice and reports the connection failed.
TEST_F(FamilyEndToEndTest, SlotTheFamilyDoesNotAcceptFailsTheConnection) {
  struct Case {
    std::string family;
    std::string plcType;
    int slot;
  };
  const Case cases[] = {
      {"s7-1500", "S7-1500", 2},  // an S7-300's slot
      {"s7-400", "S7-400", 2},    // not the CPU's slot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    auto plc = startFamily(c.family);
    writeProfiles(plc->port(), c.plcType, c.slot);
    fs::remove(dir_ / kTraceFile);
    EXPECT_EQ(run("Xml", {"Profiler.Prf", "DB,"}).output,
              failedRunDocument("Unit Connection", "ISO : Bad PDU format"));
    EXPECT_EQ(
        trace(),
        lines({"hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
               "hh:mm:ss VEY Params: Press7.prf DB,",
               "hh:mm:ss VEY IP=127.0.0.1,SPS=" + c.plcType,
               "hh:mm:ss SPS Starting Connection...",
               "hh:mm:ss SPS Connection-Type: OP",
               "hh:mm:ss SPS Connection failed - Retry",
               "hh:mm:ss SPS Unit Connection --> SPS ISO : Bad PDU format",
               "hh:mm:ss SPS Ending Connection..."}));
    expectPlugin({"Press7.prf", "DB,"},
                 "DRAVIK CRITICAL - Press line 7: " + kConnectionRefused +
                     "\n" + kConnectionRefused + "\n",
                 2);
  }
}

// A watched run that the PLC refuses the block list writes no summary and
// no "Changed blocks" channel, and leaves the record of earlier runs (here
// written by the test) as it was; so does the plugin with its own record.
TEST_F(FamilyEndToEndTest, WatchAgainstARefusingFamilyLeavesTheRecord) {
  auto plc = startFamily("s7-1500");
  writeProfiles(plc->port(), "S7-1500", 1);
  const std::string record =
      lines({"dravik change record 1 Press7.prf DB all",
             std::string("DB1 ") + kRecipeFields, "DB2 unread", "end 2"});
  write("Press7.prf.DB.watch", record);
  write("check_Press7.prf.DB.watch", record);

  EXPECT_EQ(run("Xml", {"Press7.prf", "DB,", "Watch"}).output, kRefusedXml);
  expectPlugin({"Press7.prf", "DB,", "Watch"}, kRefusedPlugin, 2);

  EXPECT_EQ(read("Press7.prf.DB.watch"), record);
  EXPECT_EQ(read("check_Press7.prf.DB.watch"), record);
  EXPECT_EQ(namesIn(dir_),
            (std::set<std::string>{"Dravik.Style", "Press7.prf", "Profiler.Prf",
                                   "Press7.prf.DB.watch",
                                   "check_Press7.prf.DB.watch"}));
}

}  // namespace
}  // namespace dravik
