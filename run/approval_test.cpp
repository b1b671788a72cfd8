// Early approval (--approve) on the fakes, through both entries, the sensor
// (dravik --approve ...) and the plugin (check_dravik --approve ...): each
// kind of held item approved, with the record before and after, the output
// and the log compared whole; nothing held; the records refused; a run that
// replaces the record meanwhile; the log or the record that cannot be
// written; the command lines refused; the plugin's folders.
#include "run/approval.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/plugin_run.h"
#include "run/sensor_run.h"
#include "testing/block_fingerprints.h"
#include "testing/documents.h"
#include "testing/run_rig.h"

namespace dravik {
namespace {

// The fake platform's clock, as the log shows it.
constexpr char kNow[] = "2026-12-15T10:32:07Z";
// When the items of the records below were first seen.
constexpr char kSince[] = "since=2026-12-15T10:02:07Z ";

// The record fields of recipeFingerprint() with another checksum.
std::string fields(const std::string& checksum) {
  return replaceAll(kRecipeFields, "checksum=1A2B", "checksum=" + checksum);
}

// DB`number`'s baseline line, the recipe with `checksum`.
std::string line(int number, const std::string& checksum = "1A2B") {
  return "DB" + std::to_string(number) + " " + fields(checksum);
}

// A held item of DB`number`: `state` is "<fields>", "removed", "back
// <fields>" or "back removed".
std::string held(int number, const std::string& state) {
  return "held DB" + std::to_string(number) + " " + kSince + state;
}

// The whole record of "Plant.prf DB," in `version` with the lines `body`
// between its header and its end line.
std::string record(int version, const Lines& body,
                   const std::string& selection = "all") {
  return lines(concat({{"dravik change record " + std::to_string(version) +
                        " Plant.prf DB " + selection},
                       body,
                       {"end " + std::to_string(body.size())}}));
}

// One of the two ways in: where the record is, how the output ends its
// lines and what a refusal looks like.
struct Entry {
  const char* name;
  bool plugin;
  std::string directory;
  std::string prefix;
  int refusedStatus;

  std::string recordPath(const std::string& name = "Plant.prf.DB.watch") const {
    return directory + "/" + prefix + name;
  }
  // The output of an approval that took place: each line with the entry's
  // line end.
  std::string output(const Lines& approved) const {
    if (!plugin) return lines(approved);
    std::string text;
    for (const std::string& each : approved) text += each + "\n";
    return text;
  }
  // The output of a refusal that is no usage error.
  std::string refusal(const std::string& why) const {
    return plugin ? "DRAVIK UNKNOWN - " + why + "\n" : why + "\r\n";
  }
};

const Entry kSensor = {"sensor", false, "/inst", "", 1};
const Entry kPlugin = {"plugin", true, "/var/lib/dravik", "check_", 3};
const Entry kEntries[] = {kSensor, kPlugin};

// The sensor's installation in /inst, the plugin's home and state folders,
// a PLC that must never be asked.
class ApproveRig : public RunRig {
 public:
  ApproveRig() {
    install("Xml\r\n");
    platform.directories.insert("/etc/dravik");
    platform.directories.insert("/var/lib/dravik");
    shareJournal();
  }

  // `entry`'s command line "--approve" and `arguments`, with the plugin's
  // `options` before it; the console holds what it wrote.
  int approve(const Entry& entry, const Arguments& arguments,
              const Arguments& options = {}) {
    platform.console.clear();
    Arguments all = options;
    all.push_back("--approve");
    all.insert(all.end(), arguments.begin(), arguments.end());
    return entry.plugin ? runPlugin(all, platform, client, 0)
                        : runSensor(all, platform, client);
  }

