// The command line: joining the arguments and the fields cut from the joined
// text.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravik {
namespace {

using Arguments = std::vector<std::string>;

// Arguments as a readable list for failure messages.
std::string shown(const Arguments& arguments) {
  std::string text = "{";
  for (const std::string& argument : arguments) {
    text += "\"" + argument + "\" ";
  }
  return text + "}";
}

class CommandLineTest : public ::testing::Test {
 protected:
  // The request read from `arguments`; every field is read at once, so
  // `cut` no longer changes anything.
  CommandLine read(const Arguments& arguments, bool /*cut*/) {
    return readCommandLine(arguments);
  }
};

struct JoinCase {
  Arguments arguments;
  std::string parameterText;
};

TEST_F(CommandLineTest, JoinsArgumentsOneToFive) {
  const JoinCase cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"Press7.prf", "DB,"}, "Press7.prf DB,"},
      {{"Press7.prf", "DB,NoChk"}, "Press7.prf DB,NoChk"},
      // An argument of blanks only adds nothing.
      {{"   ", "DB,"}, "DB,"},
      {{"a", "   ", "c"}, "a c"},
      {{"a", "b", "  "}, "a b"},
      // Empty positions are skipped.
      {{"a", "", "c"}, "a c"},
      {{"", "", "", "", "e"}, "e"},
      // Only the first five count.
      {{"a", "b", "c", "d", "e", "f"}, "a b c d e"},
      {{"a", "b", "c", "d", "", "f"}, "a b c d"},
      {{"", "", "", "", "", "Profiler.Prf"}, ""},
      // A blank inside an argument stays.
      {{"My Press.prf", "DB,"}, "My Press.prf DB,"},
      // The first argument's leading and every argument's trailing blanks
      // and control characters go; a later argument's leading blanks stay.
      {{" \tPress7.prf \t", "  DB, \r\n"}, "Press7.prf   DB,"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(joinArguments(c.arguments), c.parameterText)
        << shown(c.arguments);
    EXPECT_EQ(read(c.arguments, false).parameterText, c.parameterText)
        << shown(c.arguments);
  }
}

TEST_F(CommandLineTest, FirstArgumentIsKeptExactlyAsPassed) {
  EXPECT_EQ(read({}, false).firstArgument, "");
  EXPECT_EQ(read({" My Press.prf ", "DB,"}, false).firstArgument,
            " My Press.prf ");
  EXPECT_EQ(read({"", "DB,"}, false).firstArgument, "");
}

struct CutCase {
  Arguments arguments;
  std::string rest;
  std::string secondField;
  std::string blockType;
  int blockTypeRow;  // -1: the text names no block type
};

TEST_F(CommandLineTest, CutsTheFieldsFromTheJoinedText) {
  const CutCase cases[] = {
      {{"Press7.prf", "DB,"}, "DB, ", "DB,", "DB", 3},
      {{"Press7.prf", "DB,NoChk"}, "DB,NoChk ", "DB,NoChk", "DB", 3},
      {{"Press7.prf", "DB,", "#5"}, "DB, #5 ", "DB,", "DB", 3},
      // No comma: no block type.
      {{"Press7.prf", "DB"}, "DB ", "DB", "", -1},
      // A later comma: the block type runs up to it, blanks included.
      {{"Press7.prf", "DB x,y"}, "DB x,y ", "DB", "DB x", -1},
      {{"Press7.prf", "DB", "x,y"}, "DB x,y ", "DB", "DB x", -1},
      // A blank in the profile's name separates fields like any other.
      {{"My Press.prf", "DB,"},
       "Press.prf DB, ",
       "Press.prf",
       "Press.prf DB",
       -1},
      {{"Press7.prf"}, "", "", "", -1},
      {{}, "", "", "", -1},
      // A block selection is text like any other here.
      {{"Press7.prf", "DB,", "Blocks=1-49"},
       "DB, Blocks=1-49 ",
       "DB,",
       "DB",
       3},
      {{"Press7.prf", "DB,NoChk", " Blocks=50-99,200 "},
       "DB,NoChk  Blocks=50-99,200 ",
       "DB,NoChk",
       "DB",
       3},
  };
  for (const CutCase& c : cases) {
    const CommandLine cut = read(c.arguments, true);
    EXPECT_EQ(cut.rest, c.rest) << shown(c.arguments);
    EXPECT_EQ(cut.secondField, c.secondField) << shown(c.arguments);
    EXPECT_EQ(cut.blockType.text, c.blockType) << shown(c.arguments);
    EXPECT_EQ(cut.blockType.row, c.blockTypeRow) << shown(c.arguments);
  }
}

