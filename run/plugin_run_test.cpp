// check_dravik in whole runs on the fakes: one row per state and cause with
// the whole output and exit status, the plugin's options, and the name it
// answers to.
#include "run/plugin_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/run_rig.h"
#include "testing/szl_answers.h"

namespace dravik {
namespace {

// A plugin run with its profiles in /etc/dravik and its state in
// /var/lib/dravik, on a PLC holding data blocks 1, 2 and 30.
class PluginRig : public RunRig {
 public:
  PluginRig() {
    platform.directories.insert("/etc/dravik");
    platform.directories.insert("/var/lib/dravik");
    addFile("/etc/dravik/Press7.prf", kRigProfile);
    holdBlocks(&TS7BlocksList::DBCount, {1, 2, 30});
  }

  int runPlugin(const Arguments& arguments) {
    platform.console.clear();
    return dravik::runPlugin(arguments, platform, client, 0);
  }
};

const std::string kUsage =
    "check_dravik [-t SECONDS] [--home DIR] [--state DIR] PROFILE "
    "TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]";

struct PluginCase {
  const char* label;
  std::function<void(PluginRig&)> setUp;
  Arguments arguments;
  int status;
  std::string output;
};

TEST(PluginRunTest, EachStateAndItsCause) {
  const std::string usage = "; usage: " + kUsage + "\n";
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
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes, change record "
       "started | "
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
      // Refused with the other arguments' mistakes, where the sensor
      // reports Error 1009.
      {"UNKNOWN: a malformed selection",
       nothing,
       {"Press7.prf", "DB,", "Blocks=x"},
       3,
       "DRAVIK UNKNOWN - argument \"Blocks=x\": use Blocks= and block "
       "numbers or ranges from 0 to 65535, such as Blocks=1-49,200" +
           usage},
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
                   std::string("SPS-Profile: Press7.prf\r\n") + kRigProfile);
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
      {"UNKNOWN: no state folder under the watch",
       [](PluginRig& t) { t.platform.directories.erase("/var/lib/dravik"); },
       {"Press7.prf", "DB,", "Watch"},
       3,
       "DRAVIK UNKNOWN - State folder /var/lib/dravik missing\n"
       "State folder /var/lib/dravik missing\n"},
      {"UNKNOWN: no state folder for the trace",
       [](PluginRig& t) {
         t.addFile("/etc/dravik/Profiler.Prf",
                   std::string("SPS-Profile: Press7.prf\r\n") + kRigProfile);
         t.platform.directories.erase("/var/lib/dravik");
       },
       {"Profiler.Prf", "DB,"},
       3,
       "DRAVIK UNKNOWN - State folder /var/lib/dravik missing\n"
       "State folder /var/lib/dravik missing\n"},
      {"UNKNOWN: no home and no state folder, the home named",
       [](PluginRig& t) { t.platform.directories.clear(); },
       {"Press7.prf", "DB,", "Watch"},
       3,
       "DRAVIK UNKNOWN - Home folder /etc/dravik missing\n"
       "Home folder /etc/dravik missing\n"},
      {"OK: no state folder where none is needed",
       [](PluginRig& t) { t.platform.directories.erase("/var/lib/dravik"); },
       {"Press7.prf", "DB,"},
       0,
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes | DB1=101B;;;0; "
       "DB2=102B;;;0; DB30=130B;;;0;\n"},
      {"OK: one block",
       nothing,
       {"Press7.prf", "DB,", "Blocks=30"},
       0,
       "DRAVIK OK - Press line 7: 1 DB block, 130 bytes | "
       "DB30=130B;;;0;\n"},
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
         t.platform.directories.insert("/srv/s");
         t.addFile("/srv/p/Press7.prf", kRigProfile);
       },
       {"--home=/srv/p", "--state", "/srv/s", "--timeout=9", "Press7.prf",
        "DB,", "Watch"},
       0,
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes, change record "
       "started | changed=0;;0;0; DB1=101B;;;0; DB2=102B;;;0; "
       "DB30=130B;;;0;\n"},
      {"OK under the watch, no change",
       [](PluginRig& t) {
         t.platform.directories.insert("/var/lib/dravik");
         dravik::runPlugin({"Press7.prf", "DB,", "Watch"}, t.platform, t.client,
                           0);
       },
       {"Press7.prf", "DB,", "Watch"},
       0,
       "DRAVIK OK - Press line 7: 3 DB blocks, 333 bytes, 0 changed | "
       "changed=0;;0;0; DB1=101B;;;0; DB2=102B;;;0; DB30=130B;;;0;\n"},
      {"WARNING: the record could not be read and is started anew",
       [](PluginRig& t) {
         t.addFile("/var/lib/dravik/check_Press7.prf.DB.watch", "garbled\r\n");
       },
       {"Press7.prf", "DB,", "Watch"},
       1,
       "DRAVIK WARNING - Press line 7: record "
       "/var/lib/dravik/check_Press7.prf.DB.watch unreadable (not a record of "
       "these arguments); changes since its last good run cannot be shown | "
       "changed=0;;0;0; DB1=101B;;;0; DB2=102B;;;0; DB30=130B;;;0;\n"
       "record /var/lib/dravik/check_Press7.prf.DB.watch unreadable (not a "
       "record of these arguments); changes since its last good run cannot "
       "be shown\n"},
  };
  for (const PluginCase& c : cases) {
    SCOPED_TRACE(c.label);
    PluginRig rig;
    c.setUp(rig);
    EXPECT_EQ(rig.runPlugin(c.arguments), c.status);
    EXPECT_EQ(rig.platform.console, c.output);
  }
}

