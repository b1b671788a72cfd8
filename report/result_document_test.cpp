// The result document in its three styles, compared whole, byte for byte.
#include "report/result_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fake_platform.h"
#include "testing/documents.h"
#include "testing/run_rig.h"

namespace dravik {
namespace {

struct StyleCase {
  OutputStyle style;
  std::string expected;
};

class ResultDocumentTest : public ::testing::Test {
 protected:
  // What a fresh document of `style` writes for `calls`; the document is
  // kept in `last` for its run-wide facts.
  std::string write(OutputStyle style,
                    const std::function<void(ResultDocument&)>& calls) {
    platform.console.clear();
    last = makeResultDocument(style, platform);
    calls(*last);
    return platform.console;
  }

  void expectEach(const std::vector<StyleCase>& cases,
                  const std::function<void(ResultDocument&)>& calls) {
    for (const StyleCase& c : cases) {
      EXPECT_EQ(write(c.style, calls), c.expected) << styleName(c.style);
    }
  }

  FakePlatform platform;
  std::unique_ptr<ResultDocument> last;
};

TEST_F(ResultDocumentTest, SuccessfulRunInEachStyle) {
  auto calls = [](ResultDocument& document) {
    document.open();
    document.summary("  (SPS) Press line 7: List Sizes Blocks for DB,  ");
    document.channel(blockSizeChannel("DB1", "DB1:", 120));
    document.channel(blockSizeChannel("DB2", "DB2: Recipe data", 64));
    document.close();
  };
  expectEach(
      {
          {OutputStyle::Xml,
           goodRunDocument("(SPS) Press line 7: List Sizes Blocks for DB,",
                           {{"DB1:", "120"}, {"DB2: Recipe data", "64"}})},
          {OutputStyle::Statistic,
           lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
                  "Message.DB1_: DB1: (Bytes)", "Statistic.DB1_: 120", "",
                  "Message.DB2__Recipe_data: DB2: Recipe data (Bytes)",
                  "Statistic.DB2__Recipe_data: 64", "", ""})},
          {OutputStyle::Context,
           lines({"# (SPS) Press line 7: List Sizes Blocks for DB,",
                  "ConText.DB1_ 120, <DB1: (Bytes)>",
                  "ConText.DB2__Recipe_data 64, <DB2: Recipe data (Bytes)>",
                  ""})},
      },
      calls);
  EXPECT_EQ(last->channelCount(), 2);
  EXPECT_FALSE(last->errorReported());
}

TEST_F(ResultDocumentTest, EmptyUnitInEachStyle) {
  auto calls = [](ResultDocument& document) {
    document.open();
    document.channel({"DB7", "DB7:", 0, "", {}});
    document.close();
  };
  expectEach(
      {{OutputStyle::Xml,
        lines({"", "<Prtg>", "", "<Result><Channel>DB7:</Channel>",
               "<Value>0</Value></Result>", "", "</Prtg>", ""})},
       {OutputStyle::Statistic,
        lines({"Message.DB7_: DB7: (#)", "Statistic.DB7_: 0", "", ""})},
       {OutputStyle::Context, lines({"ConText.DB7_ 0, <DB7: (#)>", ""})}},
      calls);
}

TEST_F(ResultDocumentTest, NamesAndValuesAreWrittenUnchangedAndUnescaped) {
  auto calls = [](ResultDocument& document) {
    document.open();
    document.channel({"a", " a<b&c ", -5, "k\"g", {}});
  };
  expectEach(
      {{OutputStyle::Xml,
        lines({"", "<Prtg>", "", "<Result><Channel> a<b&c </Channel>",
               "<Unit>Custom</Unit>", "<CustomUnit>k\"g</CustomUnit>",
               "<Value>-5</Value></Result>"})},
       {OutputStyle::Statistic, lines({"Message._a<b&c_:  a<b&c  (k\"g)",
                                       "Statistic._a<b&c_: -5", ""})},
       {OutputStyle::Context, lines({"ConText._a<b&c_ -5, < a<b&c  (k\"g)>"})}},
      calls);
}

