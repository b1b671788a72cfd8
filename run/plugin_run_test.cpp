// check_dravik in whole runs on the fakes: one row per state and cause with
// the whole output and exit status, the plugin's options, and the name it
// answers to.
#include "run/plugin_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/run_rig.h"

namespace dravik {
namespace {

constexpr char kProfile[] =
    "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
    "Description: Press line 7\r\n";

// A plugin run with its profiles in /etc/dravik and its state in
// /var/lib/dravik, on a PLC holding data blocks 1, 2 and 30.
class PluginRig : public RunRig {
 public:
  PluginRig() {
    platform.directories.insert("/etc/dravik");
    platform.directories.insert("/var/lib/dravik");
    addFile("/etc/dravik/Press7.prf", kProfile);
    holdBlocks(&TS7BlocksList::DBCount, {1, 2, 30});
  }

  int runPlugin(const Arguments& arguments) {
    platform.console.clear();
    return dravik::runPlugin(arguments, platform, client, 0);
  }
};

struct PluginCase {
  const char* label;
  std::function<void(PluginRig&)> setUp;
  Arguments arguments;
  int status;
  std::string output;
};

TEST(PluginRunTest, EachStateAndItsCause) {
  const std::string usage =
      "; usage: check_dravik [-t SECONDS] [--home DIR] [--state DIR] PROFILE "
      "TYPE, [Blocks=LIST] [Watch]\n";
  auto nothing = [](PluginRig&) {};
  const PluginCase cases[] = {
      {"OK",
       nothing,
       {"Press7.prf", "DB,"},
       0,
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes | DB1=101B;;;0; "
       "DB2=102B;;;0; DB30=130B;;;0;\n"},
      {"OK under the watch, first run",
       nothing,
       {"Press7.prf", "DB,", "Watch"},
       0,
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes, 0 changed | "
       "changed=0;;0;0; DB1=101B;;;0; DB2=102B;;;0; DB30=130B;;;0;\n"},
      {"CRITICAL: the connection refused",
       [](PluginRig& t) {
         t.client.script("Cli_ConnectTo", {0x0001006F, 0x0001006F});
         t.client.errorTexts[0x0001006F] = "TCP : Connection refused";
       },
       {"Press7.prf", "DB,"},
       2,
       "DRAVIK CRITICAL - Press line 7: Unit Connection: SPS TCP : "
       "Connection refused\nUnit Connection: SPS TCP : Connection refused\n"},
      {"CRITICAL: a block list refused",
       [](PluginRig& t) {
         t.client.script("Cli_ListBlocks", {0x00D20000});
         t.client.errorTexts[0x00D20000] = "CPU : Item not available";
       },
       {"Press7.prf", "DB,"},
       2,
       "DRAVIK CRITICAL - Press line 7: List Blocks in AG: SPS CPU : Item "
       "not available\nList Blocks in AG: SPS CPU : Item not available\n"},
      {"CRITICAL: the list of one type refused",
       [](PluginRig& t) {
         t.client.script("Cli_ListBlocksOfType", {0x00D20000});
         t.client.errorTexts[0x00D20000] = "CPU : Item not available";
       },
       {"Press7.prf", "DB,"},
       2,
       "DRAVIK CRITICAL - Press line 7: List Blocks of Type: SPS CPU : Item "
       "not available\nList Blocks of Type: SPS CPU : Item not available\n"},
      {"CRITICAL: Error 1008",
       [](PluginRig& t) { t.client.clockRaises = true; },
       {"Press7.prf", "DB,"},
       2,
       "DRAVIK CRITICAL - Press line 7: Error 1008: SPS Date/Time failed...\n"
       "Error 1008: SPS Date/Time failed...\n"},
      {"CRITICAL: the watch found a change",
       [](PluginRig& t) {
         t.addFile("/var/lib/dravik/check_Press7.prf.DB.watch",
                   "dravik change record 1 Press7.prf DB all\r\nend 0\r\n");
       },
       {"Press7.prf", "DB,", "Watch"},
       2,
       "DRAVIK CRITICAL - Press line 7: 3 DB blocks, 333 bytes, 3 changed | "
       "changed=3;;0;0; DB1=101B;;;0; DB2=102B;;;0; DB30=130B;;;0;\n"
       "DB1 added\nDB2 added\nDB30 added\n"},
      {"UNKNOWN: Error 1006",
       nothing,
       {"Nope.prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - Error 1006: Profile /etc/dravik/Nope.prf missing...\n"
       "Error 1006: Profile /etc/dravik/Nope.prf missing...\n"},
      {"UNKNOWN: Error 1007",
       [](PluginRig& t) {
         t.addFile("/etc/dravik/Press7.prf", "Description: Press line 7\r\n");
       },
       {"Press7.prf", "DB,"},
       3,
       // An invalid profile names nothing, its description neither.
       "DRAVIK UNKNOWN - Error 1007: Profile Parameters invalid...\n"
       "Error 1007: Profile Parameters invalid...\n"},
      {"UNKNOWN: Error 1009",
       nothing,
       {"Press7.prf", "DB,", "Blocks=x"},
       3,
       "DRAVIK UNKNOWN - Press line 7: Error 1009: Block selection "
       "invalid...\nError 1009: Block selection invalid...\n"},
      {"UNKNOWN: Error 1010 after -t",
       [](PluginRig& t) {
         t.client.onCall = [&t](const std::string& entry) {
           if (entry == "Cli_GetPlcDateTime") t.platform.monotonic = 5000;
         };
       },
       {"-t", "5", "Press7.prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - Press line 7: Error 1010: Time limit of 5 s "
       "reached...\nError 1010: Time limit of 5 s reached...\n"},
      {"UNKNOWN: the default limit of 50 s",
       [](PluginRig& t) {
         t.client.onCall = [&t](const std::string& entry) {
           if (entry == "Cli_GetPlcDateTime") t.platform.monotonic = 50000;
         };
       },
       {"Press7.prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - Press line 7: Error 1010: Time limit of 50 s "
       "reached...\nError 1010: Time limit of 50 s reached...\n"},
      {"UNKNOWN: the trace file cannot be created",
       [](PluginRig& t) {
         t.addFile("/etc/dravik/Profiler.Prf",
                   std::string("SPS-Profile: Press7.prf\r\n") + kProfile);
         t.platform.uncreatable.insert("/var/lib/dravik/Profiler.Trc");
       },
       {"Profiler.Prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - Press line 7: Trace-File failed: "
       "/var/lib/dravik/Profiler.Trc\nTrace-File failed: "
       "/var/lib/dravik/Profiler.Trc\n"},
      {"UNKNOWN: no home",
       [](PluginRig& t) { t.platform.directories.erase("/etc/dravik"); },
       {"Press7.prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - Home folder /etc/dravik missing\n"
       "Home folder /etc/dravik missing\n"},
      {"UNKNOWN: an unknown option",
       nothing,
       {"-x", "Press7.prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - unknown option -x" + usage},
      {"UNKNOWN: no profile",
       nothing,
       {"-t", "5"},
       3,
       "DRAVIK UNKNOWN - no profile given" + usage},
      {"UNKNOWN: -t out of range",
       nothing,
       {"-t", "0", "Press7.prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - -t takes whole seconds from 1 to 3600" + usage},
      {"WARNING: a block's information refused",
       [](PluginRig& t) {
         t.client.script("Cli_GetAgBlockInfo", {0, 0x00C00000});
         t.client.errorTexts[0x00C00000] = "CPU : Item not available";
       },
       {"Press7.prf", "DB,"},
       1,
       "DRAVIK WARNING - Press line 7: Block-Info DB 2: SPS CPU : Item not "
       "available | DB1=101B;;;0; DB30=130B;;;0;\n"
       "Block-Info DB 2: SPS CPU : Item not available\n"},
      {"WARNING: Error 1011",
       [](PluginRig& t) {
         t.platform.unreplaceable.insert(
             "/var/lib/dravik/check_Press7.prf.DB.watch");
       },
       {"Press7.prf", "DB,", "Watch"},
       1,
       "DRAVIK WARNING - Press line 7: Error 1011: Change record not "
       "written... | changed=0;;0;0; DB1=101B;;;0; DB2=102B;;;0; "
       "DB30=130B;;;0;\nError 1011: Change record not written...\n"
       "/var/lib/dravik/check_Press7.prf.DB.watch: Permission denied (13)\n"},
      {"--home and --state, in both forms",
       [](PluginRig& t) {
         t.platform.directories.insert("/srv/p");
         t.addFile("/srv/p/Press7.prf", kProfile);
       },
       {"--home=/srv/p", "--state", "/srv/s", "--timeout=9", "Press7.prf",
        "DB,", "Watch"},
       0,
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes, 0 changed | "
       "changed=0;;0;0; DB1=101B;;;0; DB2=102B;;;0; DB30=130B;;;0;\n"},
  };
  for (const PluginCase& c : cases) {
    SCOPED_TRACE(c.label);
    PluginRig rig;
    c.setUp(rig);
    EXPECT_EQ(rig.runPlugin(c.arguments), c.status);
    EXPECT_EQ(rig.platform.console, c.output);
  }
}

TEST(PluginRunTest, RecordsAndTraceGoToTheStateFolder) {
  PluginRig rig;
  rig.addFile("/etc/dravik/Profiler.Prf",
              std::string("SPS-Profile: Press7.prf\r\n") + kProfile);
  rig.runPlugin({"--state", "/srv/s", "Profiler.Prf", "DB,", "Watch"});
  EXPECT_EQ(rig.platform.files.count("/srv/s/check_Profiler.Prf.DB.watch"), 1u);
  EXPECT_EQ(rig.platform.written.count("/srv/s/Profiler.Trc"), 1u);
  // No style file and no root file is looked for.
  EXPECT_EQ(rig.platform.files.count("/inst/Dravik.Style"), 0u);
}

TEST(PluginRunTest, HelpAndVersionAreUnknown) {
  PluginRig rig;
  EXPECT_EQ(rig.runPlugin({"-V"}), 3);
  EXPECT_EQ(rig.platform.console, "check_dravik 3.2\n");
  EXPECT_EQ(rig.runPlugin({"--version"}), 3);
  EXPECT_EQ(rig.platform.console, "check_dravik 3.2\n");
  EXPECT_EQ(rig.runPlugin({"-h"}), 3);
  EXPECT_TRUE(rig.platform.console.starts_with(
      "Usage: check_dravik [-t SECONDS] [--home DIR] [--state DIR] PROFILE "
      "TYPE, [Blocks=LIST] [Watch]\n"));
  EXPECT_EQ(rig.platform.console.find('\r'), std::string::npos);
  EXPECT_TRUE(rig.client.calls.empty());
}

TEST(PluginRunTest, AnswersToItsNameOnly) {
  EXPECT_TRUE(isPluginName("check_dravik"));
  EXPECT_FALSE(isPluginName("dravik"));
  EXPECT_FALSE(isPluginName("check_dravik2"));
  EXPECT_FALSE(isPluginName(""));
#ifdef _WIN32
  EXPECT_TRUE(isPluginName("CHECK_DRAVIK.EXE"));
#else
  // POSIX names are compared exactly.
  EXPECT_FALSE(isPluginName("CHECK_DRAVIK"));
  EXPECT_FALSE(isPluginName("check_dravik.exe"));
#endif
}

}  // namespace
}  // namespace dravik