// The arguments after the options are checked before anything is read or
// reached: a mistake is one status line that names the argument and what
// to use instead.
TEST(PluginRunTest, ArgumentsOutsideTheUsageAreRefusedUpFront) {
  const std::string type =
      "use TYPE, or TYPE,NoChk with TYPE one of OB FB FC DB SFB SFC SDB";
  const std::string later = "use Blocks=LIST, Watch or Watch=MINUTES";
  const std::string minutes = "use Watch or Watch=0 to 10080";
  const std::string list =
      "use Blocks= and block numbers or ranges from 0 to 65535, such as "
      "Blocks=1-49,200";
  const std::string profile = "use a profile's file name without blanks";
  const std::string longArgument(150, 'x');
  const struct {
    Arguments arguments;
    std::string mistake;
  } cases[] = {
      // The profile.
      {{"My Press.prf", "DB,"}, "argument \"My Press.prf\": " + profile},
      {{"Press7.prf\t", "DB,"}, "argument \"Press7.prf?\": " + profile},
      {{"", "DB,"}, "argument \"\": " + profile},
      // The type.
      {{"Press7.prf"}, "no block type given"},
      {{"Press7.prf", "DB"}, "argument \"DB\": " + type},
      {{"Press7.prf", "XX,"}, "argument \"XX,\": " + type},
      {{"Press7.prf", "db,"}, "argument \"db,\": " + type},
      {{"Press7.prf", "DBX,"}, "argument \"DBX,\": " + type},
      {{"Press7.prf", ",", "Watch"}, "argument \",\": " + type},
      {{"Press7.prf", "DB,nochk"}, "argument \"DB,nochk\": " + type},
      {{"Press7.prf", "DB,NoChkX"}, "argument \"DB,NoChkX\": " + type},
      {{"Press7.prf", "DB,Watch"}, "argument \"DB,Watch\": " + type},
      {{"Press7.prf", "DB,Blocks=1"}, "argument \"DB,Blocks=1\": " + type},
      {{"Press7.prf", " DB,"}, "argument \" DB,\": " + type},
      {{"Press7.prf", "DB, "}, "argument \"DB, \": " + type},
      {{"Press7.prf", ""}, "argument \"\": " + type},
      {{"Press7.prf", "DB,\n"}, "argument \"DB,?\": " + type},
      // What may follow it.
      {{"Press7.prf", "DB,", "watch"}, "argument \"watch\": " + later},
      {{"Press7.prf", "DB,", "WATCH"}, "argument \"WATCH\": " + later},
      {{"Press7.prf", "DB,", "--watch"}, "argument \"--watch\": " + later},
      {{"Press7.prf", "DB,", " Watch"}, "argument \" Watch\": " + later},
      {{"Press7.prf", "DB,", "blocks=1-2"},
       "argument \"blocks=1-2\": " + later},
      {{"Press7.prf", "DB,", ",NoChk"}, "argument \",NoChk\": " + later},
      {{"Press7.prf", "DB,", "Profiler.Prf"},
       "argument \"Profiler.Prf\": " + later},
      {{"Press7.prf", "DB,", "-t", "5"}, "argument \"-t\": " + later},
      {{"Press7.prf", "DB,", ""}, "argument \"\": " + later},
      {{"Press7.prf", "DB,", longArgument},
       "argument \"" + std::string(100, 'x') + "...\": " + later},
      {{"Press7.prf", "DB,", "Watch=x"}, "argument \"Watch=x\": " + minutes},
      {{"Press7.prf", "DB,", "Watch="}, "argument \"Watch=\": " + minutes},
      {{"Press7.prf", "DB,", "Watch=10081"},
       "argument \"Watch=10081\": " + minutes},
      {{"Press7.prf", "DB,", "Watch=-1"}, "argument \"Watch=-1\": " + minutes},
      {{"Press7.prf", "DB,", "Watch=+5"}, "argument \"Watch=+5\": " + minutes},
      {{"Press7.prf", "DB,", "Watch= 5"}, "argument \"Watch= 5\": " + minutes},
      {{"Press7.prf", "DB,", "Blocks="}, "argument \"Blocks=\": " + list},
      {{"Press7.prf", "DB,", "Blocks=x"}, "argument \"Blocks=x\": " + list},
      {{"Press7.prf", "DB,", "Blocks=1,,2"},
       "argument \"Blocks=1,,2\": " + list},
      {{"Press7.prf", "DB,", "Blocks=65536"},
       "argument \"Blocks=65536\": " + list},
      // Each at most once.
      {{"Press7.prf", "DB,", "Watch", "Watch"},
       "argument \"Watch\": use one Watch or Watch=MINUTES only"},
      {{"Press7.prf", "DB,", "Watch=5", "Blocks=1", "Watch=x"},
       "argument \"Watch=x\": use one Watch or Watch=MINUTES only"},
      {{"Press7.prf", "DB,", "Blocks=1", "Blocks=2"},
       "argument \"Blocks=2\": use one Blocks=LIST only"},
      {{"Press7.prf", "DB,", "Blocks=1", "Watch", "x"},
       "argument \"x\": " + later},
      {{"Press7.prf", "DB,", "Blocks=1", "Watch", "Blocks=1", "Watch"},
       "argument \"Blocks=1\": use one Blocks=LIST only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mistake);
    PluginRig rig;
    rig.shareJournal();
    EXPECT_EQ(rig.runPlugin(c.arguments), 3);
    EXPECT_EQ(rig.platform.console,
              "DRAVIK UNKNOWN - " + c.mistake + "; usage: " + kUsage + "\n");
    EXPECT_TRUE(rig.journal.empty());
  }
}

// What the usage shows is read as the sensor reads it (each a first run
// under the watch, which starts its record).
TEST(PluginRunTest, EachFormOfTheUsageIsAccepted) {
  const std::string three =
      "3 DB blocks, 333 bytes | DB1=101B;;;0; DB2=102B;;;0; DB30=130B;;;0;\n";
  const std::string watched =
      "3 DB blocks, 333 bytes, change record started | changed=0;;0;0; "
      "DB1=101B;;;0; "
      "DB2=102B;;;0; DB30=130B;;;0;\n";
  const struct {
    Arguments arguments;
    std::string outcome;
  } cases[] = {
      {{"Press7.prf", "DB,"}, three},
      {{"Press7.prf", "DB,NoChk"}, three},
      {{"Press7.prf", "FB,"}, "0 FB blocks, 0 bytes\n"},
      {{"Press7.prf", "SDB,NoChk"}, "0 SDB blocks, 0 bytes\n"},
      {{"--", "Press7.prf", "DB,"}, three},
      {{"Press7.prf", "DB,", "Watch"}, watched},
      {{"Press7.prf", "DB,", "Watch=0"}, watched},
      {{"Press7.prf", "DB,", "Watch=10080"}, watched},
      {{"Press7.prf", "DB,", "Blocks=1-2", "Watch=15"},
       "2 DB blocks, 203 bytes, change record started | changed=0;;0;0; "
       "DB1=101B;;;0; "
       "DB2=102B;;;0;\n"},
      {{"Press7.prf", "DB,NoChk", "Watch", "Blocks=2,30"},
       "2 DB blocks, 232 bytes, change record started | changed=0;;0;0; "
       "DB2=102B;;;0; "
       "DB30=130B;;;0;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    PluginRig rig;
    EXPECT_EQ(rig.runPlugin(c.arguments), 0);
    EXPECT_EQ(rig.platform.console, "DRAVIK OK - Press line 7: " + c.outcome);
  }
}

// The station of a CPU 315 in `modeId` with the key switch at `key` and
// protection level `level`.
void serveStation(PluginRig& rig, uint8_t modeId, uint16_t key,
                  uint16_t level) {
  rig.client.szlAnswers[{0x0424, 0}] =
      asClientReturns(answer(0x1400, 0x0100, modeRecord(0x5144, modeId)));
  ProtectionWords words;
  words.keySwitch = key;
  words.validLevel = level;
  rig.client.szlAnswers[{0x0232, 4}] =
      asClientReturns(answer(0x2800, 0x0100, protectionRecord(words)));
  rig.client.szlAnswers[{0x0011, 0}] = asClientReturns(kCpu315Identification);
}

TEST(PluginRunTest, TheStationsStatesAndWarnings) {
  const std::string cpu = "Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6 ";
  const struct {
    const char* label;
    uint8_t modeId;
    uint16_t key;
    uint16_t level;
    Arguments options;
    int status;
    std::string output;
  } cases[] = {
      {"RUN",
       0x08,
       1,
       1,
       {},
       0,
       "DRAVIK OK - " + cpu +
           "RUN, key RUN, protection 1 | mode=3 protection=1;;;1;3\n"},
      {"STOP",
       0x04,
       3,
       1,
       {},
       2,
       "DRAVIK CRITICAL - " + cpu +
           "STOP, key STOP, protection 1 | mode=1 protection=1;;;1;3\n"},
      {"HOLD",
       0x0A,
       2,
       1,
       {},
       2,
       "DRAVIK CRITICAL - " + cpu +
           "HOLD, key RUN-P, protection 1 | mode=4 protection=1;;;1;3\n"},
      {"DEFECT",
       0x0D,
       0,
       1,
       {},
       2,
       "DRAVIK CRITICAL - " + cpu +
           "DEFECT, key undefined, protection 1 | mode=5 "
           "protection=1;;;1;3\n"},
      {"STARTUP",
       0x06,
       2,
       1,
       {},
       1,
       "DRAVIK WARNING - " + cpu +
           "STARTUP, key RUN-P, protection 1 | mode=2 protection=1;;;1;3\n"},
      {"RUN-P without the option",
       0x08,
       2,
       1,
       {},
       0,
       "DRAVIK OK - " + cpu +
           "RUN, key RUN-P, protection 1 | mode=3 protection=1;;;1;3\n"},
      {"RUN-P warned",
       0x08,
       2,
       1,
       {"--warn-key-run-p"},
       1,
       "DRAVIK WARNING - " + cpu +
           "RUN, key RUN-P, protection 1 | mode=3 protection=1;;;1;3\n"
           "key switch in RUN-P\n"},
      {"protection below the level asked for",
       0x08,
       1,
       1,
       {"--warn-protection-below", "3"},
       1,
       "DRAVIK WARNING - " + cpu +
           "RUN, key RUN, protection 1 | mode=3 protection=1;;;1;3\n"
           "protection level 1, below 3\n"},
      {"protection at the level asked for",
       0x08,
       1,
       2,
       {"--warn-protection-below=2", "--warn-key-run-p"},
       0,
       "DRAVIK OK - " + cpu +
           "RUN, key RUN, protection 2 | mode=3 protection=2;;;1;3\n"},
      {"STOP outweighs the warnings",
       0x04,
       2,
       1,
       {"--warn-key-run-p", "--warn-protection-below", "2"},
       2,
       "DRAVIK CRITICAL - " + cpu +
           "STOP, key RUN-P, protection 1 | mode=1 protection=1;;;1;3\n"
           "key switch in RUN-P\nprotection level 1, below 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PluginRig rig;
    serveStation(rig, c.modeId, c.key, c.level);
    Arguments arguments = c.options;
    arguments.push_back("Press7.prf");
    arguments.push_back("CPU,");
    EXPECT_EQ(rig.runPlugin(arguments), c.status);
    EXPECT_EQ(rig.platform.console, c.output);
  }
}

TEST(PluginRunTest, TheStationsPartsNotServedAndItsMistakes) {
  {
    SCOPED_TRACE("parts not served are named in the long output");
    PluginRig rig;
    serveStation(rig, 0x08, 1, 1);
    rig.client.szlAnswers.erase({0x0232, 4});
    rig.client.szlAnswers.erase({0x0011, 0});
    EXPECT_EQ(rig.runPlugin({"Press7.prf", "CPU,"}), 0);
    EXPECT_EQ(rig.platform.console,
              "DRAVIK OK - Press line 7: CPU RUN | mode=3\n"
              "protection not served by this CPU\n"
              "identification not served by this CPU\n");
  }
  const std::string station =
      "; usage: check_dravik [-t SECONDS] [--home DIR] [--state DIR] "
      "[--warn-key-run-p] [--warn-protection-below LEVEL] PROFILE CPU, "
      "[Watch[=MINUTES]]\n";
  const struct {
    Arguments arguments;
    std::string output;
  } mistakes[] = {
      {{"Press7.prf", "CPU,", "Blocks=1"},
       "DRAVIK UNKNOWN - argument \"Blocks=1\": the station (CPU,) takes "
       "Watch or Watch=MINUTES only" +
           station},
      {{"Press7.prf", "CPU,", "Watch", "Blocks=1"},
       "DRAVIK UNKNOWN - argument \"Blocks=1\": the station (CPU,) takes "
       "Watch or Watch=MINUTES only" +
           station},
      {{"Press7.prf", "CPU,", "Watch", "Watch=5"},
       "DRAVIK UNKNOWN - argument \"Watch=5\": use one Watch or "
       "Watch=MINUTES only" +
           station},
      {{"Press7.prf", "CPU,", "Watch=x"},
       "DRAVIK UNKNOWN - argument \"Watch=x\": use Watch or Watch=0 to "
       "10080" +
           station},
      {{"--warn-key-run-p", "Press7.prf", "DB,"},
       "DRAVIK UNKNOWN - --warn-key-run-p is for the station (CPU,) only" +
           station},
      {{"--warn-protection-below", "4", "Press7.prf", "CPU,"},
       "DRAVIK UNKNOWN - --warn-protection-below takes a level from 1 to 3" +
           station},
      {{"--warn-protection-below", "Press7.prf", "CPU,"},
       "DRAVIK UNKNOWN - --warn-protection-below takes a level from 1 to 3" +
           station},
  };
  for (const auto& c : mistakes) {
    SCOPED_TRACE(c.output);
    PluginRig rig;
    EXPECT_EQ(rig.runPlugin(c.arguments), 3);
    EXPECT_EQ(rig.platform.console, c.output);
  }
}

TEST(PluginRunTest, RecordsAndTraceGoToTheStateFolder) {
  PluginRig rig;
  rig.platform.directories.insert("/srv/s");
  rig.addFile("/etc/dravik/Profiler.Prf",
              std::string("SPS-Profile: Press7.prf\r\n") + kRigProfile);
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
  EXPECT_TRUE(rig.platform.console.starts_with("Usage: " + kUsage + "\n"));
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
