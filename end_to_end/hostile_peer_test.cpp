// End-to-end runs of the built sensor against dravik-hostile-plc, a PLC that
// misbehaves at one step of the conversation: every run ends with status 0
// and a complete document that tells what went wrong, compared byte for
// byte, well within a ceiling that only proves the run ends. The cases and
// the PLC's arguments are those of end_to_end/hostile_cases.txt; the
// document each must end with is here, under the case's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/hostile_cases.h"
#include "testing/programs.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

// A peer that stops answering costs the connection phase (two attempts of
// at most 750 ms to connect and 3 s for each of the ISO and the S7 set-up
// answers, and the 2000 ms wait between them) plus one receive timeout of
// 3 s for each of the clock, the two lists and the first failed block
// request: 27.5 s at most. The runs' ceiling, kRunLimitSeconds, is generous
// on top of that.
static_assert(kRunLimitSeconds > 28);

// Pieces of the Xml document of a run over the blocks of `type`, data
// blocks where no type is named.
std::string opening() { return lines({"", "<Prtg>"}); }
std::string summary(const std::string& type = "DB") {
  return lines({"", "<Text>(SPS) Hostile PLC: List Sizes Blocks for " + type +
                        ",</Text>"});
}
std::string channel(const std::string& type, int number,
                    const std::string& value) {
  return xmlChannelLines({type + std::to_string(number) + ":", value});
}
std::string channel(int number, const std::string& value) {
  return channel("DB", number, value);
}
// The hostile PLC's load size of a well-answered block.
std::string channel(int number) {
  return channel(number, std::to_string(100 + number));
}
std::string error(const std::string& text) {
  return lines({"<Error>1</Error>", "<Text>" + text + "</Text>", ""});
}
std::string closing() { return lines({"", "</Prtg>", ""}); }

std::string blocks(int first, int last) {
  std::string out;
  for (int number = first; number <= last; ++number) out += channel(number);
  return out;
}

const std::string kTimedOut =
    "ISO : An error occurred during recv TCP : Connection timed out";
const std::string kReset =
    "ISO : An error occurred during recv TCP : Connection reset by peer";
const std::string kBadPdu = "ISO : Bad PDU format";
const std::string kFragments = "ISO : Too many packets without EoT flag";
const std::string kInvalidAnswer = "CLI : invalid CPU answer";

// A listed case and the document the sensor must print in it.
struct HostileCase {
  ListedHostileCase listed;
  bool expected = false;  // the test has a document for it
  std::string document;   // the whole expected standard output
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.listed.name; }