  std::string fileText(const std::string& path) const {
    auto found = platform.files.find(path);
    return found == platform.files.end() ? "(none)" : found->second;
  }
};

const Arguments kPlant = {"Plant.prf", "DB,"};

struct KindCase {
  const char* label;
  Lines before;  // the record's lines between its header and its end
  Lines after;   // the same, approved (in version 1)
  Lines items;   // what was approved, in order
};

TEST(ApproveTest, EachKindOfHeldItemBecomesTheBaseline) {
  const KindCase cases[] = {
      {"changed: the block's line takes what it is now",
       {line(1), line(10), held(10, fields("3C4D"))},
       {line(1), line(10, "3C4D")},
       {"DB10 (checksum 1A2B -> 3C4D)"}},
      {"added: the block gets its line",
       {line(1), held(12, fields("1A2B"))},
       {line(1), line(12)},
       {"DB12 added"}},
      {"removed: the block's line goes",
       {line(1), line(10), held(10, "removed")},
       {line(1)},
       {"DB10 removed"}},
      {"changed back: the line stays",
       {line(10), held(10, "back " + fields("3C4D"))},
       {line(10)},
       {"DB10 changed back (checksum 1A2B -> 3C4D -> 1A2B)"}},
      {"added and removed: no line",
       {line(1), held(12, "back " + fields("3C4D"))},
       {line(1)},
       {"DB12 added and removed"}},
      {"removed and back: the line stays",
       {line(10), held(10, "back removed")},
       {line(10)},
       {"DB10 removed and back"}},
      {"a lost baseline: dropped",
       {line(1), std::string("lost ") + kSince + "no end line"},
       {line(1)},
       {"record started anew (no end line)"}},
      {"all at once: the lost baseline first, then the report's order",
       {line(1), line(3), line(5), line(10), line(20),
        std::string("lost ") + kSince + "line 3 malformed", held(1, "removed"),
        held(3, "back " + fields("3C4D")), held(4, fields("5E6F")),
        held(5, "back removed"), held(20, fields("3C4D"))},
       {line(3), line(4, "5E6F"), line(5), line(10), line(20, "3C4D")},
       {"record started anew (line 3 malformed)",
        "DB3 changed back (checksum 1A2B -> 3C4D -> 1A2B)",
        "DB20 (checksum 1A2B -> 3C4D)", "DB4 added", "DB1 removed",
        "DB5 removed and back"}},
  };
  for (const Entry& entry : kEntries) {
    for (const KindCase& c : cases) {
      SCOPED_TRACE(std::string(entry.name) + ": " + c.label);
      ApproveRig rig;
      const std::string path = entry.recordPath();
      rig.addFile(path, record(2, c.before));
      EXPECT_EQ(rig.approve(entry, kPlant), 0);
      Lines output = {"record " + path};
      Lines log;
      for (const std::string& item : c.items) {
        output.push_back("approved: " + item);
        log.push_back(std::string(kNow) + " approved by nagios: " + item);
      }
      EXPECT_EQ(rig.platform.console, entry.output(output));
      EXPECT_EQ(rig.fileText(path), record(1, c.after));
      EXPECT_EQ(rig.fileText(path + ".log"), lines(log));
      // The log first, so that no approval goes unlogged; no PLC.
      EXPECT_EQ(rig.journal,
                (Lines{"append " + path + ".log", "replace " + path}));
    }
  }
}

// The record a run with the same selection keeps; a Watch argument and
// NoChk change nothing, and the log goes on.
TEST(ApproveTest, TheRecordOfTheSameArgumentsAndALogThatGoesOn) {
  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    ApproveRig rig;
    const std::string path = entry.recordPath("Plant.prf.DB.1-49,200.watch");
    const std::string other = entry.recordPath();
    rig.addFile(path,
                record(2, {line(10), held(10, fields("3C4D"))}, "1-49,200"));
    rig.addFile(other, record(2, {line(10), held(10, fields("3C4D"))}));
    rig.addFile(path + ".log", "earlier\r\n");
    EXPECT_EQ(rig.approve(entry, {"Plant.prf", "DB,NoChk", "Watch=30",
                                  "Blocks=200,1-49"}),
              0);
    EXPECT_EQ(rig.platform.console,
              entry.output({"record " + path,
                            "approved: DB10 (checksum 1A2B -> 3C4D)"}));
    EXPECT_EQ(rig.fileText(path), record(1, {line(10, "3C4D")}, "1-49,200"));
    EXPECT_EQ(rig.fileText(path + ".log"),
              lines({"earlier", std::string(kNow) +
                                    " approved by nagios: DB10 (checksum "
                                    "1A2B -> 3C4D)"}));
    EXPECT_EQ(rig.fileText(other),
              record(2, {line(10), held(10, fields("3C4D"))}));
  }
}

TEST(ApproveTest, NothingHeldLeavesTheRecordAndIsLogged) {
  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    ApproveRig rig;
    rig.platform.user = "Jürgen Meier";
    const std::string path = entry.recordPath();
    rig.addFile(path, record(1, {line(1), line(10)}));
    EXPECT_EQ(rig.approve(entry, kPlant), 0);
    EXPECT_EQ(rig.platform.console,
              entry.output({"record " + path, "nothing held"}));
    EXPECT_EQ(rig.fileText(path), record(1, {line(1), line(10)}));
    EXPECT_EQ(
        rig.fileText(path + ".log"),
        lines({std::string(kNow) + " approved by Jürgen Meier: nothing held"}));
    EXPECT_EQ(rig.journal, Lines{"append " + path + ".log"});
  }
}