TEST_F(ResultDocumentTest, ReportedErrorsStayInsideTheDocument) {
  auto calls = [](ResultDocument& document) {
    document.open();
    document.summary("Blocks");
    document.channel(blockSizeChannel("DB1", "DB1:", 10));
    document.report({ConditionKind::BlockInfo,
                     "  Block-Info DB 2: SPS CPU : Item not available "});
    document.channel(blockSizeChannel("DB3", "DB3:", 30));
    document.report(
        {ConditionKind::BlockInfo, "Block-Info DB 4: SPS Library Error (-1)"});
    document.close();
  };
  expectEach(
      {{OutputStyle::Xml,
        lines({"",
               "<Prtg>",
               "",
               "<Text>Blocks</Text>",
               "",
               "<Result><Channel>DB1:</Channel>",
               "<Unit>Custom</Unit>",
               "<CustomUnit>Bytes</CustomUnit>",
               "<Value>10</Value></Result>",
               "<Error>1</Error>",
               "<Text>Block-Info DB 2: SPS CPU : Item not available</Text>",
               "",
               "",
               "<Result><Channel>DB3:</Channel>",
               "<Unit>Custom</Unit>",
               "<CustomUnit>Bytes</CustomUnit>",
               "<Value>30</Value></Result>",
               "<Error>1</Error>",
               "<Text>Block-Info DB 4: SPS Library Error (-1)</Text>",
               "",
               "",
               "</Prtg>",
               ""})},
       {OutputStyle::Statistic,
        lines({"# Blocks", "Message.DB1_: DB1: (Bytes)", "Statistic.DB1_: 10",
               "", "# Error: Block-Info DB 2: SPS CPU : Item not available",
               "Message.DB3_: DB3: (Bytes)", "Statistic.DB3_: 30", "",
               "# Error: Block-Info DB 4: SPS Library Error (-1)", ""})},
       {OutputStyle::Context,
        lines({"# Blocks", "ConText.DB1_ 10, <DB1: (Bytes)>",
               "# Error: Block-Info DB 2: SPS CPU : Item not available",
               "ConText.DB3_ 30, <DB3: (Bytes)>",
               "# Error: Block-Info DB 4: SPS Library Error (-1)", ""})}},
      calls);
  EXPECT_TRUE(last->errorReported());
  EXPECT_EQ(last->channelCount(), 2);
}

TEST_F(ResultDocumentTest, ConnectionFailureStillClosesTheDocument) {
  auto calls = [](ResultDocument& document) {
    document.open();
    document.report({ConditionKind::Connection,
                     "Unit Connection: SPS TCP : Connection refused"});
    document.close();
  };
  expectEach(
      {{OutputStyle::Xml,
        failedRunDocument("Unit Connection", "TCP : Connection refused")},
       {OutputStyle::Statistic,
        lines({"# Error: Unit Connection: SPS TCP : Connection refused", ""})},
       {OutputStyle::Context,
        lines({"# Error: Unit Connection: SPS TCP : Connection refused", ""})}},
      calls);
}

TEST_F(ResultDocumentTest, FailBeforeOpenIsADocumentOfItsOwn) {
  auto calls = [](ResultDocument& document) {
    document.fail({ConditionKind::Installation,
                   "  Error 1004: Invalid Starting-Path - "});
  };
  // Exactly six lines in Xml, trimmed; the line styles keep the blanks.
  expectEach({{OutputStyle::Xml,
               lines({"<Prtg>", "", "<Error>1</Error>",
                      "<Text>Error 1004: Invalid Starting-Path -</Text>", "",
                      "</Prtg>"})},
              {OutputStyle::Statistic,
               lines({"  Error 1004: Invalid Starting-Path - "})},
              {OutputStyle::Context,
               lines({"  Error 1004: Invalid Starting-Path - "})}},
             calls);
  EXPECT_EQ(last->channelCount(), 0);
}

TEST_F(ResultDocumentTest, FailAfterConnectEndsWithoutATrailingEmptyLine) {
  auto calls = [](ResultDocument& document) {
    document.open();
    document.fail(
        {ConditionKind::Clock, " Error 1008: SPS Date/Time failed... "});
  };
  expectEach({{OutputStyle::Xml,
               lines({"", "<Prtg>", "<Error>1</Error>",
                      "<Text>Error 1008: SPS Date/Time failed...</Text>", "",
                      "</Prtg>"})},
              {OutputStyle::Statistic,
               lines({"# Error: Error 1008: SPS Date/Time failed..."})},
              {OutputStyle::Context,
               lines({"# Error: Error 1008: SPS Date/Time failed..."})}},
             calls);
  EXPECT_TRUE(last->errorReported());
}

TEST_F(ResultDocumentTest, StatisticShowsOnlyTheFirstTenChannels) {
  std::string expected;
  for (int i = 1; i <= 10; ++i) {
    std::string n = std::to_string(i);
    expected += lines({"Message.DB" + n + "_: DB" + n + ": (Bytes)",
                       "Statistic.DB" + n + "_: " + n + "00", ""});
  }
  expected += lines({""});
  std::string written =
      write(OutputStyle::Statistic, [](ResultDocument& document) {
        document.open();
        for (int i = 1; i <= 11; ++i) {
          std::string n = std::to_string(i);
          document.channel(blockSizeChannel("DB" + n, "DB" + n + ":", i * 100));
        }
        document.close();
      });
  EXPECT_EQ(written, expected);
  EXPECT_EQ(last->channelCount(), 11);
}