// The whole standard output of the run in each case, by the case's name.
std::map<std::string, std::string> expectedDocuments() {
  const std::string threeBlocks =
      opening() + summary() + blocks(1, 2) + channel(30) + closing();
  const std::string secondBlockMismatched =
      opening() + summary() + channel(1) +
      error("Block-Info DB 2: SPS " + kBadPdu) + closing();
  // An invalid answer fails its block alone; the walk goes on.
  const std::string secondBlockInvalid =
      opening() + summary() + channel(1) +
      error("Block-Info DB 2: SPS " + kInvalidAnswer) + channel(30) + closing();
  std::map<std::string, std::string> documents = {
      // A PLC that answers every request well: the baseline.
      {"AnswersLikeAPlc", threeBlocks},

      // The connection phase: both attempts fail, 2000 ms apart.
      {"NeverCompletesTcp",
       failedRunDocument("Unit Connection", "TCP : Unreachable peer")},
      {"AcceptsTcpAndNeverAnswers",
       failedRunDocument("Unit Connection", kTimedOut)},
      {"ClosesOnTheConnectionRequest",
       failedRunDocument("Unit Connection", kReset)},
      {"RefusesTheIsoConnection",
       failedRunDocument("Unit Connection", kBadPdu)},
      {"AnswersTheConnectionWithGarbage",
       failedRunDocument("Unit Connection", kBadPdu)},
      {"LogoThatNeverAnswers", failedRunDocument("Unit Connection", kTimedOut)},
      {"StopsAnsweringAtTheSetup",
       failedRunDocument("Unit Connection", kTimedOut)},
      {"RefusesTheSetup",
       failedRunDocument("Unit Connection", "CPU : Error in PDU negotiation")},
      {"ClosesInTheMiddleOfTheSetupAnswer",
       failedRunDocument("Unit Connection", kReset)},
      {"TruncatesTheSetupAnswer",
       failedRunDocument("Unit Connection", kTimedOut)},
      {"FloodsAtTheSetup", failedRunDocument("Unit Connection", kBadPdu)},
      {"SendsEndlessFragmentsAtTheSetup",
       failedRunDocument("Unit Connection", kFragments)},

      // The clock: its failure is only traced; the block list that follows
      // on the same connection tells.
      {"StopsAnsweringAtTheClock",
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"ClosesAtTheClock", failedRunDocument("List Blocks in AG", kReset)},
      {"AnswersTheClockWithGarbage",
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"RefusesTheClock", threeBlocks},

      // The list of all blocks.
      {"StopsAnsweringAtTheBlockList",
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"ClosesInTheMiddleOfTheBlockList",
       failedRunDocument("List Blocks in AG", kReset)},
      {"TruncatesTheBlockList",
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"RefusesTheBlockList",
       failedRunDocument("List Blocks in AG", "CPU : Item not available")},
      {"FloodsAtTheBlockList", failedRunDocument("List Blocks in AG", kBadPdu)},
      {"CutsTheBlockListShort",
       failedRunDocument("List Blocks in AG", kInvalidAnswer)},
      {"EndsTheBlockListInItsParameters",
       failedRunDocument("List Blocks in AG", kInvalidAnswer)},

      // The list of the blocks of the type.
      {"StopsAnsweringAtTheListOfType",
       failedRunDocument("List Blocks of Type", kTimedOut)},
      {"ClosesInTheMiddleOfTheListOfType",
       failedRunDocument("List Blocks of Type", kReset)},
      {"AnswersTheListOfTypeWithGarbage",
       failedRunDocument("List Blocks of Type", kBadPdu)},
      {"RefusesTheListOfType",
       failedRunDocument("List Blocks of Type", "CPU : Item not available")},
      {"RefusesTheListOfTypeAsNotAvailable",
       failedRunDocument("List Blocks of Type",
                         "CPU : Function not available")},
      {"RefusesTheListOfTypeUnderProtection",
       failedRunDocument(
           "List Blocks of Type",
           "CPU : Function not authorized for current protection level")},
      {"RefusesTheListOfTypeWithAnUnknownError",
       failedRunDocument("List Blocks of Type",
                         "CLI : function refused by CPU (Unknown error)")},
      {"ListOfTypeAnnouncesMoreThanItHolds",
       failedRunDocument("List Blocks of Type", kInvalidAnswer)},
      // An empty slice that ends the list adds nothing and harms nothing.
      {"ListOfTypeEndsWithAnEmptySlice", threeBlocks},
      {"ListOfTypeSlicesWithoutNumbers",
       failedRunDocument("List Blocks of Type", kInvalidAnswer)},
      {"EndsTheListOfTypeInItsParameters",
       failedRunDocument("List Blocks of Type", kInvalidAnswer)},

      // What the lists hold.
      {"AnnouncesMoreBlocksThanItReturns", threeBlocks},
      {"AnnouncesFewerBlocksThanItReturns",
       failedRunDocument("List Blocks of Type", "CLI : Partial data read")},
      {"ReturnsMoreThan8192Numbers",
       failedRunDocument("List Blocks of Type", "CLI : Partial data read")},
      {"ReturnsNumbersInAStrangeOrderAndRepeated",
       opening() + summary() + channel(30) + channel(1) + channel(30) +
           channel(65535) + channel(0) + channel(2) + closing()},

      // Block information.
      {"RefusesOneBlockInformation",
       opening() + summary() + channel(1) +
           error("Block-Info DB 2: SPS CPU : Item not available") +
           channel(30) + closing()},
      {"CutsOneBlockInformationShort",
       opening() + summary() + channel(1) +
           error("Block-Info DB 2: SPS " + kInvalidAnswer) + channel(30) +
           closing()},
      {"EndsOneBlockInformationInItsParameters", secondBlockInvalid},
      // A whole record whose data return code is 0x00, neither success nor
      // an error: no load size is taken from it.
      {"AnswersOneBlockInformationWithoutAReturnCode", secondBlockInvalid},
      {"SendsNonsenseSizesAndDates",
       opening() + summary() + channel(1, "-1") + channel(2, "2147483647") +
           channel(3, "-2147483648") + channel(4, "0") + closing()},
      {"StopsAnsweringAfterFiveOf400Blocks",
       opening() + summary() + blocks(1, 5) +
           error("Block-Info DB 6: SPS " + kTimedOut) + closing()},
      {"ClosesAfterFiveOf400Blocks",
       opening() + summary() + blocks(1, 5) +
           error("Block-Info DB 6: SPS " + kReset) + closing()},
      {"AnswersWithGarbageAfterFiveOf400Blocks",
       opening() + summary() + blocks(1, 5) +
           error("Block-Info DB 6: SPS " + kBadPdu) + closing()},

      // Answers that do not belong to the request. Only an answer with the
      // request's PDU reference and function is taken as its answer; others
      // are skipped, and when no such answer comes the request fails in the
      // ISO layer, which ends the walk over the blocks. A stale answer
      // taken for the request's own would shift every later answer onto
      // the next request.
      {"SendsAStaleAnswerBeforeTheClock", threeBlocks},
      {"SendsAStaleAnswerBeforeTheBlockList", threeBlocks},
      {"SendsAStaleAnswerBeforeTheListOfType", threeBlocks},
      {"SendsAStaleAnswerBeforeOneBlockInformation", threeBlocks},
      // The clock's failure is only traced.
      {"AnswersTheClockWithAWrongReference", threeBlocks},
      {"AnswersTheBlockListWithAWrongReference",
       failedRunDocument("List Blocks in AG", kBadPdu)},
      {"AnswersTheListOfTypeWithAWrongReference",
       failedRunDocument("List Blocks of Type", kBadPdu)},
      {"AnswersOneBlockInformationWithAWrongReference", secondBlockMismatched},
      {"AnswersTheClockWithAnotherFunction", threeBlocks},
      {"AnswersTheBlockListWithAnotherFunction",
       failedRunDocument("List Blocks in AG", kBadPdu)},
      {"AnswersTheListOfTypeWithAnotherFunction",
       failedRunDocument("List Blocks of Type", kBadPdu)},
      {"AnswersOneBlockInformationWithAnotherFunction", secondBlockMismatched},

      // Answers in several COTP data units, each with its own TPKT header
      // and only the last marked end of transmission: joined into one
      // answer, they serve the run as an answer in one unit does. 64 units
      // are the most Snap7 joins.
      {"SendsTheSetupAnswerInFiveDataUnits", threeBlocks},
      {"SendsTheListOfTypeInFiveDataUnits", threeBlocks},
      {"SendsOneBlockInformationInFiveDataUnits", threeBlocks},
      {"SendsOneBlockInformationIn64DataUnits", threeBlocks},
  };
  // A PLC that holds blocks 1, 2 and 30 of one type and none of the others,
  // for a run over each of the seven types.
  for (const std::string type : {"OB", "FB", "FC", "DB", "SFB", "SFC", "SDB"}) {
    documents["ServesTheBlocksOfType" + type] =
        opening() + summary(type) + channel(type, 1, "101") +
        channel(type, 2, "102") + channel(type, 30, "130") + closing();
  }
  // The list of all blocks counts none of the run's type: the run asks for
  // no numbers and reports no block.
  documents["HoldsNoBlockOfTheRunsType"] = opening() + summary() + closing();
  // The list of all blocks counts blocks the list of the type then refuses,
  // as a PLC refuses a type it holds none of.
  documents["ListsNoNumbersOfACountedType"] =
      failedRunDocument("List Blocks of Type", "CPU : Item not available");
  return documents;
}

