// The station watch in whole runs of "PROFILE CPU, Watch" on the fakes: the
// record a first run starts, what later runs find changed, hold and
// release, the diagnostic buffer's new entries, the identity read at most
// once a day or never, an approval, and the plugin's view of it all.
#include "run/station_watch_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/plugin_run.h"
#include "run/sensor_run.h"
#include "testing/station_rig.h"
#include "testing/szl_answers.h"
#include "util/lines.h"

namespace dravik {
namespace {

constexpr char kRecordPath[] = "/inst/Plant.prf.CPU.watch";

// `bytes` with the first run of `from` replaced by `to` (of its size).
Bytes replaced(Bytes bytes, const Bytes& from, const Bytes& to) {
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
  return bytes;
}

// A diagnostic buffer answer of `entries`, the newest first.
Bytes buffer(const std::vector<Bytes>& entries) {
  Bytes records;
  for (const Bytes& entry : entries) {
    records.insert(records.end(), entry.begin(), entry.end());
  }
  return answer(20, static_cast<uint16_t>(entries.size()), records);
}

// An entry at 1994-02-05 hh:mm:00.
Bytes entryAt(uint16_t eventId, uint8_t hour, uint8_t minute) {
  return diagnosticRecord(eventId,
                          {0x94, 0x02, 0x05, hour, minute, 0x00, 0x00, 0x07});
}

const Bytes kStartupEntry = entryAt(0x4302, 0x07, 0x00);

// A CPU 315 that also serves its component identity and a diagnostic
// buffer holding one startup entry; the Context style keeps whole
// documents short.
class WatchRig : public StationRig {
 public:
  WatchRig() : StationRig("Context\r\n") {
    serveWire(0x001C, 0, asClientReturns(kCpu315Components));
    serveBuffer({kStartupEntry});
  }

  // Serves the bytes as the client hands them back.
  void serveWire(int id, int index, const Bytes& bytes) {
    client.szlAnswers[{id, index}] = bytes;
  }
  void serveBuffer(const std::vector<Bytes>& entries) {
    serveWire(0x01A0, 10, buffer(entries));
  }