struct RefusedCase {
  const char* label;
  std::function<void(ApproveRig&, const std::string& path)> setUp;
  std::string why;  // "{path}" for the record's path
};

// Refused: the record as it was, no log.
TEST(ApproveTest, RecordsThatAreRefused) {
  const std::string heldRecord = record(2, {line(10), held(10, "removed")});
  const RefusedCase cases[] = {
      {"missing", [](ApproveRig&, const std::string&) {},
       "record {path} missing"},
      {"a folder in its place",
       [](ApproveRig& t, const std::string& path) {
         t.platform.directories.insert(path);
       },
       "record {path} missing"},
      {"cut short",
       [](ApproveRig& t, const std::string& path) {
         t.addFile(path, "dravik change record 2 Plant.prf DB all\r\nDB1 unr");
       },
       "record {path} unreadable (no end line)"},
      {"another sensor's",
       [](ApproveRig& t, const std::string& path) {
         t.addFile(path,
                   replaceAll(record(1, {line(10)}), "Plant.prf", "Press.prf"));
       },
       "record {path} unreadable (not a record of these arguments)"},
      {"cannot be read",
       [&](ApproveRig& t, const std::string& path) {
         t.addFile(path, heldRecord);
         t.platform.unreadable.insert(path);
       },
       "record {path} unreadable (cannot be read or larger than 16777216 "
       "bytes)"},
      {"another user's",
       [&](ApproveRig& t, const std::string& path) {
         t.addFile(path, heldRecord);
         t.platform.foreign.insert(path);
       },
       "record {path} belongs to another user; approve as the user the "
       "monitor runs the sensor as"},
  };
  for (const Entry& entry : kEntries) {
    for (const RefusedCase& c : cases) {
      SCOPED_TRACE(std::string(entry.name) + ": " + c.label);
      ApproveRig rig;
      const std::string path = entry.recordPath();
      c.setUp(rig, path);
      const auto files = rig.platform.files;
      EXPECT_EQ(rig.approve(entry, kPlant), entry.refusedStatus);
      EXPECT_EQ(rig.platform.console,
                entry.refusal(replaceAll(c.why, "{path}", path)));
      EXPECT_EQ(rig.platform.files, files);
      EXPECT_TRUE(rig.journal.empty());
    }
  }
}

// A run that replaces the record between the approval's read and its read
// just before the replace: the approval starts over with what the run
// wrote; a run that does so every time makes it give up.
TEST(ApproveTest, ARunThatReplacesTheRecordMeanwhile) {
  const std::string first = record(2, {line(10), held(10, fields("3C4D"))});
  const std::string second = record(2, {line(10), held(10, fields("5E6F"))});
  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    const std::string path = entry.recordPath();
    {
      ApproveRig rig;
      rig.addFile(path, first);
      int reads = 0;
      // The run replaces it right after the approval's first read.
      rig.platform.afterRead = [&](const std::string& read) {
        if (read == path && ++reads == 1) rig.platform.files[path] = second;
      };
      EXPECT_EQ(rig.approve(entry, kPlant), 0);
      EXPECT_EQ(reads, 4);
      EXPECT_EQ(rig.platform.console,
                entry.output({"record " + path,
                              "approved: DB10 (checksum 1A2B -> 5E6F)"}));
      EXPECT_EQ(rig.fileText(path), record(1, {line(10, "5E6F")}));
      EXPECT_EQ(rig.fileText(path + ".log"),
                lines({std::string(kNow) +
                       " approved by nagios: DB10 (checksum 1A2B -> 5E6F)"}));
    }
    {
      ApproveRig rig;
      rig.addFile(path, first);
      // A run replaces it after each first read, with what the other
      // record holds.
      int reads = 0;
      rig.platform.afterRead = [&](const std::string&) {
        if (++reads % 2 == 1) {
          rig.platform.files[path] =
              rig.platform.files[path] == first ? second : first;
        }
      };
      EXPECT_EQ(rig.approve(entry, kPlant), entry.refusedStatus);
      EXPECT_EQ(reads, 2 * kApprovalAttempts);
      EXPECT_EQ(rig.platform.console,
                entry.refusal("record " + path +
                              " was replaced by a run during each of 5 "
                              "attempts; approve again"));
      EXPECT_EQ(rig.fileText(path), second);
      EXPECT_EQ(rig.fileText(path + ".log"), "(none)");
      EXPECT_TRUE(rig.journal.empty());
    }
  }
}

