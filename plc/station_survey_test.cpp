// The station survey in whole runs of "PROFILE CPU," on the fakes: the CPU
// 315-2 PN/DP's answers and made ones on a scripted PLC, each part served,
// refused or answered unreadably, and the document, the trace and the PLC
// calls compared whole.
#include "plc/station_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "testing/documents.h"
#include "testing/run_rig.h"
#include "testing/station_rig.h"
#include "testing/szl_answers.h"
#include "util/lines.h"

namespace dravik {
namespace {

constexpr int kItemNotAvailable = 0x00C00000;
constexpr int kFunctionNotAvailable = 0x01400000;
constexpr int kInvalidPlcAnswer = 0x00800000;
constexpr int kTcpConnectionReset = 0x00000068;

// The station requests among the PLC calls.
Lines stationRequests(const Lines& calls) {
  Lines requests;
  for (const std::string& call : calls) {
    if (call.starts_with("Cli_ReadSZL")) requests.push_back(call);
  }
  return requests;
}

const Lines kEnded = {"Cli_Disconnect", "Cli_Destroy"};

Lines concatLines(const Lines& first, const Lines& second) {
  Lines all = first;
  all.insert(all.end(), second.begin(), second.end());
  return all;
}

std::string request(const char* idAndIndex) {
  return std::string("Cli_ReadSZL ") + idAndIndex + " 16384";
}

TEST(StationSurveyTest, TheCpu315InEachStyle) {
  struct Case {
    const char* style;
    std::string document;
  };
  const Case cases[] = {
      {"Xml\r\n", xmlOpeningLines() + xmlTextLines(kStationSummary) +
                      modeChannels(1, 3) + protectionChannels(2, 1) +
                      xmlClosingLines()},
      {"Statistic\r\n",
       lines({"# " + kStationSummary, "Message.CPU_running: CPU running (#)",
              "Statistic.CPU_running: 1", "",
              "Message.Operating_mode: Operating mode (#)",
              "Statistic.Operating_mode: 3", "",
              "Message.Key_switch: Key switch (#)", "Statistic.Key_switch: 2",
              "", "Message.Protection_level: Protection level (#)",
              "Statistic.Protection_level: 1", "", ""})},
      {"Context\r\n",
       lines({"# " + kStationSummary,
              "ConText.CPU_running 1, <CPU running (#)>",
              "ConText.Operating_mode 3, <Operating mode (#)>",
              "ConText.Key_switch 2, <Key switch (#)>",
              "ConText.Protection_level 1, <Protection level (#)>", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    StationRig rig(c.style);
    EXPECT_EQ(rig.output({"Plant.prf", "CPU,"}), c.document);
    EXPECT_EQ(rig.client.calls,
              concat({kPgConnectedCalls,
                      {request("0424 0000"), request("0232 0004"),
                       request("0011 0000")},
                      kEnded}));
  }
}

// A station run on a PLC that `setUp` changes from the CPU 315: its Xml
// document between the opening and closing lines, and its station requests.
struct StationCase {
  const char* label;
  std::function<void(StationRig&)> setUp;
  std::string document;
  Lines requests;
};

void expectStationCases(const std::vector<StationCase>& cases) {
  for (const StationCase& c : cases) {
    SCOPED_TRACE(c.label);
    StationRig rig;
    c.setUp(rig);
    EXPECT_EQ(rig.output({"Plant.prf", "CPU,"}),
              xmlOpeningLines() + c.document + xmlClosingLines());
    EXPECT_EQ(stationRequests(rig.client.calls), c.requests);
  }
}

TEST(StationSurveyTest, ThePartsEachCpuServesAndThoseItRefuses) {
  const Lines all = {request("0424 0000"), request("0232 0004"),
                     request("0011 0000")};
  const std::vector<StationCase> cases = {
      {"0x0232 refused: the same record from 0x0132",
       [](StationRig& rig) { rig.refuse(0x0232, 4); },
       xmlTextLines(kStationSummary) + modeChannels(1, 3) +
           protectionChannels(2, 1),
       {request("0424 0000"), request("0232 0004"), request("0132 0004"),
        request("0011 0000")}},
      {"no protection record at all",
       [](StationRig& rig) {
         rig.refuse(0x0232, 4);
         rig.client.script("Cli_ReadSZL", {0, 0, kFunctionNotAvailable});
       },
       xmlTextLines("(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN "
                    "(not served: protection)") +
           modeChannels(1, 3),
       {request("0424 0000"), request("0232 0004"), request("0132 0004"),
        request("0011 0000")}},
      {"the mode refused as a function not available",
       [](StationRig& rig) {
         rig.client.script("Cli_ReadSZL", {kFunctionNotAvailable});
       },
       xmlTextLines("(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, key "
                    "RUN-P, protection 1 (not served: operating mode)") +
           protectionChannels(2, 1),
       all},
      {"no identification", [](StationRig& rig) { rig.refuse(0x0011, 0); },
       xmlTextLines("(SPS) Press line 7: CPU, RUN, key RUN-P, protection 1 "
                    "(not served: identification)") +
           modeChannels(1, 3) + protectionChannels(2, 1),
       all},
      {"the PLC's text is shown with its markup escaped",
       [](StationRig& rig) {
         rig.serve(
             0x0011, 0,
             answer(
                 0x1C00, 0x0200,
                 concat({identificationRecord(0x0001, "6ES7 <A&B>", 0x0004,
                                              0x0001),
                         identificationRecord(0x0007, "", 0x5603, 0x0206)})));
       },
       xmlTextLines("(SPS) Press line 7: CPU 6ES7 \\x3CA\\x26B\\x3E V3.2.6, "
                    "RUN, key RUN-P, protection 1") +
           modeChannels(1, 3) + protectionChannels(2, 1),
       all},
      {"nothing served",
       [](StationRig& rig) { rig.client.szlAnswers.clear(); },
       xmlTextLines("(SPS) Press line 7: CPU (not served: operating mode, "
                    "protection, identification)"),
       {request("0424 0000"), request("0232 0004"), request("0132 0004"),
        request("0011 0000")}},
      {"STOP, key in STOP, protection 3",
       [](StationRig& rig) {
         rig.serve(0x0424, 0, answer(0x1400, 0x0100, modeRecord(0x5144, 0x04)));
         ProtectionWords words;
         words.keySwitch = 3;
         words.switchLevel = 3;
         words.validLevel = 3;
         rig.serve(0x0232, 4, answer(0x2800, 0x0100, protectionRecord(words)));
       },
       xmlTextLines("(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, "
                    "STOP, key STOP, protection 3") +
           modeChannels(0, 1) + protectionChannels(3, 3),
       all},
      {"an H system in redundant RUN: the master CPU's record is shown",
       [](StationRig& rig) {
         rig.serve(0x0424, 0, answer(0x1400, 0x0100, modeRecord(0x5144, 0x09)));
         ProtectionWords standby;
         standby.index = 0xF104;
         standby.keySwitch = 3;
         ProtectionWords master;
         master.index = 0xF804;
         master.keySwitch = 1;
         master.validLevel = 2;
         rig.serve(0x0232, 4,
                   answer(0x2800, 0x0200,
                          concat({protectionRecord(standby),
                                  protectionRecord(master)})));
       },
       xmlTextLines("(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, "
                    "RUN-REDUNDANT, key RUN, protection 2") +
           modeChannels(1, 6) + protectionChannels(1, 2),
       all},
  };
  expectStationCases(cases);
}

TEST(StationSurveyTest, FailuresOfAPartAndOfTheConnection) {
  const std::vector<StationCase> cases = {
      {"an answer the decoder refuses is an error; the other parts are shown",
       [](StationRig& rig) {
         rig.serve(0x0232, 4, answer(0x2800, 0x0200, protectionRecord({})));
       },
       xmlTextLines("(SPS) Press line 7: CPU 6ES7 315-2EH14-0AB0 V3.2.6, "
                    "RUN") +
           modeChannels(1, 3) +
           xmlErrorLines("Read SZL 0x0232 index 0x0004: SPS answer not "
                         "readable: answer promises 2 records of 40 bytes "
                         "but holds 40 bytes after its header"),
       {request("0424 0000"), request("0232 0004"), request("0011 0000")}},
      {"a library error that is no refusal is an error too",
       [](StationRig& rig) {
         rig.client.script("Cli_ReadSZL", {0, 0, kInvalidPlcAnswer});
       },
       xmlTextLines(kStationSummary.substr(0, kStationSummary.find(" 6ES7")) +
                    ", RUN, key RUN-P, protection 1") +
           modeChannels(1, 3) + protectionChannels(2, 1) +
           xmlErrorLines("Read SZL 0x0011 index 0x0000: SPS TEXT 8388608"),
       {request("0424 0000"), request("0232 0004"), request("0011 0000")}},
      {"a connection that fails ends the run with its error alone",
       [](StationRig& rig) {
         rig.client.script("Cli_ReadSZL", {0, kTcpConnectionReset});
       },
       xmlErrorLines("Read SZL 0x0232 index 0x0004: SPS TEXT 104"),
       {request("0424 0000"), request("0232 0004")}},
  };
  expectStationCases(cases);
}

TEST(StationSurveyTest, TheTimeLimitEndsTheSurveyWhereItRunsOut) {
  StationRig rig("Xml\r\n", kStationProfile + "SPS-MaxTime: 5\r\n");
  // The protection's request takes the rest of the time.
  rig.client.onCall = [&](const std::string& call) {
    if (call.starts_with("Cli_ReadSZL 0232")) rig.platform.monotonic += 6000;
  };
  rig.client.script("Cli_ReadSZL", {0, kInvalidPlcAnswer});
  EXPECT_EQ(rig.output({"Plant.prf", "CPU,"}),
            xmlOpeningLines() +
                xmlErrorLines("Error 1010: Time limit of 5 s reached...") +
                xmlClosingLines());
  EXPECT_EQ(stationRequests(rig.client.calls),
            Lines({request("0424 0000"), request("0232 0004")}));
}

TEST(StationSurveyTest, ALogoServesNoneAndIsNotAsked) {
  StationRig rig("Xml\r\n",
                 "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n"
                 "SPS-Slot...: 0\r\nSPS-Type...: LOGO!\r\n"
                 "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n"
                 "Description: Pump house\r\n");
  EXPECT_EQ(rig.output({"Plant.prf", "CPU,"}),
            xmlOpeningLines() +
                xmlTextLines("(SPS) Pump house: CPU (not served: operating "
                             "mode, protection, identification)") +
                xmlClosingLines());
  for (const std::string& call : rig.client.calls) {
    EXPECT_FALSE(call.starts_with("Cli_ReadSZL")) << call;
  }
}

TEST(StationSurveyTest, TheTraceNamesEachRequestAndWhatItDecodedTo) {
  StationRig rig;
  rig.refuse(0x0232, 4);
  // This computer's local time, an hour ahead of UTC, is 12 s behind the
  // PLC clock's 2024-03-05 14:07:30.
  rig.platform.utc = 1709644038;
  rig.platform.zoneOffsetSeconds = 3600;
  rig.run({"Profiler.Prf", "CPU,"});
  EXPECT_EQ(maskTimes(rig.traceFile()),
            maskTimes(lines({
                "12:34:56 VEY Dravik Ver 3.2 / 18.01.22",
                "12:34:56 VEY Params: Plant.prf CPU,",
                "12:34:56 VEY IP=127.0.0.1,SPS=S7-300",
                "12:34:56 SPS Starting Connection...",
                "12:34:56 SPS Connection-Type: PG",
                "12:34:56 SPS Unit Connection: OK",
                "12:34:56 SPS Connected: 127.0.0.1 Rack=0, Slot=2",
                "12:34:56 PDU Requested = 480",
                "12:34:56 PDU Negotiated = 240",
                "12:34:56 PDU Date/Time: 05.03.24 14:07",
                "12:34:56 SPS PLC clock offset: +12 s from this computer's "
                "local time",
                "12:34:56 SPS Read SZL 0x0424 index 0x0000: OK",
                "12:34:56 SPS Read SZL 0x0232 index 0x0004 --> SPS TEXT "
                "12582912",
                "12:34:56 SPS Read SZL 0x0132 index 0x0004: OK",
                "12:34:56 SPS Read SZL 0x0011 index 0x0000: OK",
                "12:34:56 SPS Station: mode RUN (event 0x5144, mode ID 0x08 "
                "RUN)",
                "12:34:56 SPS Station: key RUN-P, startup undefined, "
                "protection 1 (switch 1, parameters 0), hardware 01107B33, "
                "program 0002F475, ken_rel 0x5656",
                "12:34:56 SPS Station: identification 0x0001 \"6ES7 "
                "315-2EH14-0AB0\" 4",
                "12:34:56 SPS Station: identification 0x0006 \"6ES7 "
                "315-2EH14-0AB0\" 4",
                "12:34:56 SPS Station: identification 0x0007 \"\" V3.2.6",
                "12:34:56 SPS Station: identification 0x0081 \"Boot Loader\" "
                "A32.9.9",
                "12:34:56 SPS Ending Connection...",
            })));
}

TEST(StationSurveyTest, TheArgumentsBesideCpu) {
  struct Case {
    const char* label;
    Arguments arguments;
    std::string document;
  };
  const std::string good = xmlOpeningLines() + xmlTextLines(kStationSummary) +
                           modeChannels(1, 3) + protectionChannels(2, 1) +
                           xmlClosingLines();
  const Case cases[] = {
      {"a valid selection is ignored",
       {"Plant.prf", "CPU,", "Blocks=1-5"},
       good},
      {"NoChk changes nothing", {"Plant.prf", "CPU,NoChk"}, good},
      {"an invalid selection is Error 1009",
       {"Plant.prf", "CPU,", "Blocks=x"},
       earlyErrorDocument("Error 1009: Block selection invalid...")},
      {"an invalid watch argument is Error 1012",
       {"Plant.prf", "CPU,", "Watch=x"},
       earlyErrorDocument("Error 1012: Watch argument invalid...")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StationRig rig;
    EXPECT_EQ(rig.output(c.arguments), c.document);
  }
}

// ---------------------------------------------------------------------------
// The parts a survey reads when asked (StationExtras), on the survey alone:
// what it asks the PLC, what it gives back, what it traces and reports.

// The trace lines a survey of the CPU 315 writes for its extra parts.
const Lines kComponentTrace = {
    "12:34:56 SPS Station: component 0x0001 \"SNAP7-SERVER\"",
    "12:34:56 SPS Station: component 0x0002 \"CPU 315-2 PN/DP\"",
    "12:34:56 SPS Station: component 0x0003 \"\"",
    "12:34:56 SPS Station: component 0x0004 \"Original Siemens Equipment\"",
    "12:34:56 SPS Station: component 0x0005 \"S C-C2UR28922012\"",
    "12:34:56 SPS Station: component 0x0007 \"CPU 315-2 PN/DP\"",
    "12:34:56 SPS Station: component 0x0008 \"MMC 267FF11F\"",
    "12:34:56 SPS Station: component 0x0009 \"\"",
    "12:34:56 SPS Station: component 0x000A \"\"",
    "12:34:56 SPS Station: component 0x000B \"\"",
};
const Lines kDiagnosticTrace = {
    "12:34:56 SPS Station: diagnostic buffer, 10 entries, the newest first",
    "12:34:56 SPS Station: diagnostic entry 1: event 16#4302 1994-02-04 "
    "23:52:16 "
    "(4302FF68C7000000081477149402042352163886)",
    "12:34:56 SPS Station: diagnostic entry 2: event 16#1381 1994-02-04 "
    "23:52:16 "
    "(1381FE64C7724304081477149402042352163876)",
    "12:34:56 SPS Station: diagnostic entry 3: event 16#4301 1994-02-04 "
    "23:52:16 "
    "(4301FF46C7724304081477149402042352162966)",
    "12:34:56 SPS Station: diagnostic entry 4: STOP by programming device "
    "1994-02-04 23:52:13 "
    "(4304FF8400000000000000009402042352139016)",
    "12:34:56 SPS Station: diagnostic entry 5: event 16#4302 1994-02-04 "
    "23:51:21 "
    "(4302FF68C7000000081477149402042351218856)",
    "12:34:56 SPS Station: diagnostic entry 6: event 16#1381 1994-02-04 "
    "23:51:21 "
    "(1381FE64C7724304081477149402042351218846)",
    "12:34:56 SPS Station: diagnostic entry 7: event 16#4301 1994-02-04 "
    "23:51:21 "
    "(4301FF46C7724304081477149402042351217946)",
    "12:34:56 SPS Station: diagnostic entry 8: STOP by programming device "
    "1994-02-04 23:51:19 "
    "(4304FF8400000000000000009402042351194826)",
    "12:34:56 SPS Station: diagnostic entry 9: event 16#4302 1994-02-04 "
    "23:50:45 "
    "(4302FF68C7000000081477149402042350450996)",
    "12:34:56 SPS Station: diagnostic entry 10: event 16#1381 1994-02-04 "
    "23:50:45 "
    "(1381FE64C7724304081477149402042350450986)",
};

const Lines kThreeParts = {request("0424 0000"), request("0232 0004"),
                           request("0011 0000")};
const StationExtras kBoth{true, true};

// A survey's own rig: the CPU 315's answers, its extra parts served too, a
// trace started and an open Xml document on the console.
class StationExtrasTest : public ::testing::Test, protected StationRig {
 protected:
  StationExtrasTest() {
    serve(0x001C, 0, kCpu315Components);
    serve(0x01A0, 10, kCpu315DiagnosticBuffer);
    startTrace();
  }

  StationReading survey(const StationExtras& extras,
                        PlcFamily family = PlcFamily::S7) {
    return StationSurvey(requests()).read(family, extras);
  }

  // The trace's lines from the first station line on.
  Lines stationTrace() const {
    Lines all = splitLines(traceFile());
    auto first = std::find_if(all.begin(), all.end(), [](const auto& line) {
      return line.find("SPS Station:") != std::string::npos;
    });
    return Lines(first, all.end());
  }
};

TEST_F(StationExtrasTest, BothExtrasAfterTheThreePartsInTheirOrder) {
  StationReading reading = survey(kBoth);
  EXPECT_EQ(
      stationRequests(client.calls),
      Lines({request("0424 0000"), request("0232 0004"), request("0011 0000"),
             request("001C 0000"), request("01A0 000A")}));
  EXPECT_FALSE(reading.ended);
  EXPECT_TRUE(reading.notServed.empty());
  EXPECT_TRUE(reading.failures.empty());
  ASSERT_TRUE(reading.mode && reading.protection && reading.identification);
  ASSERT_TRUE(reading.components.has_value());
  ASSERT_EQ(reading.components->size(), 10u);
  EXPECT_EQ(findComponent(*reading.components, kComponentModuleName)->text,
            "CPU 315-2 PN/DP");
  ASSERT_TRUE(reading.diagnostics.has_value());
  ASSERT_EQ(reading.diagnostics->size(), 10u);
  EXPECT_EQ(diagnosticEventId(reading.diagnostics->at(3)), 0x4304);

  Lines trace = splitLines(traceFile());
  const Lines requested = {
      "12:34:56 SPS Read SZL 0x0011 index 0x0000: OK",
      "12:34:56 SPS Read SZL 0x001C index 0x0000: OK",
      "12:34:56 SPS Read SZL 0x01A0 index 0x000A: OK",
  };
  EXPECT_NE(std::search(trace.begin(), trace.end(), requested.begin(),
                        requested.end()),
            trace.end())
      << traceFile();
  // The three parts' lines as before, then the extras'.
  Lines station = stationTrace();
  ASSERT_EQ(station.size(),
            6u + kComponentTrace.size() + kDiagnosticTrace.size());
  EXPECT_EQ(Lines(station.begin() + 6, station.end()),
            concatLines(kComponentTrace, kDiagnosticTrace));
  // Nothing reaches the document.
  EXPECT_EQ(platform.console, "");
}

TEST_F(StationExtrasTest, WithoutExtrasNothingChanges) {
  StationReading reading = survey({});
  EXPECT_EQ(stationRequests(client.calls), kThreeParts);
  EXPECT_FALSE(reading.components.has_value());
  EXPECT_FALSE(reading.diagnostics.has_value());
  const std::string trace = traceFile();

  // The default argument is the same, and the same as a survey before the
  // extras: the whole-run tests above compare that trace line by line.
  StationRig other;
  other.startTrace();
  StationSurvey(other.requests()).read(PlcFamily::S7);
  EXPECT_EQ(other.client.calls, client.calls);
  EXPECT_EQ(other.traceFile(), trace);
  EXPECT_EQ(trace.find("component"), std::string::npos);
  EXPECT_EQ(trace.find("diagnostic"), std::string::npos);
}

TEST_F(StationExtrasTest, EachExtraAlone) {
  StationReading components = survey({.componentIdentity = true});
  EXPECT_EQ(stationRequests(client.calls),
            concatLines(kThreeParts, {request("001C 0000")}));
  EXPECT_TRUE(components.components.has_value());
  EXPECT_FALSE(components.diagnostics.has_value());
  const Lines station = stationTrace();
  ASSERT_GE(station.size(), kComponentTrace.size());
  EXPECT_EQ(Lines(station.end() - kComponentTrace.size(), station.end()),
            kComponentTrace);

  StationRig rig;
  rig.serve(0x01A0, 10, kCpu315DiagnosticBuffer);
  StationReading diagnostics =
      StationSurvey(rig.requests()).read(PlcFamily::S7, {.diagnostics = true});
  EXPECT_EQ(stationRequests(rig.client.calls),
            concatLines(kThreeParts, {request("01A0 000A")}));
  EXPECT_FALSE(diagnostics.components.has_value());
  ASSERT_TRUE(diagnostics.diagnostics.has_value());
  EXPECT_EQ(diagnostics.diagnostics->size(), 10u);
}

TEST_F(StationExtrasTest, AnEmptyDiagnosticBufferIsAnEmptyList) {
  serve(0x01A0, 10, kCpu315NoDiagnosticEntry);
  StationReading reading = survey(kBoth);
  ASSERT_TRUE(reading.diagnostics.has_value());
  EXPECT_TRUE(reading.diagnostics->empty());
  EXPECT_TRUE(reading.failures.empty());
  EXPECT_EQ(stationTrace().back(),
            "12:34:56 SPS Station: diagnostic buffer, 0 entries, the newest "
            "first");
}

TEST_F(StationExtrasTest, AnExtraTheCpuRefusesIsNotServed) {
  struct Case {
    const char* name;
    std::function<void(StationRig&)> setUp;
    std::vector<StationPart> notServed;
    bool components;
    bool diagnostics;
    std::string summary;
  };
  const Case cases[] = {
      {"no component identity",
       [](StationRig& rig) { rig.refuse(0x001C, 0); },
       {StationPart::ComponentIdentity},
       false,
       true,
       "CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN, key RUN-P, protection 1 "
       "(not served: component identity)"},
      {"no diagnostic buffer",
       [](StationRig& rig) {
         rig.client.script("Cli_ReadSZL", {0, 0, 0, 0, kFunctionNotAvailable});
       },
       {StationPart::Diagnostics},
       true,
       false,
       "CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN, key RUN-P, protection 1 "
       "(not served: diagnostic buffer)"},
      {"neither, nor the identification",
       [](StationRig& rig) {
         rig.refuse(0x0011, 0);
         rig.refuse(0x001C, 0);
         rig.refuse(0x01A0, 10);
       },
       {StationPart::Identification, StationPart::ComponentIdentity,
        StationPart::Diagnostics},
       false,
       false,
       "CPU, RUN, key RUN-P, protection 1 (not served: identification, "
       "component identity, diagnostic buffer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationRig rig;
    rig.serve(0x001C, 0, kCpu315Components);
    rig.serve(0x01A0, 10, kCpu315DiagnosticBuffer);
    c.setUp(rig);
    StationReading reading =
        StationSurvey(rig.requests()).read(PlcFamily::S7, kBoth);
    EXPECT_EQ(reading.notServed, c.notServed);
    EXPECT_TRUE(reading.failures.empty());
    EXPECT_FALSE(reading.ended);
    EXPECT_EQ(reading.components.has_value(), c.components);
    EXPECT_EQ(reading.diagnostics.has_value(), c.diagnostics);
    const StationStatus status = stationStatusOf(reading, "Press line 7");
    EXPECT_EQ(stationText(status, ", ") + notServedText(status), c.summary);
    EXPECT_EQ(stationRequests(rig.client.calls).size(), 5u);
  }
}

TEST_F(StationExtrasTest, AnswersNotReadableAndLibraryErrorsAreFailures) {
  struct Case {
    const char* name;
    std::function<void(StationRig&)> setUp;
    std::vector<std::string> failures;
    bool components;
    bool diagnostics;
  };
  Bytes cut = kCpu315DiagnosticBuffer;
  cut.pop_back();
  const Case cases[] = {
      {"identification records in the component identity's answer",
       [](StationRig& rig) { rig.serve(0x001C, 0, kCpu315Identification); },
       {"Read SZL 0x001C index 0x0000: SPS answer not readable: record "
        "length 28 is not the 34 bytes of a component identification "
        "record"},
       false,
       true},
      {"a component given twice",
       [](StationRig& rig) {
         rig.serve(0x001C, 0,
                   answer(0x2200, 0x0200,
                          concat({componentRecord(2, "A"),
                                  componentRecord(2, "B")})));
       },
       {"Read SZL 0x001C index 0x0000: SPS answer not readable: record 2: "
        "index 0x0002 is given twice"},
       false,
       true},
      {"a diagnostic buffer cut short",
       [&cut](StationRig& rig) { rig.serve(0x01A0, 10, cut); },
       {"Read SZL 0x01A0 index 0x000A: SPS answer not readable: answer "
        "promises 10 records of 20 bytes but holds 199 bytes after its "
        "header"},
       true,
       false},
      {"mode records in the diagnostic buffer's answer",
       [](StationRig& rig) { rig.serve(0x01A0, 10, kCpu315Components); },
       {"Read SZL 0x01A0 index 0x000A: SPS answer not readable: record "
        "length 34 is not the 20 bytes of a diagnostic entry"},
       true,
       false},
      {"a library error that is no refusal, on each",
       [](StationRig& rig) {
         rig.client.script("Cli_ReadSZL",
                           {0, 0, 0, kInvalidPlcAnswer, kInvalidPlcAnswer});
       },
       {"Read SZL 0x001C index 0x0000: SPS TEXT 8388608",
        "Read SZL 0x01A0 index 0x000A: SPS TEXT 8388608"},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationRig rig;
    rig.serve(0x001C, 0, kCpu315Components);
    rig.serve(0x01A0, 10, kCpu315DiagnosticBuffer);
    c.setUp(rig);
    rig.startTrace();
    StationReading reading =
        StationSurvey(rig.requests()).read(PlcFamily::S7, kBoth);
    EXPECT_EQ(reading.failures, c.failures);
    EXPECT_TRUE(reading.notServed.empty());
    EXPECT_FALSE(reading.ended);
    EXPECT_EQ(reading.components.has_value(), c.components);
    EXPECT_EQ(reading.diagnostics.has_value(), c.diagnostics);
    EXPECT_EQ(stationRequests(rig.client.calls).size(), 5u);
    // Each failure is traced; the survey reports none in the document: its
    // caller does, as for the three parts.
    for (const std::string& failure : c.failures) {
      EXPECT_NE(rig.traceFile().find(failure.substr(failure.find(':') + 2)),
                std::string::npos)
          << rig.traceFile();
    }
    EXPECT_EQ(rig.platform.console, "");
  }
}

TEST_F(StationExtrasTest, AConnectionThatFailsEndsTheSurveyThere) {
  struct Case {
    const char* name;
    std::initializer_list<int> codes;
    Lines requests;
    std::string error;
  };
  const Case cases[] = {
      {"at the component identity",
       {0, 0, 0, kTcpConnectionReset},
       concatLines(kThreeParts, {request("001C 0000")}),
       "Read SZL 0x001C index 0x0000: SPS TEXT 104"},
      {"at the diagnostic buffer",
       {0, 0, 0, 0, kTcpConnectionReset},
       concatLines(kThreeParts, {request("001C 0000"), request("01A0 000A")}),
       "Read SZL 0x01A0 index 0x000A: SPS TEXT 104"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationRig rig;
    rig.serve(0x001C, 0, kCpu315Components);
    rig.serve(0x01A0, 10, kCpu315DiagnosticBuffer);
    rig.client.script("Cli_ReadSZL", c.codes);
    rig.startTrace();
    StationReading reading =
        StationSurvey(rig.requests()).read(PlcFamily::S7, kBoth);
    EXPECT_TRUE(reading.ended);
    EXPECT_TRUE(reading.failures.empty());
    EXPECT_EQ(stationRequests(rig.client.calls), c.requests);
    EXPECT_EQ(rig.platform.console, xmlErrorLines(c.error));
    // What was read is not traced, as for the three parts.
    EXPECT_EQ(rig.traceFile().find("SPS Station:"), std::string::npos);
  }
}

TEST_F(StationExtrasTest, TheTimeLimitEndsTheSurveyWhereItRunsOut) {
  struct Case {
    const char* name;
    const char* slowRequest;
    int slowResult;
    Lines requests;
  };
  const Case cases[] = {
      // The component identity's request fails after the limit.
      {"during the component identity", "Cli_ReadSZL 001C", kInvalidPlcAnswer,
       concatLines(kThreeParts, {request("001C 0000")})},
      // It is answered, but the time is up before the diagnostic buffer.
      {"after the component identity", "Cli_ReadSZL 001C", 0,
       concatLines(kThreeParts, {request("001C 0000")})},
      {"during the diagnostic buffer", "Cli_ReadSZL 01A0", kInvalidPlcAnswer,
       concatLines(kThreeParts, {request("001C 0000"), request("01A0 000A")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StationRig rig;
    rig.serve(0x001C, 0, kCpu315Components);
    rig.serve(0x01A0, 10, kCpu315DiagnosticBuffer);
    rig.useDeadline(5);
    rig.client.onCall = [&](const std::string& call) {
      if (call.starts_with(c.slowRequest)) rig.platform.monotonic += 6000;
    };
    const bool diagnostics = std::string(c.slowRequest).ends_with("01A0");
    rig.client.script("Cli_ReadSZL",
                      {0, 0, 0, diagnostics ? 0 : c.slowResult, c.slowResult});
    StationReading reading =
        StationSurvey(rig.requests()).read(PlcFamily::S7, kBoth);
    EXPECT_TRUE(reading.ended);
    EXPECT_TRUE(reading.failures.empty());
    EXPECT_EQ(stationRequests(rig.client.calls), c.requests);
    EXPECT_EQ(rig.platform.console,
              xmlErrorLines("Error 1010: Time limit of 5 s reached..."));
  }
}

TEST_F(StationExtrasTest, ALogoIsAskedNothingAndServesNoneOfThem) {
  StationReading reading = survey(kBoth, PlcFamily::Logo);
  EXPECT_TRUE(stationRequests(client.calls).empty());
  EXPECT_EQ(reading.notServed,
            (std::vector<StationPart>{
                StationPart::Mode, StationPart::Protection,
                StationPart::Identification, StationPart::ComponentIdentity,
                StationPart::Diagnostics}));
  EXPECT_FALSE(reading.components.has_value());
  EXPECT_FALSE(reading.diagnostics.has_value());

  // Without extras, the three parts as before.
  StationRig rig;
  EXPECT_EQ(
      StationSurvey(rig.requests()).read(PlcFamily::Logo).notServed,
      (std::vector<StationPart>{StationPart::Mode, StationPart::Protection,
                                StationPart::Identification}));
}

TEST(StationPartTest, Names) {
  EXPECT_EQ(stationPartName(StationPart::Mode), "operating mode");
  EXPECT_EQ(stationPartName(StationPart::Protection), "protection");
  EXPECT_EQ(stationPartName(StationPart::Identification), "identification");
  EXPECT_EQ(stationPartName(StationPart::ComponentIdentity),
            "component identity");
  EXPECT_EQ(stationPartName(StationPart::Diagnostics), "diagnostic buffer");
}

}  // namespace
}  // namespace dravik
