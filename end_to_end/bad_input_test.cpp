// Bad input, end to end: the built sensor with odd command lines, profiles,
// style files and trace places in its installation directory, run as root
// and as an unprivileged user. Every run ends with status 0 and exactly the
// document (or the one line) its case calls for. The root file has cases of
// its own (root_file_test.cpp), and so has a standard output that is closed
// or broken (standard_output_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/programs.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kSetpriv[] = "/usr/bin/setpriv";

const std::string kInvalid =
    earlyErrorDocument("Error 1007: Profile Parameters invalid...");
const std::string kTraceFailed = lines({"* Trace-File failed..."});

// The document of a run over the simulator's data block 1 (load size 192).
std::string surveyed(const std::string& summary) {
  return goodRunDocument("(SPS) " + summary, {{"DB1:", "192"}});
}

// A good profile; "{port}" is replaced by the simulator's port.
std::string profile(const std::string& extra = "") {
  return "IP-Addr....: 127.0.0.1\r\n"
         "SPS-Rack...: 0\r\n"
         "SPS-Slot...: 2\r\n"
         "SPS-Type...: S7 - 300\r\n"
         "SPS-Port...: {port}\r\n"
         "Description: Bad input\r\n" +
         extra;
}

// `text` with the line of `key` replaced by `key` + `value`.
std::string withLine(std::string text, const std::string& key,
                     const std::string& value) {
  size_t at = text.find(key);
  size_t end = text.find("\r\n", at);
  return text.replace(at, end - at, key + value);
}

const std::string kMiB = mebibyte();

// Puts `entry` in place in `dir`, "{port}" in its contents replaced by
// `port`.
void createIn(const fs::path& dir, Entry entry, const std::string& port) {
  if (entry.contents) {
    entry.contents = replaceAll(*entry.contents, "{port}", port);
  }
  create(dir / entry.name, entry);
}