// A log that cannot be written stops the approval before the record is
// replaced; a record that cannot be replaced after its log line was written
// adds a line that says so.
TEST(ApproveTest, ALogOrARecordThatCannotBeWritten) {
  const std::string before = record(2, {line(10), held(10, "removed")});
  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    const std::string path = entry.recordPath();
    {
      ApproveRig rig;
      rig.addFile(path, before);
      rig.platform.unappendable.insert(path + ".log");
      EXPECT_EQ(rig.approve(entry, kPlant), entry.refusedStatus);
      EXPECT_EQ(rig.platform.console,
                entry.refusal("log " + path +
                              ".log not written (Permission "
                              "denied (13)); record " +
                              path + " left as it was"));
      EXPECT_EQ(rig.fileText(path), before);
      EXPECT_EQ(rig.journal, Lines{"append " + path + ".log"});
    }
    {
      // Nothing held: the log all the same.
      ApproveRig rig;
      rig.addFile(path, record(1, {line(10)}));
      rig.platform.unappendable.insert(path + ".log");
      rig.platform.appendError = 28;
      EXPECT_EQ(rig.approve(entry, kPlant), entry.refusedStatus);
      EXPECT_EQ(rig.platform.console,
                entry.refusal("log " + path +
                              ".log not written (No space left on device "
                              "(28)); record " +
                              path + " left as it was"));
    }
    {
      ApproveRig rig;
      rig.addFile(path, before);
      rig.platform.unreplaceable.insert(path);
      EXPECT_EQ(rig.approve(entry, kPlant), entry.refusedStatus);
      EXPECT_EQ(rig.platform.console,
                entry.refusal("record " + path +
                              " not written (Permission denied (13))"));
      EXPECT_EQ(rig.fileText(path), before);
      EXPECT_EQ(rig.fileText(path + ".log"),
                lines({std::string(kNow) + " approved by nagios: DB10 removed",
                       std::string(kNow) +
                           " approval by nagios failed: record not written "
                           "(Permission denied (13))"}));
      EXPECT_EQ(rig.journal,
                (Lines{"append " + path + ".log", "replace " + path,
                       "append " + path + ".log"}));
    }
  }
}