TEST_F(ResultDocumentTest, XmlAndContextHaveNoChannelLimit) {
  for (OutputStyle style : {OutputStyle::Xml, OutputStyle::Context}) {
    std::string written = write(style, [](ResultDocument& document) {
      document.open();
      for (int i = 1; i <= 12; ++i)
        document.channel({"DB12", "DB12:", 1, "", {}});
    });
    std::string perChannel =
        style == OutputStyle::Xml
            ? lines({"", "<Result><Channel>DB12:</Channel>",
                     "<Value>1</Value></Result>"})
            : lines({"ConText.DB12_ 1, <DB12: (#)>"});
    std::string expected =
        style == OutputStyle::Xml ? lines({"", "<Prtg>"}) : std::string();
    for (int i = 1; i <= 12; ++i) expected += perChannel;
    EXPECT_EQ(written, expected) << styleName(style);
    EXPECT_EQ(last->channelCount(), 12) << styleName(style);
  }
}

TEST_F(ResultDocumentTest, OpenAndCloseAlone) {
  expectEach({{OutputStyle::Xml, lines({"", "<Prtg>", "", "</Prtg>", ""})},
              {OutputStyle::Statistic, lines({""})},
              {OutputStyle::Context, lines({""})}},
             [](ResultDocument& document) {
               document.open();
               document.close();
             });
}

TEST_F(ResultDocumentTest, AlertsFollowTheValueInXmlAndNothingElseShowsThem) {
  Channel lookup{"mode", "Operating mode", 8, "", {}};
  lookup.alerts.valueLookup = "dravik.mode";
  Channel minimum{"running", "CPU running", 0, "", {}};
  minimum.alerts.limitMinError = 1;
  minimum.alerts.limitErrorMsg = "CPU not in RUN";
  auto calls = [&](ResultDocument& document) {
    document.open();
    document.changes(changedBlocksChannel(0), {});
    document.changes(changedBlocksChannel(2), {"DB1 added", "DB2 removed"});
    document.channel(lookup);
    document.channel(minimum);
    document.close();
  };
  expectEach({{OutputStyle::Xml,
               lines({"",
                      "<Prtg>",
                      "",
                      "<Result><Channel>Changed blocks</Channel>",
                      "<Unit>Custom</Unit>",
                      "<CustomUnit>Blocks</CustomUnit>",
                      "<Value>0</Value>",
                      "<LimitMode>1</LimitMode>",
                      "<LimitMaxError>0</LimitMaxError>",
                      "<LimitErrorMsg>Program changed</LimitErrorMsg>",
                      "</Result>",
                      "",
                      "<Result><Channel>Changed blocks</Channel>",
                      "<Unit>Custom</Unit>",
                      "<CustomUnit>Blocks</CustomUnit>",
                      "<Value>2</Value>",
                      "<LimitMode>1</LimitMode>",
                      "<LimitMaxError>0</LimitMaxError>",
                      "<LimitErrorMsg>Program changed</LimitErrorMsg>",
                      "<NotifyChanged></NotifyChanged>",
                      "</Result>",
                      "",
                      "<Result><Channel>Operating mode</Channel>",
                      "<Value>8</Value>",
                      "<ValueLookup>dravik.mode</ValueLookup>",
                      "</Result>",
                      "",
                      "<Result><Channel>CPU running</Channel>",
                      "<Value>0</Value>",
                      "<LimitMode>1</LimitMode>",
                      "<LimitMinError>1</LimitMinError>",
                      "<LimitErrorMsg>CPU not in RUN</LimitErrorMsg>",
                      "</Result>",
                      "",
                      "</Prtg>",
                      ""})},
              {OutputStyle::Statistic,
               lines({"Message.Changed_blocks: Changed blocks (Blocks)",
                      "Statistic.Changed_blocks: 0", "",
                      "Message.Changed_blocks: Changed blocks (Blocks)",
                      "Statistic.Changed_blocks: 2", "",
                      "Message.Operating_mode: Operating mode (#)",
                      "Statistic.Operating_mode: 8", "",
                      "Message.CPU_running: CPU running (#)",
                      "Statistic.CPU_running: 0", "", ""})},
              {OutputStyle::Context,
               lines({"ConText.Changed_blocks 0, <Changed blocks (Blocks)>",
                      "ConText.Changed_blocks 2, <Changed blocks (Blocks)>",
                      "ConText.Operating_mode 8, <Operating mode (#)>",
                      "ConText.CPU_running 0, <CPU running (#)>", ""})}},
             calls);
  EXPECT_EQ(last->channelCount(), 4);
}

