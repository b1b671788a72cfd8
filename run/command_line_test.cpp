// The command line: joining the arguments and the fields cut from the joined
// text.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_platform.h"
#include "plc/fake_plc_client.h"
#include "run/sensor_run.h"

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
  // The run's fields after reading `arguments` and, when `cut`, cutting the
  // fields as the run does before opening the document.
  SensorRun& read(const Arguments& arguments, bool cut) {
    run = std::make_unique<SensorRun>(platform, client);
    readCommandLine(*run, arguments);
    if (cut) cutFields(*run);
    return *run;
  }

  FakePlatform platform;
  FakePlcClient client;
  std::unique_ptr<SensorRun> run;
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
  int blockTypeIndex;
};

TEST_F(CommandLineTest, CutsTheFieldsFromTheJoinedText) {
  const CutCase cases[] = {
      {{"Press7.prf", "DB,"}, "DB, ", "DB,", "DB", 3},
      {{"Press7.prf", "DB,NoChk"}, "DB,NoChk ", "DB,NoChk", "DB", 3},
      {{"Press7.prf", "DB,", "#5"}, "DB, #5 ", "DB,", "DB", 3},
      // No comma: no block type.
      {{"Press7.prf", "DB"}, "DB ", "DB", "", 0},
      // A later comma: the block type runs up to it, blanks included.
      {{"Press7.prf", "DB x,y"}, "DB x,y ", "DB", "DB x", 0},
      {{"Press7.prf", "DB", "x,y"}, "DB x,y ", "DB", "DB x", 0},
      // A blank in the profile's name separates fields like any other.
      {{"My Press.prf", "DB,"},
       "Press.prf DB, ",
       "Press.prf",
       "Press.prf DB",
       0},
      {{"Press7.prf"}, "", "", "", 0},
      {{}, "", "", "", 0},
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
    const SensorRun& cut = read(c.arguments, true);
    EXPECT_EQ(cut.rest, c.rest) << shown(c.arguments);
    EXPECT_EQ(cut.secondField, c.secondField) << shown(c.arguments);
    EXPECT_EQ(cut.blockType, c.blockType) << shown(c.arguments);
    EXPECT_EQ(cut.blockTypeIndex, c.blockTypeIndex) << shown(c.arguments);
  }
}

TEST_F(CommandLineTest, ParameterTextKeepsTheAppendedBlankAfterCutting) {
  EXPECT_EQ(read({"Press7.prf", "DB,"}, true).parameterText, "Press7.prf DB, ");
  EXPECT_EQ(read({}, true).parameterText, " ");
}

TEST_F(CommandLineTest, RestIsAtMost99Characters) {
  std::string longField(120, 'x');
  const SensorRun& cut = read({"Press7.prf", longField + ","}, true);
  EXPECT_EQ(cut.rest, std::string(99, 'x'));
  EXPECT_EQ(cut.secondField, std::string(99, 'x'));
  EXPECT_EQ(cut.blockType, "");

  // 97 characters, the comma and the blank fill the 99; "z" is cut off.
  std::string fitting(97, 'y');
  const SensorRun& full = read({"P", fitting + ",", "z"}, true);
  EXPECT_EQ(full.rest, fitting + ", ");
  EXPECT_EQ(full.secondField, fitting + ",");
  EXPECT_EQ(full.blockType, fitting);
}

TEST_F(CommandLineTest, BlockTypeIndexFromTheStartOfTheRest) {
  const std::pair<std::string, int> cases[] = {
      {"OB,", 0},  {"FB,", 1},  {"FC,", 2},  {"DB,", 3},
      {"SFB,", 4}, {"SFC,", 5}, {"SDB,", 6}, {"SDB,NoChk", 6},
      {"FC,7", 2}, {"db,", 0},  {"DB", 0},   {"DBX,", 0},
      {"SF,", 0},  {"SDB", 0},  {"XDB,", 0}, {",", 0},
  };
  for (const auto& [second, index] : cases) {
    EXPECT_EQ(read({"Press7.prf", second}, true).blockTypeIndex, index)
        << second;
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
    const SensorRun& flags = read(c.arguments, false);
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

}  // namespace
}  // namespace dravik