// Strict, as the plugin reads its arguments, before any file is looked at.
TEST(ApproveTest, CommandLinesThatAreRefused) {
  const std::string synopsis = lines({
      "Usage: dravik PROFILE TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]",
      "       dravik --approve PROFILE TYPE,[NoChk] [Blocks=LIST]",
      "       dravik --help (-h) | --version (-V)",
  });
  const std::string usage =
      "; usage: check_dravik [--home DIR] [--state DIR] --approve PROFILE "
      "TYPE,[NoChk] [Blocks=LIST]\n";
  const struct {
    Arguments arguments;
    std::string mistake;
  } cases[] = {
      {{}, "no profile given"},
      {{"Plant.prf"}, "no block type given"},
      {{"Plant prf", "DB,"},
       "argument \"Plant prf\": use a profile's file name without blanks"},
      {{"Plant.prf", "DB"},
       "argument \"DB\": use TYPE, or TYPE,NoChk with TYPE one of OB FB FC "
       "DB SFB SFC SDB"},
      {{"Plant.prf", "XY,"},
       "argument \"XY,\": use TYPE, or TYPE,NoChk with TYPE one of OB FB FC "
       "DB SFB SFC SDB"},
      {{"Plant.prf", "DB,", "Blocks=x"},
       "argument \"Blocks=x\": use Blocks= and block numbers or ranges from "
       "0 to 65535, such as Blocks=1-49,200"},
      {{"Plant.prf", "DB,", "Blocks=1", "Blocks=2"},
       "argument \"Blocks=2\": use one Blocks=LIST only"},
      {{"Plant.prf", "DB,", "watch"},
       "argument \"watch\": use Blocks=LIST, Watch or Watch=MINUTES"},
      {{"Plant.prf", "DB,", "Watch=x"},
       "argument \"Watch=x\": use Watch or Watch=0 to 10080"},
      {{"Plant.prf", "DB,", "--approve"},
       "argument \"--approve\": use Blocks=LIST, Watch or Watch=MINUTES"},
  };
  for (const auto& c : cases) {
    for (const Entry& entry : kEntries) {
      SCOPED_TRACE(std::string(entry.name) + ": " + c.mistake);
      ApproveRig rig;
      rig.addFile(entry.recordPath(),
                  record(2, {line(10), held(10, "removed")}));
      const auto files = rig.platform.files;
      EXPECT_EQ(rig.approve(entry, c.arguments), entry.refusedStatus);
      EXPECT_EQ(rig.platform.console,
                entry.plugin ? "DRAVIK UNKNOWN - " + c.mistake + usage
                             : c.mistake + "\r\n" + synopsis);
      EXPECT_EQ(rig.platform.files, files);
      EXPECT_TRUE(rig.journal.empty());
    }
  }
  // The plugin's own: an approval reaches no PLC, so it takes no limit.
  ApproveRig rig;
  EXPECT_EQ(rig.approve(kPlugin, kPlant, {"-t", "5"}), 3);
  EXPECT_EQ(rig.platform.console,
            "DRAVIK UNKNOWN - --approve takes no -t" + usage);
}

// The sensor finds its installation as a run does, and says so when it
// finds none.
TEST(ApproveTest, TheSensorsInstallation) {
  ApproveRig rig;
  rig.platform.files.erase("/inst/Dravik.Style");
  EXPECT_EQ(rig.approve(kSensor, kPlant), 1);
  EXPECT_EQ(rig.platform.console,
            "Error 1002: File \"C:\\Prtg_Path.Txt\" not found\r\n");

  rig.addFile("/Prtg_Path.Txt", "C:\\PRTG\r\n");
  const std::string directory = "/PRTG/Custom Sensors/ExeXml";
  rig.addFile(directory + "/Dravik.Style", "Xml\r\n");
  rig.addFile(directory + "/Plant.prf.DB.watch",
              record(2, {line(10), held(10, "removed")}));
  EXPECT_EQ(rig.approve(kSensor, kPlant), 0);
  EXPECT_EQ(rig.platform.console,
            lines({"record " + directory + "/Plant.prf.DB.watch",
                   "approved: DB10 removed"}));
}

// The plugin approves the record in its state folder, --state=DIR or
// --state DIR; --home is accepted and not read, since no profile is.
TEST(ApproveTest, ThePluginsFolders) {
  const std::string before = record(2, {line(10), held(10, "removed")});
  const struct {
    Arguments options;
    std::string output;
    int status;
  } cases[] = {
      {{"--state", "/srv/state"},
       "record /srv/state/check_Plant.prf.DB.watch\napproved: DB10 removed\n",
       0},
      {{"--home=/nowhere", "--state=/srv/state"},
       "record /srv/state/check_Plant.prf.DB.watch\napproved: DB10 removed\n",
       0},
      {{"--home", "/srv/home"},
       "DRAVIK UNKNOWN - record /var/lib/dravik/check_Plant.prf.DB.watch "
       "missing\n",
       3},
      {{"--state", "/srv/nowhere"},
       "DRAVIK UNKNOWN - State folder /srv/nowhere missing\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    ApproveRig rig;
    rig.platform.directories.insert("/srv/state");
    rig.addFile("/srv/state/check_Plant.prf.DB.watch", before);
    // The sensor's record of the same arguments stays as it is.
    rig.addFile("/srv/state/Plant.prf.DB.watch", before);
    EXPECT_EQ(rig.approve(kPlugin, kPlant, c.options), c.status);
    EXPECT_EQ(rig.platform.console, c.output);
    EXPECT_EQ(rig.fileText("/srv/state/Plant.prf.DB.watch"), before);
  }
}

}  // namespace
}  // namespace dravik