TEST_F(CommandLineTest, FieldsAreCutFromTheTextWithAnAppendedBlank) {
  EXPECT_EQ(read({"Press7.prf", "DB,"}, true).cutText(), "Press7.prf DB, ");
  EXPECT_EQ(read({}, true).cutText(), " ");
  // The trace shows the joined text without it.
  EXPECT_EQ(read({"Press7.prf", "DB,"}, true).parameterText, "Press7.prf DB,");
}

TEST_F(CommandLineTest, RestIsAtMost99Characters) {
  std::string longField(120, 'x');
  const CommandLine cut = read({"Press7.prf", longField + ","}, true);
  EXPECT_EQ(cut.rest, std::string(99, 'x'));
  EXPECT_EQ(cut.secondField, std::string(99, 'x'));
  EXPECT_EQ(cut.blockType.text, "");

  // 97 characters, the comma and the blank fill the 99; "z" is cut off.
  std::string fitting(97, 'y');
  const CommandLine full = read({"P", fitting + ",", "z"}, true);
  EXPECT_EQ(full.rest, fitting + ", ");
  EXPECT_EQ(full.secondField, fitting + ",");
  EXPECT_EQ(full.blockType.text, fitting);
}

TEST_F(CommandLineTest, BlockTypeRowFromTheStartOfTheRest) {
  // -1: no row; the list is then asked for with the first row's (OB's)
  // code, and each block's information with the code 0.
  const std::pair<std::string, int> cases[] = {
      {"OB,", 0},  {"FB,", 1},  {"FC,", 2},   {"DB,", 3},
      {"SFB,", 4}, {"SFC,", 5}, {"SDB,", 6},  {"SDB,NoChk", 6},
      {"FC,7", 2}, {"db,", -1}, {"DB", -1},   {"DBX,", -1},
      {"SF,", -1}, {"SDB", -1}, {"XDB,", -1}, {",", -1},
  };
  for (const auto& [second, row] : cases) {
    SurveyedType type = read({"Press7.prf", second}, true).blockType;
    EXPECT_EQ(type.row, row) << second;
    int code = row < 0 ? 0 : kBlockTypes[static_cast<size_t>(row)].code;
    EXPECT_EQ(type.infoCode(), code) << second;
    EXPECT_EQ(type.listCode(), row < 0 ? Block_OB : code) << second;
  }
}

struct FlagCase {
  Arguments arguments;
  bool noCheck;
  bool traceRequested;
};