// Under the watch the station's document leads with its changes and ends
// with the diagnostic buffer's count; a buffer not read has no channel.
TEST_F(ResultDocumentTest, TheWatchedStationLeadsWithItsChanges) {
  StationStatus status;
  status.description = "Press";
  status.mode = StationMode{.code = 3, .text = "RUN", .running = true};
  StationChanges changes;
  changes.summary = "(SPS) Press: CPU, RUN - changed: firmware V1 -> V2";
  changes.channel = stationChangesChannel(1);
  changes.items = {"firmware V1 -> V2"};
  changes.newEvents = 2;
  const auto calls = [&](ResultDocument& document) {
    document.open();
    document.watchedStation(status, changes);
    document.close();
  };
  expectEach({{OutputStyle::Xml,
               lines({"",
                      "<Prtg>",
                      "",
                      "<Text>(SPS) Press: CPU, RUN - changed: firmware V1 -> "
                      "V2</Text>",
                      "",
                      "<Result><Channel>Station changes</Channel>",
                      "<Unit>Custom</Unit>",
                      "<CustomUnit>Changes</CustomUnit>",
                      "<Value>1</Value>",
                      "<LimitMode>1</LimitMode>",
                      "<LimitMaxError>0</LimitMaxError>",
                      "<LimitErrorMsg>Station changed</LimitErrorMsg>",
                      "<NotifyChanged></NotifyChanged>",
                      "</Result>",
                      "",
                      "<Result><Channel>CPU running</Channel>",
                      "<Value>1</Value>",
                      "<LimitMode>1</LimitMode>",
                      "<LimitMinError>1</LimitMinError>",
                      "<LimitErrorMsg>CPU not in RUN</LimitErrorMsg>",
                      "</Result>",
                      "",
                      "<Result><Channel>Operating mode</Channel>",
                      "<Value>3</Value>",
                      "<ValueLookup>dravik.operatingmode</ValueLookup>",
                      "</Result>",
                      "",
                      "<Result><Channel>Diagnostic events</Channel>",
                      "<Unit>Custom</Unit>",
                      "<CustomUnit>Events</CustomUnit>",
                      "<Value>2</Value></Result>",
                      "",
                      "</Prtg>",
                      ""})},
              {OutputStyle::Context,
               lines({"# (SPS) Press: CPU, RUN - changed: firmware V1 -> V2",
                      "ConText.Station_changes 1, <Station changes (Changes)>",
                      "ConText.CPU_running 1, <CPU running (#)>",
                      "ConText.Operating_mode 3, <Operating mode (#)>",
                      "ConText.Diagnostic_events 2, <Diagnostic events "
                      "(Events)>",
                      ""})}},
             calls);
  EXPECT_EQ(last->channelCount(), 4);
  changes.newEvents.reset();
  write(OutputStyle::Statistic, calls);
  EXPECT_EQ(last->channelCount(), 3);
}

TEST_F(ResultDocumentTest, WarningsAndNoticesAreNoErrorsOfTheConsoleStyles) {
  for (Severity severity : {Severity::Warning, Severity::Notice}) {
    expectEach({{OutputStyle::Xml, lines({"", "<Prtg>", "", "</Prtg>", ""})},
                {OutputStyle::Statistic, lines({""})},
                {OutputStyle::Context, lines({""})}},
               [&](ResultDocument& document) {
                 document.open();
                 document.report(
                     {ConditionKind::Record, "record unreadable", severity});
                 document.close();
               });
    EXPECT_FALSE(last->errorReported());
  }
}

// The detail is the plugin's: a console document shows the text alone,
// reported or failed.
TEST_F(ResultDocumentTest, TheConsoleStylesLeaveTheDetailOut) {
  Condition reported(ConditionKind::Record,
                     "Error 1011: Change record not written...");
  reported.detail = "/inst/Press7.prf.DB.watch: Permission denied (13)";
  Condition failed(ConditionKind::Usage,
                   "Error 1012: Watch argument invalid...");
  failed.detail = "argument \"Watch=x\"";
  expectEach(
      {{OutputStyle::Xml,
        lines({"", "<Prtg>", "<Error>1</Error>",
               "<Text>Error 1011: Change record not written...</Text>", "", "",
               "</Prtg>", ""})},
       {OutputStyle::Statistic,
        lines({"# Error: Error 1011: Change record not written...", ""})},
       {OutputStyle::Context,
        lines({"# Error: Error 1011: Change record not written...", ""})}},
      [&](ResultDocument& document) {
        document.open();
        document.report(reported);
        document.close();
      });
  expectEach({{OutputStyle::Xml,
               lines({"<Prtg>", "", "<Error>1</Error>",
                      "<Text>Error 1012: Watch argument invalid...</Text>", "",
                      "</Prtg>"})},
              {OutputStyle::Statistic,
               lines({"Error 1012: Watch argument invalid..."})},
              {OutputStyle::Context,
               lines({"Error 1012: Watch argument invalid..."})}},
             [&](ResultDocument& document) { document.fail(failed); });
}

TEST_F(ResultDocumentTest, ATraceFileThatCannotBeCreatedIsOneLineAndAWait) {
  for (OutputStyle style :
       {OutputStyle::Xml, OutputStyle::Statistic, OutputStyle::Context}) {
    platform.events.clear();
    EXPECT_EQ(write(style,
                    [](ResultDocument& document) {
                      document.traceFileFailed("/opt/plc/Profiler.Trc");
                    }),
              lines({"* Trace-File failed..."}))
        << styleName(style);
    EXPECT_EQ(platform.events, Lines{"sleep 1000"}) << styleName(style);
    EXPECT_TRUE(last->ended());
  }
}

// A call out of order is the caller's fault: it writes nothing (and stops
// a debug build).
TEST_F(ResultDocumentTest, CallsOutOfOrderWriteNothing) {
  const Condition error(ConditionKind::Connection, "Unit Connection: x");
  const Channel size = blockSizeChannel("DB1", "DB1:", 1);
  struct OrderCase {
    const char* label;
    std::function<void(ResultDocument&)> before;
    std::function<void(ResultDocument&)> outOfOrder;
  } cases[] = {
      {"a channel before open", [](ResultDocument&) {},
       [&](ResultDocument& d) { d.channel(size); }},
      {"a summary before open", [](ResultDocument&) {},
       [](ResultDocument& d) { d.summary("x"); }},
      {"an error before open", [](ResultDocument&) {},
       [&](ResultDocument& d) { d.report(error); }},
      {"close before open", [](ResultDocument&) {},
       [](ResultDocument& d) { d.close(); }},
      {"open twice", [](ResultDocument& d) { d.open(); },
       [](ResultDocument& d) { d.open(); }},
      {"the trace file once open", [](ResultDocument& d) { d.open(); },
       [](ResultDocument& d) { d.traceFileFailed("/x"); }},
      {"close after a failure",
       [&](ResultDocument& d) {
         d.open();
         d.fail(error);
       },
       [](ResultDocument& d) { d.close(); }},
      {"a channel after close",
       [](ResultDocument& d) {
         d.open();
         d.close();
       },
       [&](ResultDocument& d) { d.channel(size); }},
      {"a failure after close",
       [](ResultDocument& d) {
         d.open();
         d.close();
       },
       [&](ResultDocument& d) { d.fail(error); }},
      {"open after a failure before it",
       [&](ResultDocument& d) { d.fail(error); },
       [](ResultDocument& d) { d.open(); }},
  };
  for (const OrderCase& c : cases) {
    for (OutputStyle style :
         {OutputStyle::Xml, OutputStyle::Statistic, OutputStyle::Context}) {
      SCOPED_TRACE(std::string(c.label) + " " + styleName(style));
      write(style, c.before);
#ifdef NDEBUG
      const std::string before = platform.console;
      const int channels = last->channelCount();
      c.outOfOrder(*last);
      EXPECT_EQ(platform.console, before);
      EXPECT_EQ(last->channelCount(), channels);
#else
      EXPECT_DEATH(c.outOfOrder(*last), "out of order");
#endif
    }
  }
}

TEST(ChannelKeyTest, EachOfTheNineCharactersBecomesAnUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"DB12: Pump (main)", "DB12__Pump__main_"},
      {" /\\[]*():", "_________"},
      {"::", "__"},
      {"DB1:", "DB1_"},
      {"SFB5: Drive [A/B]*", "SFB5__Drive__A_B__"},
      {"a.b-c#d<e>&f\"g'h{i}", "a.b-c#d<e>&f\"g'h{i}"},
      {"\tx\x7F", "\tx\x7F"},
      {"", ""},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(channelKey(name), key) << name;
  }
}

}  // namespace
}  // namespace dravik
