// End-to-end runs of the station watch ("PROFILE CPU, Watch") of the built
// sensor against dravik-plcsim playing a station (--station), restarted
// between runs with one thing changed: a field of the station, its
// diagnostic buffer, a part it no longer serves. Documents, approvals,
// traces and station records are compared whole, byte for byte, their UTC
// times masked. The same cases run the native build, or dravik.exe under
// Wine when the environment names it (testing/sensor_launcher.h;
// cmake/WineSuite.cmake runs this suite there).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/sensor_launcher.h"
#include "testing/station_documents.h"
#include "testing/station_rig.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

// The record of the sensor "Press7.prf CPU, Watch".
constexpr char kRecord[] = "Press7.prf.CPU.watch";

// The station's summary in the simulator's defaults, and with the program
// checksum's or the firmware's change.
const std::string& kSummary = kStationSummary;
const std::string kFirmwareSummary =
    "(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.7, RUN, key RUN-P, "
    "protection 1";
const std::string kUnprotectedSummary =
    "(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN (not served: "
    "protection)";

// The station's channels in the simulator's defaults: RUN, key RUN-P,
// protection level 1.
const std::string kChannels = modeChannels(1, 3) + protectionChannels(2, 1);

// The newest entry of the simulator's default diagnostic buffer: 4302
// STARTUP to RUN, 1994-02-04 23:52:16.
constexpr char kDefaultNewest[] = "4302FF68C7000000081477149402042352163886";

// The fields of the simulator's default station, in the record's order.
const std::vector<std::pair<std::string, std::string>> kDefaultFields = {
    {"order", "6ES7 315-2EH14-0AB0"},
    {"hardware", "4"},
    {"firmware", "V3.2.6"},
    {"boot-loader", "A32.9.9"},
    {"checksum-id", "5656"},
    {"hardware-checksum", "01107B33"},
    {"program-checksum", "0002F475"},
    {"protection-parameter", "0"},
    {"as-name", "SNAP7-SERVER"},
    {"module-name", "CPU 315-2 PN/DP"},
    {"plant-id", ""},
    {"location", ""},
    {"serial-number", "S C-C2UR28922012"},
    {"memory-card", "MMC 267FF11F"},
};

// Fields that differ from the defaults: a value, or nothing for a field
// the record has no line for.
using FieldChanges = std::map<std::string, std::optional<std::string>>;

// The station record of "Press7.prf CPU," with its times masked
// (maskUtcTimes): the default fields but for `changed`, the identity read,
// the newest diagnostic entry seen and the held lines.
std::string expectedRecord(const FieldChanges& changed = {},
                           const std::string& newest = kDefaultNewest,
                           const Lines& held = {}) {
  Lines body;
  for (const auto& [key, value] : kDefaultFields) {
    const auto other = changed.find(key);
    if (other == changed.end()) {
      body.push_back(key + "=" + value);
    } else if (other->second) {
      body.push_back(key + "=" + *other->second);
    }
  }
  body.push_back("identity-read=YYYY-MM-DDThh:mm:ssZ");
  body.push_back("diagnostic=" + newest);
  body.insert(body.end(), held.begin(), held.end());
  return lines(concat({{"dravik station record 1 Press7.prf CPU"},
                       body,
                       {"end " + std::to_string(body.size())}}));
}

// The Xml document of a watched run of the default station.
const std::string kStarted = watchedStationDocument(
    kSummary + " - change record started", {.changes = 0,
                                            .fresh = true,
                                            .stationChannels = kChannels,
                                            .events = 0,
                                            .errors = {}});

// `items` joined by ", ".
std::string joined(const Lines& items) {
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "" : ", ") + item;
  }
  return text;
}

// The trace with its times masked and the clock's offset, which depends on
// the moment of the run, shown as "N".
std::string masked(const std::string& trace) {
  static const std::regex offset("clock offset: [+-][0-9]+ s");
  return maskUtcTimes(
      std::regex_replace(maskTimes(trace), offset, "clock offset: N s"));
}

class StationWatchEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { write("Dravik.Style", "Xml\r\n"); }

  void write(const std::string& name, const std::string& contents) {
    spill(dir_ / name, contents);
  }
  std::string read(const std::string& name) { return slurp(dir_ / name); }
  // The record with its times masked.
  std::string record() { return maskUtcTimes(read(kRecord)); }

  // Stops the PLC if it runs and starts it anew as the station `station`
  // ("key=value,...", empty for the defaults); the profile, followed by
  // `extra`, and the diagnostic profile, its copy that stands for it, name
  // the new port.
  void startPlc(const std::string& station, const std::string& extra = "") {
    plc_.reset();
    plc_ = startPlcSim(station.empty()
                           ? std::vector<std::string>{"--station", "mode=run"}
                           : std::vector<std::string>{"--station", station});
    const std::string profile = pressLineProfile(plc_->port(), extra);
    write("Press7.prf", profile);
    write("Profiler.Prf", profile + "SPS-Profile: Press7.prf\r\n");
  }

  // Runs the sensor, which must end by itself with status 0.
  std::string run(const std::vector<std::string>& args) {
    RunResult result = launcher_.run(args, dir_, kRunLimitSeconds);
    EXPECT_EQ(result.howItEnded(), "exit status 0");
    return result.output;
  }

  const SensorLauncher launcher_ = SensorLauncher::fromEnvironment();
  const TempFolder folder_{"dravik-station-watch-"};
  const fs::path& dir_ = folder_.path();
  std::unique_ptr<ToolProcess> plc_;
};

const std::vector<std::string> kWatch = {"Press7.prf", "CPU,", "Watch"};
const std::vector<std::string> kApprove = {"--approve", "Press7.prf", "CPU,"};

// The first run starts the record with everything the station served; the
// next, the station unchanged, finds no change and leaves the record as it
// was.
TEST_F(StationWatchEndToEndTest, TheFirstRunStartsTheRecord) {
  startPlc("");
  EXPECT_EQ(run(kWatch), kStarted);
  EXPECT_EQ(record(), expectedRecord());
  const std::string first = read(kRecord);

  EXPECT_EQ(run(kWatch), watchedStationDocument(kSummary + " - no change",
                                                {.changes = 0,
                                                 .fresh = true,
                                                 .stationChannels = kChannels,
                                                 .events = 0,
                                                 .errors = {}}));
  EXPECT_EQ(read(kRecord), first);
}