TEST_F(CommandLineTest, NoCheckAndTraceAreFoundAnywhereInTheJoinedText) {
  const FlagCase cases[] = {
      {{"Press7.prf", "DB,"}, false, false},
      {{"Press7.prf", "DB,NoChk"}, true, false},
      {{"Press7.prf", "DB,nochk"}, false, false},
      {{"Press7.prf", "DB,", ",NoChk"}, true, false},
      {{"Press7.prf", "DB", "NoChk"}, false, false},
      {{"Press7.prf", "DB,NoChkX"}, true, false},
      {{"Profiler.Prf", "DB,"}, false, true},
      {{"profiler.prf", "DB,"}, false, false},
      {{"PROFILER.PRF", "DB,"}, false, false},
      {{"Press7.prf", "DB,NoChk", "Profiler.Prf"}, true, true},
      {{"a", "DB,", "c", "d", "Profiler.Prf"}, false, true},
      {{"a", "DB,", "c", "d", "e", "Profiler.Prf"}, false, false},
      {{"a", "DB,", "c", "d", "e", ",NoChk"}, false, false},
      {{"My Profiler.Prf.bak", "DB,"}, false, true},
  };
  for (const FlagCase& c : cases) {
    const CommandLine flags = read(c.arguments, false);
    EXPECT_EQ(flags.noCheck, c.noCheck) << shown(c.arguments);
    EXPECT_EQ(flags.traceRequested, c.traceRequested) << shown(c.arguments);
  }
}

struct TraceTextCase {
  std::string parameterText;
  std::string profileName;
  std::string traced;
};

TEST(TraceParameterTextTest, CutsCommentsAndNamesTheDiagnosticProfile) {
  const TraceTextCase cases[] = {
      {"Press7.prf DB,", "", "Press7.prf DB,"},
      {"Press7.prf DB,", "Other.prf", "Press7.prf DB,"},
      {"", "", ""},
      // Cut at " #", then at " (".
      {"Press7.prf DB,NoChk #5", "", "Press7.prf DB,NoChk"},
      {"Press7.prf DB, (line 7)", "", "Press7.prf DB,"},
      {"Press7.prf DB, #x (y", "", "Press7.prf DB,"},
      {"Press7.prf (a #b", "", "Press7.prf"},
      {"Press7.prf DB,#5 x(y)", "", "Press7.prf DB,#5 x(y)"},
      // A text that begins with "(Par" after the cuts is emptied.
      {"(Par DB,", "", ""},
      {"(Parameter) #5", "Press7.prf", ""},
      {"(Pa DB,", "", "(Pa DB,"},
      {"(par DB,", "", "(par DB,"},
      // The diagnostic profile stands for the profile it names.
      {"Profiler.Prf DB,NoChk", "Press7.prf", "Press7.prf DB,NoChk"},
      {"Profiler.Prf DB,NoChk #5", "Press7.prf", "Press7.prf DB,NoChk"},
      {"Profiler.Prf DB,", "", " DB,"},
      {"Profiler.Prf", "Press7.prf", "Press7.prf"},
      {"Profiler.PrfX DB,", "P.prf", "P.prfX DB,"},
      {"profiler.prf DB,", "Press7.prf", "profiler.prf DB,"},
      {"Press7.prf Profiler.Prf", "X.prf", "Press7.prf Profiler.Prf"},
      // A block selection is shown as given.
      {"Profiler.Prf DB, Blocks=1-49,200", "Press7.prf",
       "Press7.prf DB, Blocks=1-49,200"},
      {"Press7.prf DB, Blocks=1-49 #5", "", "Press7.prf DB, Blocks=1-49"},
  };
  for (const TraceTextCase& c : cases) {
    EXPECT_EQ(traceParameterText(c.parameterText, c.profileName), c.traced)
        << "\"" << c.parameterText << "\" with profile name \"" << c.profileName
        << "\"";
  }
}

TEST(TraceParameterTextTest, TextAfterTheDiagnosticProfileIsAtMost99) {
  std::string after = " " + std::string(120, 'x');
  EXPECT_EQ(traceParameterText("Profiler.Prf" + after, "Press7.prf"),
            "Press7.prf" + after.substr(0, 99));
}

struct WatchCase {
  const char* label;
  Arguments arguments;
  bool valid;
  std::optional<int> minutes;  // empty: no watch
};