// The listed cases, each with its expected document where the test has one.
// None when the list cannot be read: HostileCaseListTest tells why.
std::vector<HostileCase> hostileCases() {
  std::vector<ListedHostileCase> listed;
  try {
    listed = readHostileCases();
  } catch (const std::runtime_error&) {
    return {};
  }
  const std::map<std::string, std::string> documents = expectedDocuments();
  std::vector<HostileCase> cases;
  for (ListedHostileCase& c : listed) {
    auto document = documents.find(c.name);
    bool expected = document != documents.end();
    cases.push_back(
        {std::move(c), expected, expected ? document->second : std::string()});
  }
  return cases;
}

TEST(HostileCaseListTest, ListsEveryCaseThatHasADocument) {
  std::vector<ListedHostileCase> listed;
  ASSERT_NO_THROW(listed = readHostileCases()) << kHostileCasesFile;
  std::set<std::string> names;
  for (const ListedHostileCase& c : listed) names.insert(c.name);
  for (const auto& [name, document] : expectedDocuments()) {
    EXPECT_TRUE(names.contains(name))
        << name << " has a document but is not in " << kHostileCasesFile;
  }
}

TEST(HostileCaseListTest, RefusesLinesItCannotRead) {
  const std::vector<std::string> bad = {
      "Name rack",                     // no type
      "Name bus DB",                   // no such route
      "Name rack XB",                  // no such type
      "name rack DB",                  // not from a capital
      "Na-me rack DB",                 // not letters and digits
      "Twice rack DB\nTwice logo DB",  // listed twice
  };
  for (const std::string& text : bad) {
    EXPECT_THROW(parseHostileCases(text), std::runtime_error) << text;
  }
}