// A change of the station, held for the hour: reported with the change
// trigger by the run that finds it, then again without, until --approve
// makes it the baseline; the next run finds no change. The component
// identity (the memory card's serial) is read once a day: the record's
// reading is moved a day back before the run that is to see its change.
TEST_F(StationWatchEndToEndTest, AChangeIsHeldUntilApproved) {
  struct Case {
    const char* label;
    std::string station;  // the simulator restarted with this
    std::string summary;  // the station's summary then
    std::string channels;
    Lines items;  // the changes reported
    int events;   // the new diagnostic entries the run that finds them counts
    FieldChanges fields;  // the fields once approved
    std::string newest;   // the newest diagnostic entry seen
    Lines held;           // the record's held lines
  };
  const std::string since = "since=YYYY-MM-DDThh:mm:ssZ";
  const Case cases[] = {
      {"the program checksum",
       "program=0002:F476",
       kSummary,
       kChannels,
       {"program checksum 0002F475 -> 0002F476"},
       0,
       {{"program-checksum", "0002F476"}},
       kDefaultNewest,
       {"held program-checksum " + since + " value=0002F476"}},
      {"the firmware",
       "firmware=V3.2.7",
       kFirmwareSummary,
       kChannels,
       {"firmware V3.2.6 -> V3.2.7"},
       0,
       {{"firmware", "V3.2.7"}},
       kDefaultNewest,
       {"held firmware " + since + " value=V3.2.7"}},
      {"the memory card's serial number",
       "card=MMC 5A1B2C3D",
       kSummary,
       kChannels,
       {"memory card MMC 267FF11F -> MMC 5A1B2C3D"},
       0,
       {{"memory-card", "MMC 5A1B2C3D"}},
       kDefaultNewest,
       {"held memory-card " + since + " value=MMC 5A1B2C3D"}},
      {"a STOP by the programming device, and another entry only counted",
       "events=4302@1994/02/05-08:00:05+4304@1994/02/05-08:00:00+default",
       kSummary,
       kChannels,
       {"STOP by programming device 1994-02-05 08:00:00"},
       2,
       {},
       "4302FF0000000000000000009402050800050007",
       {"held event " + since + " 4304FF0000000000000000009402050800000007"}},
      {"the protection part refused after having been served",
       "refuse=0232+0132",
       kUnprotectedSummary,
       modeChannels(1, 3),
       {"checksum ID no longer served", "hardware checksum no longer served",
        "program checksum no longer served",
        "parameterised protection level no longer served"},
       0,
       {{"checksum-id", std::nullopt},
        {"hardware-checksum", std::nullopt},
        {"program-checksum", std::nullopt},
        {"protection-parameter", std::nullopt}},
       kDefaultNewest,
       {"held checksum-id " + since + " removed",
        "held hardware-checksum " + since + " removed",
        "held program-checksum " + since + " removed",
        "held protection-parameter " + since + " removed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dir_ / kRecord);
    fs::remove(dir_ / (std::string(kRecord) + ".log"));
    startPlc("");
    EXPECT_EQ(run(kWatch), kStarted);
    write(kRecord, backdateIdentityRead(read(kRecord), 86400));

    startPlc(c.station);
    const int count = static_cast<int>(c.items.size());
    const std::string changed = c.summary + " - changed: " + joined(c.items);
    EXPECT_EQ(run(kWatch),
              watchedStationDocument(changed, {.changes = count,
                                               .fresh = true,
                                               .stationChannels = c.channels,
                                               .events = c.events,
                                               .errors = {}}));
    // Held: reported again, without the change trigger, and no entry new.
    EXPECT_EQ(run(kWatch),
              watchedStationDocument(changed, {.changes = count,
                                               .fresh = false,
                                               .stationChannels = c.channels,
                                               .events = 0,
                                               .errors = {}}));
    EXPECT_EQ(record(), expectedRecord({}, c.newest, c.held));

    RunResult approval = launcher_.run(kApprove, dir_, kRunLimitSeconds);
    Lines approved = {"record " + launcher_.messagePath(dir_ / kRecord)};
    for (const std::string& item : c.items) {
      approved.push_back("approved: " + item);
    }
    EXPECT_EQ(approval.output, lines(approved));
    EXPECT_EQ(approval.howItEnded(), "exit status 0");
    EXPECT_EQ(record(), expectedRecord(c.fields, c.newest));

    EXPECT_EQ(run(kWatch),
              watchedStationDocument(c.summary + " - no change",
                                     {.changes = 0,
                                      .fresh = true,
                                      .stationChannels = c.channels,
                                      .events = 0,
                                      .errors = {}}));
  }
}

// check_dravik watching the station: OK as its record starts, CRITICAL
// with a line per change and per other new entry while a change is held
// (the diagnostic buffer's count in its performance data), its record in
// the --state folder approved by check_dravik --approve, OK after.
TEST_F(StationWatchEndToEndTest, ThePluginIsCriticalWhileAChangeIsHeld) {
  const TempFolder pluginFolder("dravik-station-watch-plugin-");
  const SensorLauncher plugin = launcher_.asPlugin(pluginFolder.path());
  const std::string home = launcher_.messagePath(dir_);
  auto check = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home, "--state", home});
    RunResult result = plugin.run(args, dir_, kRunLimitSeconds);
    EXPECT_FALSE(result.timedOut);
    return result;
  };
  const std::vector<std::string> watch = {"Press7.prf", "CPU,", "Watch"};
  const std::string station =
      " - Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6 RUN, key RUN-P, "
      "protection 1, ";
  const std::string data = "mode=3 protection=1;;;1;3 diagnostic_events=";
  const std::string changes =
      "program checksum 0002F475 -> 0002F476\n"
      "STOP by programming device 1994-02-05 08:00:00\n";

  startPlc("");
  RunResult result = check(watch);
  EXPECT_EQ(result.output, "DRAVIK OK" + station +
                               "change record started | changed=0;;0;0; " +
                               data + "0;;;0;\n");
  EXPECT_EQ(result.exitStatus, 0);

  startPlc(
      "program=0002:F476,"
      "events=4302@1994/02/05-08:00:05+4304@1994/02/05-08:00:00+default");
  result = check(watch);
  EXPECT_EQ(result.output,
            "DRAVIK CRITICAL" + station + "2 changed | changed=2;;0;0; " +
                data + "2;;;0;\n" + changes +
                "diagnostic event: event 16#4302 1994-02-05 08:00:05\n");
  EXPECT_EQ(result.exitStatus, 2);
  result = check(watch);
  EXPECT_EQ(result.output, "DRAVIK CRITICAL" + station +
                               "2 changed | changed=2;;0;0; " + data +
                               "0;;;0;\n" + changes);
  EXPECT_EQ(result.exitStatus, 2);

  result = check({"--approve", "Press7.prf", "CPU,"});
  EXPECT_EQ(result.output,
            "record " +
                launcher_.messagePath(dir_ / "check_Press7.prf.CPU.watch") +
                "\napproved: program checksum 0002F475 -> 0002F476\n"
                "approved: STOP by programming device 1994-02-05 08:00:00\n");
  EXPECT_EQ(result.exitStatus, 0);
  result = check(watch);
  EXPECT_EQ(result.output, "DRAVIK OK" + station +
                               "0 changed | changed=0;;0;0; " + data +
                               "0;;;0;\n");
  EXPECT_EQ(result.exitStatus, 0);
}