TEST(CommandLineWatchTest, ArgumentsThreeToFiveWatchInAnyLetterCase) {
  const WatchCase cases[] = {
      {"no arguments", {}, true, {}},
      {"no watch", {"Press7.prf", "DB,"}, true, {}},
      {"Watch", {"Press7.prf", "DB,", "Watch"}, true, 60},
      {"lower case", {"Press7.prf", "DB,", "watch"}, true, 60},
      {"upper case", {"Press7.prf", "DB,", "WATCH"}, true, 60},
      {"mixed case, trimmed", {"Press7.prf", "DB,", " wAtCh \t"}, true, 60},
      {"no minutes", {"Press7.prf", "DB,", "Watch=0"}, true, 0},
      {"a week", {"Press7.prf", "DB,", "Watch=10080"}, true, 10080},
      {"minutes, lower case", {"Press7.prf", "DB,", "watch=15"}, true, 15},
      {"leading zeros", {"Press7.prf", "DB,", "WATCH=0030"}, true, 30},
      {"argument 4", {"Press7.prf", "DB,", "Blocks=1-49", "Watch=5"}, true, 5},
      {"argument 5", {"Press7.prf", "DB,", "", "x", "Watch"}, true, 60},
      {"with NoChk and the diagnostic profile",
       {"Profiler.Prf", "DB,NoChk", "Watch"},
       true,
       60},
      // Not watch arguments: left alone, as any other argument.
      {"argument 6", {"Press7.prf", "DB,", "a", "b", "c", "Watch"}, true, {}},
      {"argument 6 malformed",
       {"Press7.prf", "DB,", "a", "b", "c", "Watch=x"},
       true,
       {}},
      {"argument 2", {"Press7.prf", "Watch"}, true, {}},
      {"inside argument 2", {"Press7.prf", "DB,Watch"}, true, {}},
      {"a longer word", {"Press7.prf", "DB,", "Watcher"}, true, {}},
      {"a sign after the word", {"Press7.prf", "DB,", "Watch!"}, true, {}},
      {"a blank before the sign", {"Press7.prf", "DB,", "Watch =5"}, true, {}},
      {"a letter before the word", {"Press7.prf", "DB,", "xWatch"}, true, {}},
      // Refused (Error 1012).
      {"no minutes after the sign", {"Press7.prf", "DB,", "Watch="}, false, {}},
      {"a letter", {"Press7.prf", "DB,", "Watch=x"}, false, {}},
      {"a minus", {"Press7.prf", "DB,", "Watch=-1"}, false, {}},
      {"a plus", {"Press7.prf", "DB,", "Watch=+5"}, false, {}},
      {"a blank", {"Press7.prf", "DB,", "Watch= 5"}, false, {}},
      {"a fraction", {"Press7.prf", "DB,", "Watch=1.5"}, false, {}},
      {"a second sign", {"Press7.prf", "DB,", "Watch=5=5"}, false, {}},
      {"beyond a week", {"Press7.prf", "DB,", "Watch=10081"}, false, {}},
      {"beyond 32 bits", {"Press7.prf", "DB,", "Watch=99999999999"}, false, {}},
      {"two watch arguments",
       {"Press7.prf", "DB,", "Watch", "Watch"},
       false,
       {}},
      {"two, in other cases and forms",
       {"Press7.prf", "DB,", "Watch", "x", "watch=5"},
       false,
       {}},
      {"the second malformed",
       {"Press7.prf", "DB,", "Watch=5", "Watch=x"},
       false,
       {}},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.label);
    const WatchReading reading = readWatch(c.arguments);
    EXPECT_EQ(reading.valid, c.valid);
    EXPECT_EQ(reading.minutes, c.minutes);
    const CommandLine request = readCommandLine(c.arguments);
    EXPECT_EQ(request.watchValid, c.valid);
    EXPECT_EQ(request.watch, c.minutes.has_value());
    EXPECT_EQ(request.watchMinutes, c.minutes.value_or(0));
  }
}