// The command line, the profile, the style file and the trace, in an
// installation directory that is the working directory.
struct BadInputCase {
  std::string name = {};
  std::vector<std::string> args = {};
  // Beside "Dravik.Style" holding "Xml", unless an entry replaces it.
  std::vector<Entry> entries = {};
  // "{dir}" stands for the installation directory.
  std::string expected = {};
  bool needsPlc = false;  // "{port}" in the entries: the simulator's port
  bool asNobody = false;  // run as the unprivileged user "nobody"
  // "Profiler.Trc" exists after the run (made by the case or the run).
  bool traceFileAfter = false;
};

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::vector<BadInputCase> badInputCases() {
  const std::string plc = "Plc.prf";
  const std::string longName(100000, 'p');
  const std::string summary = "Bad input: List Sizes Blocks for DB,";
  const std::string oddName = "\x01\x7f\xff.prf";
  const std::string description99(99, 'd');
  return {
      // The command line.
      {.name = "NoArguments", .expected = missingProfileDocument("{dir}/")},
      {.name = "EmptyFirstArgument",
       .args = {"", plc, "", "DB,"},
       .expected = missingProfileDocument("{dir}/")},
      {.name = "BlanksOnly",
       .args = {"   ", " "},
       .expected = missingProfileDocument("{dir}/   ")},
      {.name = "SixArgumentsTheSixthUnread",
       .args = {plc, "DB,", "a", "b", "c", "Profiler.Prf"},
       .entries = {{plc, profile()}},
       .expected = surveyed(summary),
       .needsPlc = true},
      {.name = "OddBytesInAMissingProfileName",
       .args = {oddName, "DB,"},
       .expected = missingProfileDocument("{dir}/" + oddName)},
      {.name = "OddBytesInTheArguments",
       .args = {"Pl\xe4tze.prf", "D\tB,"},
       .entries = {{"Pl\xe4tze.prf", profile()}},
       .expected =
           failedRunDocument("List Blocks of Type", "CLI : Invalid block size"),
       .needsPlc = true},
      {.name = "VeryLongFirstArgument",
       .args = {longName, "DB,"},
       .expected = missingProfileDocument("{dir}/" + longName)},
      // Alone, the usage and the version; with more, the monitor's
      // arguments.
      {.name = "HelpAlone", .args = {"--help"}, .expected = sensorUsage()},
      {.name = "ShortHelpAlone", .args = {"-h"}, .expected = sensorUsage()},
      {.name = "VersionAlone",
       .args = {"--version"},
       .expected = lines({"dravik 3.2"})},
      {.name = "ShortVersionAlone",
       .args = {"-V"},
       .expected = lines({"dravik 3.2"})},
      {.name = "HelpAndMore",
       .args = {"--help", "DB,"},
       .expected = missingProfileDocument("{dir}/--help")},
      {.name = "WatchArgumentInvalid",
       .args = {plc, "DB,", "Watch=x"},
       .entries = {{plc, profile()}},
       .expected = earlyErrorDocument("Error 1012: Watch argument invalid...")},
      {.name = "TwoWatchArgumentsInStatistic",
       .args = {plc, "DB,", "watch", "Watch=5"},
       .entries = {{"Dravik.Style", "Statistic\r\n"}, {plc, profile()}},
       .expected = lines({"Error 1012: Watch argument invalid..."})},
      {.name = "VeryLongSecondArgument",
       .args = {plc, "DB," + std::string(100000, 'x')},
       .entries = {{plc, profile()}},
       .expected = surveyed(summary + std::string(96, 'x')),
       .needsPlc = true},

      // The profile.
      {.name = "EmptyProfile",
       .args = {plc, "DB,"},
       .entries = {{plc, ""}},
       .expected = kInvalid},
      {.name = "BinaryProfile",
       .args = {plc, "DB,"},
       .entries = {{plc, binaryBytes()}},
       .expected = kInvalid},
      {.name = "NulBytesInTheKeys",
       .args = {plc, "DB,"},
       .entries = {{plc, replaceAll(profile(), ".", "\0"s)}},
       .expected = kInvalid},
      // Snap7 takes the address as a C string: it ends at the NUL.
      {.name = "NulByteInTheAddress",
       .args = {plc, "DB,"},
       .entries = {{plc,
                    withLine(profile(), "IP-Addr....: ", "127.0.0.1\0junk"s)}},
       .expected = surveyed(summary),
       .needsPlc = true},
      {.name = "NulByteInTheDescription",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "Description: ", "Bad\0input"s)}},
       .expected = surveyed("Bad\0input: List Sizes Blocks for DB,"s),
       .needsPlc = true},
      {.name = "CarriageReturnsWithoutLineFeeds",
       .args = {plc, "DB,"},
       .entries = {{plc, replaceAll(profile(), "\r\n", "\r")}},
       .expected = kInvalid},
      {.name = "LinesOfOneMebibyte",
       .args = {plc, "DB,"},
       .entries = {{plc, kMiB + "\r\n" + profile("Description: " + kMiB)}},
       .expected =
           surveyed(std::string(99, 'x') + ": List Sizes Blocks for DB,"),
       .needsPlc = true},
      {.name = "ValueOf99Characters",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "Description: ", description99)}},
       .expected = surveyed(description99 + ": List Sizes Blocks for DB,"),
       .needsPlc = true},
      {.name = "ValueOf100Characters",
       .args = {plc, "DB,"},
       .entries = {{plc,
                    withLine(profile(), "Description: ", description99 + "!")}},
       .expected = surveyed(description99 + ": List Sizes Blocks for DB,"),
       .needsPlc = true},
      {.name = "AddressOf99Characters",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "IP-Addr....: ",
                                  "127.0.0.1" + std::string(90, ' '))}},
       .expected = kInvalid},
      {.name = "HexadecimalRack",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "SPS-Rack...: ", "0x1")}},
       .expected = kInvalid},
      {.name = "SlotWithATrailingBlank",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "SPS-Slot...: ", "2 ")}},
       .expected = kInvalid},
      {.name = "PortWithALetter",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "SPS-Port...: ", "10a2")}},
       .expected = kInvalid},
      {.name = "PortZero",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "SPS-Port...: ", "0")}},
       .expected = kInvalid},
      {.name = "PortAbove65535",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "SPS-Port...: ", "65536")}},
       .expected = kInvalid},
      {.name = "RackBeyond32Bits",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(),
                                  "SPS-Rack...: ", "99999999999999999999")}},
       .expected = kInvalid},
      // A remote TSAP has room for racks 0 to 7 and slots 0 to 31 only.
      {.name = "LargestRackAndSmallestSlot",
       .args = {plc, "DB,"},
       .entries = {{plc,
                    withLine(withLine(profile(), "SPS-Rack...: ", "2147483647"),
                             "SPS-Slot...: ", "-2147483648")}},
       .expected = kInvalid},
      {.name = "RackThatWouldChangeTheConnectionType",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(profile(), "SPS-Rack...: ", "8")}},
       .expected = kInvalid},
      {.name = "LargestRackAndSlotOfATsap",
       .args = {plc, "DB,"},
       .entries = {{plc, withLine(withLine(profile(), "SPS-Rack...: ", "7"),
                                  "SPS-Slot...: ", "31")}},
       .expected = surveyed(summary),
       .needsPlc = true},
      {.name = "ProfileIsAFolder",
       .args = {plc, "DB,"},
       .entries = {{plc, std::nullopt, 0755}},
       .expected = missingProfileDocument("{dir}/" + plc)},
      {.name = "ProfileUnreadable",
       .args = {plc, "DB,"},
       .entries = {{plc, profile(), 0}},
       .expected = missingProfileDocument("{dir}/" + plc),
       .asNobody = true},

      // The style file: anything but the three names is Xml.
      {.name = "EmptyStyleFile",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", ""}},
       .expected = missingProfileDocument("{dir}/Missing.prf")},
      {.name = "BinaryStyleFile",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", binaryBytes()}},
       .expected = missingProfileDocument("{dir}/Missing.prf")},
      // Trimming takes the NUL for a blank.
      {.name = "StyleNameAndANulByte",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", "Context\0\r\n"s}},
       .expected = lines({"Error 1006: Profile {dir}/Missing.prf missing..."})},
      {.name = "StyleNamesWithoutLineFeeds",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", "Statistic\rContext\r"}},
       .expected = missingProfileDocument("{dir}/Missing.prf")},
      {.name = "StyleLineOfOneMebibyte",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", "Context" + kMiB}},
       .expected = missingProfileDocument("{dir}/Missing.prf")},

      // The trace file.
      {.name = "TraceFileIsAFolder",
       .args = {"Profiler.Prf", "DB,"},
       .entries = {{"Profiler.Prf", profile()},
                   {kTraceFile, std::nullopt, 0755}},
       .expected = kTraceFailed,
       .traceFileAfter = true},
      {.name = "InstallationNotWritable",
       .args = {"Profiler.Prf", "DB,"},
       .entries = {{"Profiler.Prf", profile()}},
       .expected = kTraceFailed,
       .asNobody = true},
  };
}

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {
 protected:
  // The unprivileged user may enter it.
  const TempFolder folder_{"dravik-bad-", 0755};
  const fs::path& dir_ = folder_.path();
};