TEST(HostileCaseListTest, ReadsNamesRoutesTypesAndArguments) {
  std::vector<ListedHostileCase> cases = parseHostileCases(
      "# a comment\n"
      "\n"
      "Plain rack DB\n"
      "  Logo   logo SFC --at connect --do mute  \n"
      "Empty rack FB --blocks '' --announce 3\n");
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases[0].name, "Plain");
  EXPECT_FALSE(cases[0].logo);
  EXPECT_EQ(cases[0].blockType, "DB");
  EXPECT_EQ(cases[0].plc, std::vector<std::string>{});
  EXPECT_EQ(cases[1].name, "Logo");
  EXPECT_TRUE(cases[1].logo);
  EXPECT_EQ(cases[1].blockType, "SFC");
  EXPECT_EQ(cases[1].plc,
            (std::vector<std::string>{"--at", "connect", "--do", "mute"}));
  EXPECT_EQ(cases[2].plc,
            (std::vector<std::string>{"--blocks", "", "--announce", "3"}));
}

class HostilePeerTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override { write("Dravik.Style", "Xml\r\n"); }

  void write(const std::string& name, const std::string& contents) {
    spill(dir_ / name, contents);
  }

  std::string profile(int port, bool logo) {
    std::string route = logo ? "SPS-Type...: LOGO!\r\n"
                               "SPS-Local..: 01.00\r\n"
                               "SPS-Remote.: 02.00\r\n"
                             : "SPS-Type...: S7 - 300\r\n";
    return "IP-Addr....: 127.0.0.1\r\n"
           "SPS-Rack...: 0\r\n"
           "SPS-Slot...: 2\r\n" +
           route + "SPS-Port...: " + std::to_string(port) +
           "\r\n"
           "Description: Hostile PLC\r\n";
  }

  const TempFolder folder_{"dravik-hostile-"};
  const fs::path& dir_ = folder_.path();
};

TEST_P(HostilePeerTest, EndsWithACompleteDocument) {
  const HostileCase& c = GetParam();
  ASSERT_TRUE(c.expected) << "no expected document for " << c.listed.name;
  auto plc = startHostilePlc(c.listed.plc);
  write("Plc.prf", profile(plc->port(), c.listed.logo));

  RunResult result =
      runProgram(kSensorProgram, {"Plc.prf", c.listed.blockType + ","},
                 dir_.string(), kRunLimitSeconds);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  EXPECT_EQ(result.output, c.document);
  // For the reliability table; not checked.
  RecordProperty("milliseconds", static_cast<int>(result.wallMs));
  std::printf("[ hostile  ] %s ended after %.0f ms\n", c.listed.name.c_str(),
              result.wallMs);
  // Nothing but the profile and the style file: the run wrote nothing.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePeerTest,
                         ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) {
                           return info.param.listed.name;
                         });

}  // namespace
}  // namespace dravik