TEST(CommandLineWatchTest, MinutesArePlainDecimalUpToAWeek) {
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"0", 0},
      {"1", 1},
      {"60", 60},
      {"10080", 10080},
      {"010080", 10080},
      {"10081", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+1", std::nullopt},
      {"-0", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"\xd9\xa1", std::nullopt},
  };
  for (const auto& [text, minutes] : cases) {
    EXPECT_EQ(watchMinutesOf(text), minutes) << "\"" << text << "\"";
  }
}

using Ranges = std::vector<BlockRange>;

struct ReadingCase {
  const char* label;
  Arguments arguments;
  bool valid;
  Ranges ranges;  // empty: no selection
};

TEST(CommandLineSelectionTest, ArgumentsThreeToFiveSelect) {
  const ReadingCase cases[] = {
      {"no arguments", {}, true, {}},
      {"no selection", {"Press7.prf", "DB,"}, true, {}},
      {"no selection, NoChk and more",
       {"Press7.prf", "DB,NoChk", "#5"},
       true,
       {}},
      {"argument 3", {"Press7.prf", "DB,", "Blocks=1-49"}, true, {{1, 49}}},
      {"argument 4",
       {"Press7.prf", "DB,", "#5", "Blocks=50-99,200"},
       true,
       {{50, 99}, {200, 200}}},
      {"argument 5",
       {"Press7.prf", "DB,", "", "x", "Blocks=7"},
       true,
       {{7, 7}}},
      {"trimmed first",
       {"Press7.prf", "DB,", " \t Blocks=1-3 \r\n"},
       true,
       {{1, 3}}},
      {"with the diagnostic profile",
       {"Profiler.Prf", "DB,", "Blocks=3"},
       true,
       {{3, 3}}},
      // Comparisons are exact.
      {"lower case is no key", {"Press7.prf", "DB,", "blocks=1"}, true, {}},
      {"a blank before the sign is no key",
       {"Press7.prf", "DB,", "Blocks =1"},
       true,
       {}},
      // Only the first five arguments are read.
      {"argument 6",
       {"Press7.prf", "DB,", "a", "b", "c", "Blocks=1"},
       true,
       {}},
      {"argument 6 malformed",
       {"Press7.prf", "DB,", "a", "b", "c", "Blocks=x"},
       true,
       {}},
      // The profile's name is the profile's name.
      {"in argument 1", {"Blocks=1.prf", "DB,"}, true, {}},
      // Refused.
      {"empty list", {"Press7.prf", "DB,", "Blocks="}, false, {}},
      {"blanks only after the key",
       {"Press7.prf", "DB,", "Blocks=   "},
       false,
       {}},
      {"malformed list", {"Press7.prf", "DB,", "Blocks=1,,2"}, false, {}},
      {"blank inside", {"Press7.prf", "DB,", "Blocks=1, 2"}, false, {}},
      {"out of bounds", {"Press7.prf", "DB,", "Blocks=65536"}, false, {}},
      {"two selecting arguments",
       {"Press7.prf", "DB,", "Blocks=1", "Blocks=2"},
       false,
       {}},
      {"two selecting arguments, the second malformed",
       {"Press7.prf", "DB,", "Blocks=1", "x", "Blocks="},
       false,
       {}},
      {"in argument 2", {"Press7.prf", "Blocks=1"}, false, {}},
      {"inside argument 2", {"Press7.prf", "DB,Blocks=1"}, false, {}},
      {"inside argument 3", {"Press7.prf", "DB,", "x,Blocks=1"}, false, {}},
      {"inside argument 5 after a selection",
       {"Press7.prf", "DB,", "Blocks=1", "", "#Blocks=2"},
       false,
       {}},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.label);
    BlockSelectionReading reading = readBlockSelection(c.arguments);
    EXPECT_EQ(reading.valid, c.valid);
    if (c.ranges.empty()) {
      EXPECT_FALSE(reading.selection.has_value());
    } else {
      ASSERT_TRUE(reading.selection.has_value());
      EXPECT_EQ(reading.selection->ranges(), c.ranges);
    }
  }
}

}  // namespace
}  // namespace dravik