  // A watched run `minutes` after the previous one.
  std::string watched(int minutes, const Arguments& more = {"Watch"}) {
    platform.utc += minutes * 60;
    client.calls.clear();
    Arguments arguments = {"Plant.prf", "CPU,"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return output(arguments);
  }

  // Whether the last run asked for the SZL-ID and index ("001C 0000").
  bool asked(const std::string& idAndIndex) const {
    return std::find(client.calls.begin(), client.calls.end(),
                     "Cli_ReadSZL " + idAndIndex + " 16384") !=
           client.calls.end();
  }

  std::string record() { return platform.files[kRecordPath]; }
};

// The Context document of the CPU 315 under the watch: `tail` after the
// summary, then the channels.
std::string watchedDocument(const std::string& tail, int changes = 0,
                            int events = 0,
                            const std::string& summary = kStationSummary) {
  return lines({"# " + summary + tail,
                "ConText.Station_changes " + std::to_string(changes) +
                    ", <Station changes (Changes)>",
                "ConText.CPU_running 1, <CPU running (#)>",
                "ConText.Operating_mode 3, <Operating mode (#)>",
                "ConText.Key_switch 2, <Key switch (#)>",
                "ConText.Protection_level 1, <Protection level (#)>",
                "ConText.Diagnostic_events " + std::to_string(events) +
                    ", <Diagnostic events (Events)>",
                ""});
}

const std::string kStartedRecord = lines({
    "dravik station record 1 Plant.prf CPU",
    "order=6ES7 315-2EH14-0AB0",
    "hardware=4",
    "firmware=V3.2.6",
    "boot-loader=A32.9.9",
    "checksum-id=5656",
    "hardware-checksum=01107B33",
    "program-checksum=0002F475",
    "protection-parameter=0",
    "as-name=SNAP7-SERVER",
    "module-name=CPU 315-2 PN/DP",
    "plant-id=",
    "location=",
    "serial-number=S C-C2UR28922012",
    "memory-card=MMC 267FF11F",
    "identity-read=2026-12-15T10:32:07Z",
    "diagnostic=4302FF8400000000000000009402050700000007",
    "end 16",
});

TEST(StationWatchRunTest, AFirstRunStartsTheRecordAndTheNextComparesWithIt) {
  WatchRig rig;
  EXPECT_EQ(rig.watched(0), watchedDocument(" - change record started"));
  EXPECT_TRUE(rig.asked("001C 0000"));
  EXPECT_TRUE(rig.asked("01A0 000A"));
  EXPECT_EQ(rig.record(), kStartedRecord);

  // Unchanged: the record stays as it is, and the identity, read a minute
  // ago, is not asked for again.
  EXPECT_EQ(rig.watched(1), watchedDocument(" - no change"));
  EXPECT_FALSE(rig.asked("001C 0000"));
  EXPECT_TRUE(rig.asked("01A0 000A"));
  EXPECT_EQ(rig.record(), kStartedRecord);

  // A day after its last reading it is read again, and its time kept.
  rig.watched(24 * 60 - 2);
  EXPECT_FALSE(rig.asked("001C 0000"));
  EXPECT_EQ(rig.watched(1), watchedDocument(" - no change"));
  EXPECT_TRUE(rig.asked("001C 0000"));
  std::string moved = kStartedRecord;
  moved.replace(moved.find("2026-12-15T10:32:07Z"), 20, "2026-12-16T10:32:07Z");
  EXPECT_EQ(rig.record(), moved);
}

// Each field the CPU changes is named, held for the watch's minutes and
// then taken as the baseline.
TEST(StationWatchRunTest, EachChangedFieldIsNamedHeldAndReleased) {
  struct Case {
    const char* label;
    int id;
    int index;
    Bytes changed;
    std::string item;
    std::string summary = kStationSummary;
  };
  const Case cases[] = {
      {"program checksum", 0x0232, 4,
       replaced(asClientReturns(kCpu315Protection), {0x02, 0x00, 0x75, 0xF4},
                {0x02, 0x00, 0x76, 0xF4}),
       "program checksum 0002F475 -> 0002F476"},
      {"firmware", 0x0011, 0,
       replaced(asClientReturns(kCpu315Identification),
                {0x56, 0x03, 0x02, 0x06}, {0x56, 0x03, 0x03, 0x00}),
       "firmware V3.2.6 -> V3.3.0",
       "(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.3.0, RUN, key RUN-P, "
       "protection 1"},
      {"memory card", 0x001C, 0,
       replaced(asClientReturns(kCpu315Components),
                {'2', '6', '7', 'F', 'F', '1', '1', 'F'},
                {'1', 'A', '2', 'B', '3', 'C', '4', 'D'}),
       "memory card MMC 267FF11F -> MMC 1A2B3C4D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WatchRig rig;
    rig.watched(0);
    rig.serveWire(c.id, c.index, c.changed);
    // The identity is read once a day: its change shows a day later.
    const int minutes = c.id == 0x001C ? 24 * 60 : 1;
    const std::string found = " - changed: " + c.item;
    EXPECT_EQ(rig.watched(minutes), watchedDocument(found, 1, 0, c.summary));
    EXPECT_NE(rig.record().find("\r\nheld "), std::string::npos);
    // Held: reported in every run of the next hour.
    EXPECT_EQ(rig.watched(59), watchedDocument(found, 1, 0, c.summary));
    EXPECT_EQ(rig.watched(1), watchedDocument(" - no change", 0, 0, c.summary));
    EXPECT_EQ(rig.record().find("\r\nheld "), std::string::npos);
  }
}

// The change trigger fires in the run that finds a change, not in those
// that hold it.
TEST(StationWatchRunTest, OnlyTheRunThatFindsAChangeNotifies) {
  WatchRig rig;
  rig.watched(0);
  rig.serveWire(0x0232, 4,
                replaced(asClientReturns(kCpu315Protection),
                         {0x02, 0x00, 0x75, 0xF4}, {0x02, 0x00, 0x76, 0xF4}));
  rig.install("Xml\r\n");
  const std::string notify = "<NotifyChanged></NotifyChanged>";
  EXPECT_NE(rig.watched(1).find(notify), std::string::npos);
  EXPECT_EQ(rig.watched(1).find(notify), std::string::npos);
}

TEST(StationWatchRunTest, APartNoLongerServedIsAChangeAndOneNeverServedIsNot) {
  WatchRig rig;
  rig.refuse(0x001C, 0);
  EXPECT_EQ(
      rig.watched(0),
      lines({"# " + kStationSummary +
                 " (not served: component identity) - change record "
                 "started",
             "ConText.Station_changes 0, <Station changes (Changes)>",
             "ConText.CPU_running 1, <CPU running (#)>",
             "ConText.Operating_mode 3, <Operating mode (#)>",
             "ConText.Key_switch 2, <Key switch (#)>",
             "ConText.Protection_level 1, <Protection level (#)>",
             "ConText.Diagnostic_events 0, <Diagnostic events (Events)>", ""}));
  rig.refuse(0x0232, 4);
  rig.refuse(0x0132, 4);
  EXPECT_EQ(
      rig.watched(1, {"Watch=0"}),
      lines({"# (SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN "
             "(not served: protection) - changed: checksum ID no longer "
             "served, hardware checksum no longer served, program checksum "
             "no longer served, parameterised protection level no longer "
             "served",
             "ConText.Station_changes 4, <Station changes (Changes)>",
             "ConText.CPU_running 1, <CPU running (#)>",
             "ConText.Operating_mode 3, <Operating mode (#)>",
             "ConText.Diagnostic_events 0, <Diagnostic events (Events)>", ""}));
  // Without a hold the lines went: the part is no longer known.
  EXPECT_EQ(rig.record().find("checksum"), std::string::npos);
}

// A program-relevant entry is a held change named with its time; other new
// entries are counted, and the plugin names them in its long output.
TEST(StationWatchRunTest, NewDiagnosticEntries) {
  WatchRig rig;
  rig.watched(0);
  const Bytes stop = entryAt(0x4304, 0x08, 0x00);
  const Bytes startup = entryAt(0x4301, 0x08, 0x05);
  rig.serveBuffer({startup, stop, kStartupEntry});
  EXPECT_EQ(
      rig.watched(1),
      watchedDocument(
          " - changed: STOP by programming device 1994-02-05 08:00:00", 1, 2));
  EXPECT_EQ(
      rig.watched(1),
      watchedDocument(
          " - changed: STOP by programming device 1994-02-05 08:00:00", 1, 0));

  WatchRig plugin;
  plugin.platform.directories.insert("/inst");
  const Arguments arguments = {"--home",    "/inst", "--state", "/inst",
                               "Plant.prf", "CPU,",  "Watch"};
  EXPECT_EQ(runPlugin(arguments, plugin.platform, plugin.client, 0), 0);
  plugin.serveBuffer({startup, stop, kStartupEntry});
  plugin.platform.console.clear();
  EXPECT_EQ(runPlugin(arguments, plugin.platform, plugin.client, 0), 2);
  EXPECT_EQ(plugin.platform.console,
            "DRAVIK CRITICAL - Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6 "
            "RUN, key RUN-P, protection 1, 1 changed | changed=1;;0;0; "
            "mode=3 protection=1;;;1;3 diagnostic_events=2;;;0;\n"
            "STOP by programming device 1994-02-05 08:00:00\n"
            "diagnostic event: event 16#4301 1994-02-05 08:05:00\n");
}

TEST(StationWatchRunTest, ABufferClearedIsANoticeAndEveryEntryIsNew) {
  WatchRig rig;
  rig.watched(0);
  rig.serveBuffer({entryAt(0x4302, 0x09, 0x00), entryAt(0x4301, 0x09, 0x00)});
  EXPECT_EQ(rig.watched(1),
            watchedDocument(
                " - no change - diagnostic buffer cleared or more than 10 new",
                0, 2));
}

TEST(StationWatchRunTest, TheProfileCanForbidTheIdentity) {
  WatchRig rig;
  rig.platform.files["/inst/Plant.prf"] =
      kStationProfile + "SPS-Ident..: No\r\n";
  rig.platform.files["/inst/Profiler.Prf"] =
      "SPS-Profile: Plant.prf\r\n" + rig.platform.files["/inst/Plant.prf"];
  rig.platform.utc += 60;
  rig.client.calls.clear();
  rig.run({"Profiler.Prf", "CPU,", "Watch"});
  EXPECT_FALSE(rig.asked("001C 0000"));
  const std::string trace = rig.traceFile();
  EXPECT_NE(trace.find("VEY Component identity not read: SPS-Ident..: No\r\n"),
            std::string::npos);
  EXPECT_EQ(trace.find("0x001C"), std::string::npos);
  // Its fields are unknown, not refused: nothing to report later either.
  EXPECT_EQ(rig.platform.files["/inst/Profiler.Prf.CPU.watch"].find("as-name"),
            std::string::npos);
}

TEST(StationWatchRunTest, AnApprovalTakesWhatIsHeld) {
  WatchRig rig;
  rig.watched(0);
  const Bytes stop = entryAt(0x4304, 0x08, 0x00);
  rig.serveBuffer({stop, kStartupEntry});
  rig.serveWire(0x0232, 4,
                replaced(asClientReturns(kCpu315Protection),
                         {0x02, 0x00, 0x75, 0xF4}, {0x02, 0x00, 0x76, 0xF4}));
  rig.watched(1);
  rig.platform.console.clear();
  EXPECT_EQ(
      runSensor({"--approve", "Plant.prf", "CPU,"}, rig.platform, rig.client),
      0);
  EXPECT_EQ(
      rig.platform.console,
      lines({"record /inst/Plant.prf.CPU.watch",
             "approved: program checksum 0002F475 -> 0002F476",
             "approved: STOP by programming device 1994-02-05 08:00:00"}));
  EXPECT_EQ(rig.watched(1), watchedDocument(" - no change"));
  EXPECT_NE(rig.record().find("program-checksum=0002F476\r\n"),
            std::string::npos);
}

TEST(StationWatchRunTest, ARecordThatCannotBeWrittenIsError1011) {
  WatchRig rig;
  rig.platform.unreplaceable.insert(kRecordPath);
  EXPECT_EQ(rig.watched(0),
            lines({"# " + kStationSummary + " - change record started",
                   "ConText.Station_changes 0, <Station changes (Changes)>",
                   "ConText.CPU_running 1, <CPU running (#)>",
                   "ConText.Operating_mode 3, <Operating mode (#)>",
                   "ConText.Key_switch 2, <Key switch (#)>",
                   "ConText.Protection_level 1, <Protection level (#)>",
                   "ConText.Diagnostic_events 0, <Diagnostic events (Events)>",
                   "# Error: Error 1011: Change record not written...", ""}));
  EXPECT_EQ(rig.platform.files.count(kRecordPath), 0u);
}

TEST(StationWatchRunTest, AnUnreadableRecordIsStartedAnewWithAWarning) {
  WatchRig rig;
  rig.platform.files[kRecordPath] = "dravik station record 9\r\n";
  rig.install("Xml\r\n");
  const std::string document = rig.watched(0);
  EXPECT_NE(document.find("<Text>" + kStationSummary +
                          " - change record unreadable, started anew</Text>"),
            std::string::npos);
  EXPECT_NE(document.find("<Warning>1</Warning>"), std::string::npos);
  EXPECT_EQ(rig.record().substr(0, 38), kStartedRecord.substr(0, 38));
}

}  // namespace
}  // namespace dravik
