// End-to-end runs of the built sensor against dravik-hostile-plc, a PLC that
// misbehaves at one step of the conversation: every run ends with status 0
// and a complete document that tells what went wrong, compared byte for
// byte, well within a ceiling that only proves the run ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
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

struct HostileCase {
  std::string name;
  std::vector<std::string> plc;  // dravik-hostile-plc's arguments
  std::string document;          // the whole expected standard output
  bool logo = false;             // connect by TSAPs instead of rack and slot
  std::string blockType = "DB";  // the run's block type, without its comma
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// A PLC that holds blocks 1, 2 and 30 of one type and none of the others,
// for a run over each of the seven types.
std::vector<HostileCase> blockTypeCases() {
  std::vector<HostileCase> cases;
  for (const std::string type : {"OB", "FB", "FC", "DB", "SFB", "SFC", "SDB"}) {
    cases.push_back({.name = "ServesTheBlocksOfType" + type,
                     .plc = {"--type", type},
                     .document = opening() + summary(type) +
                                 channel(type, 1, "101") +
                                 channel(type, 2, "102") +
                                 channel(type, 30, "130") + closing(),
                     .blockType = type});
  }
  // The list of all blocks counts none of the run's type: the run asks for
  // no numbers and reports no block.
  cases.push_back({.name = "HoldsNoBlockOfTheRunsType",
                   .plc = {"--type", "FB"},
                   .document = opening() + summary() + closing()});
  // The list of all blocks counts blocks the list of the type then refuses,
  // as a PLC refuses a type it holds none of.
  cases.push_back({.name = "ListsNoNumbersOfACountedType",
                   .plc = {"--type", "SFC", "--blocks", "", "--announce", "3"},
                   .document = failedRunDocument("List Blocks of Type",
                                                 "CPU : Item not available"),
                   .blockType = "SFC"});
  return cases;
}

std::vector<HostileCase> hostileCases() {
  const std::string threeBlocks =
      opening() + summary() + blocks(1, 2) + channel(30) + closing();
  const std::string secondBlockMismatched =
      opening() + summary() + channel(1) +
      error("Block-Info DB 2: SPS " + kBadPdu) + closing();
  // An invalid answer fails its block alone; the walk goes on.
  const std::string secondBlockInvalid =
      opening() + summary() + channel(1) +
      error("Block-Info DB 2: SPS " + kInvalidAnswer) + channel(30) + closing();
  std::vector<HostileCase> cases = {
      // A PLC that answers every request well: the baseline.
      {"AnswersLikeAPlc", {}, threeBlocks},

      // The connection phase: both attempts fail, 2000 ms apart.
      {"NeverCompletesTcp",
       {"--at", "connect", "--do", "stall"},
       failedRunDocument("Unit Connection", "TCP : Unreachable peer")},
      {"AcceptsTcpAndNeverAnswers",
       {"--at", "connect", "--do", "mute"},
       failedRunDocument("Unit Connection", kTimedOut)},
      {"ClosesOnTheConnectionRequest",
       {"--at", "connect", "--do", "hangup"},
       failedRunDocument("Unit Connection", kReset)},
      {"RefusesTheIsoConnection",
       {"--at", "connect", "--do", "refuse"},
       failedRunDocument("Unit Connection", kBadPdu)},
      {"AnswersTheConnectionWithGarbage",
       {"--at", "connect", "--do", "garbage"},
       failedRunDocument("Unit Connection", kBadPdu)},
      {"LogoThatNeverAnswers",
       {"--at", "connect", "--do", "mute"},
       failedRunDocument("Unit Connection", kTimedOut),
       true},
      {"StopsAnsweringAtTheSetup",
       {"--at", "setup", "--do", "mute"},
       failedRunDocument("Unit Connection", kTimedOut)},
      {"RefusesTheSetup",
       {"--at", "setup", "--do", "refuse"},
       failedRunDocument("Unit Connection", "CPU : Error in PDU negotiation")},
      {"ClosesInTheMiddleOfTheSetupAnswer",
       {"--at", "setup", "--do", "half"},
       failedRunDocument("Unit Connection", kReset)},
      {"TruncatesTheSetupAnswer",
       {"--at", "setup", "--do", "truncate"},
       failedRunDocument("Unit Connection", kTimedOut)},
      {"FloodsAtTheSetup",
       {"--at", "setup", "--do", "flood"},
       failedRunDocument("Unit Connection", kBadPdu)},
      {"SendsEndlessFragmentsAtTheSetup",
       {"--at", "setup", "--do", "fragments"},
       failedRunDocument("Unit Connection", kFragments)},

      // The clock: its failure is only traced; the block list that follows
      // on the same connection tells.
      {"StopsAnsweringAtTheClock",
       {"--at", "clock", "--do", "mute"},
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"ClosesAtTheClock",
       {"--at", "clock", "--do", "hangup"},
       failedRunDocument("List Blocks in AG", kReset)},
      {"AnswersTheClockWithGarbage",
       {"--at", "clock", "--do", "garbage"},
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"RefusesTheClock", {"--at", "clock", "--do", "refuse"}, threeBlocks},

      // The list of all blocks.
      {"StopsAnsweringAtTheBlockList",
       {"--at", "list", "--do", "mute"},
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"ClosesInTheMiddleOfTheBlockList",
       {"--at", "list", "--do", "half"},
       failedRunDocument("List Blocks in AG", kReset)},
      {"TruncatesTheBlockList",
       {"--at", "list", "--do", "truncate"},
       failedRunDocument("List Blocks in AG", kTimedOut)},
      {"RefusesTheBlockList",
       {"--at", "list", "--do", "refuse"},
       failedRunDocument("List Blocks in AG", "CPU : Item not available")},
      {"FloodsAtTheBlockList",
       {"--at", "list", "--do", "flood"},
       failedRunDocument("List Blocks in AG", kBadPdu)},
      {"CutsTheBlockListShort",
       {"--at", "list", "--do", "short"},
       failedRunDocument("List Blocks in AG", kInvalidAnswer)},
      {"EndsTheBlockListInItsParameters",
       {"--at", "list", "--do", "headless"},
       failedRunDocument("List Blocks in AG", kInvalidAnswer)},

      // The list of the blocks of the type.
      {"StopsAnsweringAtTheListOfType",
       {"--at", "list-of-type", "--do", "mute"},
       failedRunDocument("List Blocks of Type", kTimedOut)},
      {"ClosesInTheMiddleOfTheListOfType",
       {"--at", "list-of-type", "--do", "half"},
       failedRunDocument("List Blocks of Type", kReset)},
      {"AnswersTheListOfTypeWithGarbage",
       {"--at", "list-of-type", "--do", "garbage"},
       failedRunDocument("List Blocks of Type", kBadPdu)},
      {"RefusesTheListOfType",
       {"--at", "list-of-type", "--do", "refuse"},
       failedRunDocument("List Blocks of Type", "CPU : Item not available")},
      {"ListOfTypeAnnouncesMoreThanItHolds",
       {"--at", "list-of-type", "--do", "overlong", "--announce", "6"},
       failedRunDocument("List Blocks of Type", kInvalidAnswer)},
      // An empty slice that ends the list adds nothing and harms nothing.
      {"ListOfTypeEndsWithAnEmptySlice",
       {"--at", "list-of-type", "--do", "empty-last"},
       threeBlocks},
      {"ListOfTypeSlicesWithoutNumbers",
       {"--at", "list-of-type", "--do", "empty-slices"},
       failedRunDocument("List Blocks of Type", kInvalidAnswer)},
      {"EndsTheListOfTypeInItsParameters",
       {"--at", "list-of-type", "--do", "headless"},
       failedRunDocument("List Blocks of Type", kInvalidAnswer)},

      // What the lists hold.
      {"AnnouncesMoreBlocksThanItReturns", {"--announce", "10"}, threeBlocks},
      {"AnnouncesFewerBlocksThanItReturns",
       {"--announce", "2"},
       failedRunDocument("List Blocks of Type", "CLI : Partial data read")},
      {"ReturnsMoreThan8192Numbers",
       {"--blocks", "1-9000"},
       failedRunDocument("List Blocks of Type", "CLI : Partial data read")},
      {"ReturnsNumbersInAStrangeOrderAndRepeated",
       {"--blocks", "30,1,30,65535,0,2"},
       opening() + summary() + channel(30) + channel(1) + channel(30) +
           channel(65535) + channel(0) + channel(2) + closing()},

      // Block information.
      {"RefusesOneBlockInformation",
       {"--at", "info:2", "--do", "refuse"},
       opening() + summary() + channel(1) +
           error("Block-Info DB 2: SPS CPU : Item not available") +
           channel(30) + closing()},
      {"CutsOneBlockInformationShort",
       {"--at", "info:2", "--do", "short"},
       opening() + summary() + channel(1) +
           error("Block-Info DB 2: SPS " + kInvalidAnswer) + channel(30) +
           closing()},
      {"EndsOneBlockInformationInItsParameters",
       {"--at", "info:2", "--do", "headless"},
       secondBlockInvalid},
      // A whole record whose data return code is 0x00, neither success nor
      // an error: no load size is taken from it.
      {"AnswersOneBlockInformationWithoutAReturnCode",
       {"--at", "info:2", "--do", "no-return-code"},
       secondBlockInvalid},
      {"SendsNonsenseSizesAndDates",
       {"--at", "info", "--do", "nonsense", "--blocks", "1-4"},
       opening() + summary() + channel(1, "-1") + channel(2, "2147483647") +
           channel(3, "-2147483648") + channel(4, "0") + closing()},
      {"StopsAnsweringAfterFiveOf400Blocks",
       {"--blocks", "1-400", "--at", "info:6", "--do", "mute"},
       opening() + summary() + blocks(1, 5) +
           error("Block-Info DB 6: SPS " + kTimedOut) + closing()},
      {"ClosesAfterFiveOf400Blocks",
       {"--blocks", "1-400", "--at", "info:6", "--do", "hangup"},
       opening() + summary() + blocks(1, 5) +
           error("Block-Info DB 6: SPS " + kReset) + closing()},
      {"AnswersWithGarbageAfterFiveOf400Blocks",
       {"--blocks", "1-400", "--at", "info:6", "--do", "garbage"},
       opening() + summary() + blocks(1, 5) +
           error("Block-Info DB 6: SPS " + kBadPdu) + closing()},

      // Answers that do not belong to the request. Only an answer with the
      // request's PDU reference and function is taken as its answer; others
      // are skipped, and when no such answer comes the request fails in the
      // ISO layer, which ends the walk over the blocks. A stale answer
      // taken for the request's own would shift every later answer onto
      // the next request.
      {"SendsAStaleAnswerBeforeTheClock",
       {"--at", "clock", "--do", "stale"},
       threeBlocks},
      {"SendsAStaleAnswerBeforeTheBlockList",
       {"--at", "list", "--do", "stale"},
       threeBlocks},
      {"SendsAStaleAnswerBeforeTheListOfType",
       {"--at", "list-of-type", "--do", "stale"},
       threeBlocks},
      {"SendsAStaleAnswerBeforeOneBlockInformation",
       {"--at", "info:2", "--do", "stale"},
       threeBlocks},
      // The clock's failure is only traced.
      {"AnswersTheClockWithAWrongReference",
       {"--at", "clock", "--do", "wrong-reference"},
       threeBlocks},
      {"AnswersTheBlockListWithAWrongReference",
       {"--at", "list", "--do", "wrong-reference"},
       failedRunDocument("List Blocks in AG", kBadPdu)},
      {"AnswersTheListOfTypeWithAWrongReference",
       {"--at", "list-of-type", "--do", "wrong-reference"},
       failedRunDocument("List Blocks of Type", kBadPdu)},
      {"AnswersOneBlockInformationWithAWrongReference",
       {"--at", "info:2", "--do", "wrong-reference"},
       secondBlockMismatched},
      {"AnswersTheClockWithAnotherFunction",
       {"--at", "clock", "--do", "wrong-function"},
       threeBlocks},
      {"AnswersTheBlockListWithAnotherFunction",
       {"--at", "list", "--do", "wrong-function"},
       failedRunDocument("List Blocks in AG", kBadPdu)},
      {"AnswersTheListOfTypeWithAnotherFunction",
       {"--at", "list-of-type", "--do", "wrong-function"},
       failedRunDocument("List Blocks of Type", kBadPdu)},
      {"AnswersOneBlockInformationWithAnotherFunction",
       {"--at", "info:2", "--do", "wrong-function"},
       secondBlockMismatched},

      // Answers in several COTP data units, each with its own TPKT header
      // and only the last marked end of transmission: joined into one
      // answer, they serve the run as an answer in one unit does. 64 units
      // are the most Snap7 joins.
      {"SendsTheSetupAnswerInFiveDataUnits",
       {"--at", "setup", "--do", "units"},
       threeBlocks},
      {"SendsTheListOfTypeInFiveDataUnits",
       {"--at", "list-of-type", "--do", "units"},
       threeBlocks},
      {"SendsOneBlockInformationInFiveDataUnits",
       {"--at", "info:2", "--do", "units"},
       threeBlocks},
      {"SendsOneBlockInformationIn64DataUnits",
       {"--at", "info:2", "--do", "units", "--units", "64"},
       threeBlocks},
  };
  std::vector<HostileCase> types = blockTypeCases();
  cases.insert(cases.begin() + 1, types.begin(), types.end());
  return cases;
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
  auto plc = startHostilePlc(c.plc);
  write("Plc.prf", profile(plc->port(), c.logo));

  RunResult result = runProgram(kSensorProgram, {"Plc.prf", c.blockType + ","},
                                dir_.string(), kRunLimitSeconds);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  EXPECT_EQ(result.output, c.document);
  // For the reliability table; not checked.
  RecordProperty("milliseconds", static_cast<int>(result.wallMs));
  std::printf("[ hostile  ] %s ended after %.0f ms\n", c.name.c_str(),
              result.wallMs);
  // Nothing but the profile and the style file: the run wrote nothing.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostilePeerTest,
                         ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