// The component identity (SZL-ID 0x001C) is read once a day, and never
// when the profile says "SPS-Ident..: No": the traces of two runs, through
// the diagnostic profile that names the station's, whole.
TEST_F(StationWatchEndToEndTest, TheComponentIdentityIsReadOnceADayIfAllowed) {
  const Lines connected = {
      "hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
      "hh:mm:ss VEY Params: Press7.prf CPU, Watch",
      "hh:mm:ss VEY IP=127.0.0.1,SPS=S7-300",
      "hh:mm:ss SPS Starting Connection...",
      "hh:mm:ss SPS Connection-Type: OP",
      "hh:mm:ss SPS Unit Connection: OK",
      "hh:mm:ss SPS Connected: 127.0.0.1 Rack=0, Slot=2",
      "hh:mm:ss PDU Requested = 480",
      "hh:mm:ss PDU Negotiated = 480",
      "hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
      "hh:mm:ss SPS PLC clock offset: N s from this computer's local time",
  };
  const Lines parts = {
      "hh:mm:ss SPS Read SZL 0x0424 index 0x0000: OK",
      "hh:mm:ss SPS Read SZL 0x0232 index 0x0004: OK",
      "hh:mm:ss SPS Read SZL 0x0011 index 0x0000: OK",
  };
  const Lines identityRead = {"hh:mm:ss SPS Read SZL 0x001C index 0x0000: OK"};
  const Lines buffer = {"hh:mm:ss SPS Read SZL 0x01A0 index 0x000A: OK"};
  const Lines station = {
      "hh:mm:ss SPS Station: mode RUN (event 0x5144, mode ID 0x08 RUN)",
      "hh:mm:ss SPS Station: key RUN-P, startup undefined, protection 1 "
      "(switch 1, parameters 0), hardware 01107B33, program 0002F475, "
      "ken_rel 0x5656",
      "hh:mm:ss SPS Station: identification 0x0001 \"6ES7 315-2EH14-0AB0\" 4",
      "hh:mm:ss SPS Station: identification 0x0006 \"6ES7 315-2EH14-0AB0\" 4",
      "hh:mm:ss SPS Station: identification 0x0007 \"\" V3.2.6",
      "hh:mm:ss SPS Station: identification 0x0081 \"Boot Loader\" A32.9.9",
  };
  const Lines components = {
      "hh:mm:ss SPS Station: component 0x0001 \"SNAP7-SERVER\"",
      "hh:mm:ss SPS Station: component 0x0002 \"CPU 315-2 PN/DP\"",
      "hh:mm:ss SPS Station: component 0x0003 \"\"",
      "hh:mm:ss SPS Station: component 0x0004 \"Original Siemens Equipment\"",
      "hh:mm:ss SPS Station: component 0x0005 \"S C-C2UR28922012\"",
      "hh:mm:ss SPS Station: component 0x0007 \"CPU 315-2 PN/DP\"",
      "hh:mm:ss SPS Station: component 0x0008 \"MMC 267FF11F\"",
      "hh:mm:ss SPS Station: component 0x0009 \"\"",
      "hh:mm:ss SPS Station: component 0x000A \"\"",
      "hh:mm:ss SPS Station: component 0x000B \"\"",
  };
  const Lines entries = {
      "hh:mm:ss SPS Station: diagnostic buffer, 4 entries, the newest first",
      "hh:mm:ss SPS Station: diagnostic entry 1: event 16#4302 1994-02-04 "
      "23:52:16 (4302FF68C7000000081477149402042352163886)",
      "hh:mm:ss SPS Station: diagnostic entry 2: event 16#1381 1994-02-04 "
      "23:52:16 (1381FE64C7724304081477149402042352163876)",
      "hh:mm:ss SPS Station: diagnostic entry 3: event 16#4301 1994-02-04 "
      "23:52:16 (4301FF46C7724304081477149402042352162966)",
      "hh:mm:ss SPS Station: diagnostic entry 4: STOP by programming device "
      "1994-02-04 23:52:13 "
      "(4304FF8400000000000000009402042352139016)",
  };
  const Lines started = {"hh:mm:ss VEY Record started: Profiler.Prf.CPU.watch",
                         "hh:mm:ss SPS Ending Connection..."};
  const Lines unchanged = {
      "hh:mm:ss VEY Record unchanged: Profiler.Prf.CPU.watch",
      "hh:mm:ss SPS Ending Connection..."};
  const Lines notAllowed = {
      "hh:mm:ss VEY Component identity not read: SPS-Ident..: No"};
  const Lines notDue = {
      "hh:mm:ss VEY Component identity not due: last read "
      "YYYY-MM-DDThh:mm:ssZ"};
  struct Case {
    const char* label;
    std::string profileLine;
    Lines first;
    Lines second;
  };
  const Case cases[] = {
      {"allowed", "",
       concat({connected, parts, identityRead, buffer, station, components,
               entries, started}),
       concat({connected, notDue, parts, buffer, station, entries, unchanged})},
      {"not allowed", "SPS-Ident..: No\r\n",
       concat(
           {connected, notAllowed, parts, buffer, station, entries, started}),
       concat({connected, notAllowed, parts, buffer, station, entries,
               unchanged})},
  };
  const std::vector<std::string> watch = {"Profiler.Prf", "CPU,", "Watch"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(dir_ / "Profiler.Prf.CPU.watch");
    startPlc("", c.profileLine);
    run(watch);
    EXPECT_EQ(masked(read(kTraceFile)), lines(c.first));
    run(watch);
    EXPECT_EQ(masked(read(kTraceFile)), lines(c.second));
  }
}

}  // namespace
}  // namespace dravik