TEST_P(BadInputTest, EndsWithItsDocument) {
  const BadInputCase& c = GetParam();
  if (c.asNobody && !fs::exists(kSetpriv)) GTEST_SKIP() << "no setpriv";
  std::unique_ptr<ToolProcess> plc;
  std::string port = std::to_string(freeLoopbackPort());
  if (c.needsPlc) {
    plc = startPlcSim({"--db", "1:100"});
    port = std::to_string(plc->port());
  }
  createIn(dir_, {"Dravik.Style", "Xml\r\n"}, port);
  for (const Entry& entry : c.entries) createIn(dir_, entry, port);

  std::string binary = kSensorProgram;
  std::vector<std::string> args = c.args;
  if (c.asNobody) {
    args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup",
                               "--clear-groups", "--", binary});
    binary = kSetpriv;
  }
  RunResult result = runProgram(binary, args, dir_.string(), kRunLimitSeconds);
  // For the reliability table; not checked.
  std::printf("[ bad input ] %s ended after %.0f ms\n", c.name.c_str(),
              result.wallMs);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  EXPECT_EQ(result.output, replaceAll(c.expected, "{dir}", dir_.string()));
  EXPECT_EQ(fs::exists(dir_ / kTraceFile), c.traceFileAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest,
                         ::testing::ValuesIn(badInputCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravik
