// Bad input, end to end: the built sensor with odd command lines, profiles,
// style files, root files and trace places, run as root and as an
// unprivileged user, and with standard output closed or broken. Every run
// ends with status 0 and exactly the document (or the one line) its case
// calls for.
#include <gtest/gtest.h>
#include <unistd.h>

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

// A generous ceiling that only proves a run ends.
constexpr int kRunLimitSeconds = 60;

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kUnshare[] = "/usr/bin/unshare";

const std::string kInvalid =
    earlyErrorDocument("Error 1007: Profile Parameters invalid...");
const std::string kTraceFailed = lines({"* Trace-File failed..."});

// The document of a run over the simulator's data block 1 (load size 192).
std::string surveyed(const std::string& summary) {
  return lines({"", "<Prtg>", "", "<Text>(SPS) " + summary + "</Text>", "",
                "<Result><Channel>DB1:</Channel>", "<Unit>Custom</Unit>",
                "<CustomUnit>Bytes</CustomUnit>", "<Value>192</Value></Result>",
                "", "</Prtg>", ""});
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

// ---------------------------------------------------------------------------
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
       .expected = lines(
           {"", "<Prtg>", "<Error>1</Error>",
            "<Text>List Blocks of Type: SPS CLI : Invalid block size</Text>",
            "", "", "</Prtg>", ""}),
       .needsPlc = true},
      {.name = "VeryLongFirstArgument",
       .args = {longName, "DB,"},
       .expected = missingProfileDocument("{dir}/" + longName)},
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
      // The simulator takes any TSAP.
      {.name = "LargestRackAndSmallestSlot",
       .args = {plc, "DB,"},
       .entries = {{plc,
                    withLine(withLine(profile(), "SPS-Rack...: ", "2147483647"),
                             "SPS-Slot...: ", "-2147483648")}},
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

// ---------------------------------------------------------------------------
// The root file "C:\\Prtg_Path.Txt", which a POSIX build reads as
// "/Prtg_Path.Txt". The tests never touch the real one: the sensor runs in a
// private mount namespace whose "/" is an overlay of the real one, with the
// case's root file in place (run_with_root_file.sh), and every file the run
// writes lands in the overlay, where it is listed afterwards.

struct RootCase {
  std::string name;
  // The root file; nothing for none. "{win}" in its contents stands for the
  // installation below the test's folder as a Windows path ("C:\...").
  std::optional<Entry> root;
  // Entries of the working directory, which is no installation.
  std::vector<Entry> working;
  std::string expected;  // "{dir}" stands for the test's folder
  bool asNobody = false;
};

void PrintTo(const RootCase& c, std::ostream* out) { *out << c.name; }

const std::string kError1002 =
    earlyErrorDocument("Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
const std::string kError1003 =
    earlyErrorDocument("Error 1003: Invalid Path within Prtg_Path.Txt found");
const std::string kError1004 =
    earlyErrorDocument("Error 1004: Invalid Starting-Path -");

std::vector<RootCase> rootCases() {
  auto root = [](const std::string& contents, mode_t mode = 0644) {
    return Entry{"Prtg_Path.Txt", contents, mode};
  };
  return {
      {"NoRootFile", std::nullopt, {}, kError1002},
      {"RootFileIsAFolder",
       Entry{"Prtg_Path.Txt", std::nullopt, 0755},
       {},
       kError1002},
      {"EmptyRootFile", root(""), {}, kError1003},
      {"BinaryRootFileWithoutAColon",
       root(replaceAll(binaryBytes(), ":", "")),
       {},
       kError1003},
      {"UnreadableRootFile", root("{win}\\\r\n", 0), {}, kError1003, true},
      {"NulByteInTheRoot", root("C:\\\0{win}\\\r\n"s), {}, kError1004},
      {"RootLinesWithoutLineFeeds",
       root("D:\\Tools\\\r{win}\\\r"),
       {},
       kError1004},
      {"RootLineOfOneMebibyte",
       root("C:\\" + mebibyte() + "\r\n"),
       {},
       kError1004},
      // A NUL would cut the path short, at a file the sensor must not take
      // for its style file, profile and trace.
      {"NulByteThatCutsACandidateShort",
       root("{win}\\Custom Sensors\\ExeXml\\Dravik.Style\0\r\n"s),
       {},
       kError1004},
      {"RootThatLeadsToTheInstallation",
       root("{win}\\\r\n"),
       {},
       missingProfileDocument("{dir}/inst/Custom Sensors/ExeXml/Plc.prf")},
      // A style file the working directory cannot offer makes it no
      // installation: the root file decides.
      {"StyleFileIsAFolder",
       std::nullopt,
       {{"Dravik.Style", std::nullopt, 0755}},
       kError1002},
      {"UnreadableStyleFile",
       root("{win}\\\r\n"),
       {{"Dravik.Style", "Context\r\n", 0}},
       missingProfileDocument("{dir}/inst/Custom Sensors/ExeXml/Plc.prf"),
       true},
  };
}

// Runs `command` (a program and its arguments) in `working` as `user`
// ("root" or "nobody"), with `rootFile` as the root file ("-" for none), in
// a private mount namespace over `scratch` (run_with_root_file.sh).
RunResult runWithRootFile(const fs::path& scratch, const std::string& rootFile,
                          const fs::path& working, const std::string& user,
                          const std::vector<std::string>& command) {
  std::vector<std::string> args = {
      "-m",      "--propagation",  "private",
      "/bin/sh", kRootFileScript,  scratch.string(),
      rootFile,  working.string(), user};
  args.insert(args.end(), command.begin(), command.end());
  return runProgram(kUnshare, args, "", kRunLimitSeconds);
}

// Whether this machine lets a test run a program with its own root file.
bool ownRootAvailable() {
  static const bool available = [] {
    if (::geteuid() != 0 || !fs::exists(kUnshare)) return false;
    TempFolder dir("dravik-root-");
    fs::create_directory(dir.path() / "scratch");
    RunResult result = runWithRootFile(dir.path() / "scratch", "-", "/", "root",
                                       {"/bin/true"});
    return result.exitStatus == 0;
  }();
  return available;
}

class RootFileTest : public ::testing::TestWithParam<RootCase> {
 protected:
  void SetUp() override {
    if (!ownRootAvailable()) {
      GTEST_SKIP() << "no private mount namespace with an overlay root here; "
                      "the root file is covered by installation_test.cpp";
    }
  }

  // The unprivileged user may enter it.
  const TempFolder folder_{"dravik-root-", 0755};
  const fs::path& dir_ = folder_.path();
};

TEST_P(RootFileTest, EndsWithItsDocument) {
  const RootCase& c = GetParam();
  fs::path installation = dir_ / "inst" / "Custom Sensors" / "ExeXml";
  fs::create_directories(installation);
  create(installation / "Dravik.Style", {"Dravik.Style", "Xml\r\n"});
  fs::path working = dir_ / "elsewhere";
  fs::create_directory(working);
  for (const Entry& entry : c.working) create(working / entry.name, entry);
  std::string rootSource = "-";
  if (c.root) {
    std::string win = "C:" + replaceAll((dir_ / "inst").string(), "/", "\\");
    Entry root = *c.root;
    if (root.contents) root.contents = replaceAll(*root.contents, "{win}", win);
    create(dir_ / "root-file", root);
    rootSource = (dir_ / "root-file").string();
  }
  fs::path scratch = dir_ / "scratch";
  fs::create_directory(scratch);

  RunResult result = runWithRootFile(scratch, rootSource, working,
                                     c.asNobody ? "nobody" : "root",
                                     {kSensorProgram, "Plc.prf", "DB,"});
  // For the reliability table; not checked.
  std::printf("[ bad input ] %s ended after %.0f ms\n", c.name.c_str(),
              result.wallMs);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  EXPECT_EQ(result.output, replaceAll(c.expected, "{dir}", dir_.string()));
  // Nothing written anywhere.
  EXPECT_EQ(slurp(dir_ / "scratch.written"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RootFileTest, ::testing::ValuesIn(rootCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Standard output closed, or a pipe whose reader has gone: the run still
// ends by itself with status 0, not by SIGPIPE.

class StandardOutputTest : public ::testing::TestWithParam<ChildOutput> {};

TEST_P(StandardOutputTest, RunEndsQuietlyWithStatusZero) {
  const TempFolder folder("dravik-output-");
  const fs::path& dir = folder.path();
  // Many blocks: the document is handed over in several writes.
  std::vector<std::string> simulator;
  for (int number = 1; number <= 400; ++number) {
    simulator.insert(simulator.end(), {"--db", std::to_string(number) + ":10"});
  }
  auto plc = startPlcSim(simulator);
  spill(dir / "Dravik.Style", "Xml\r\n");
  spill(dir / "Profiler.Prf",
        lines({"IP-Addr....: 127.0.0.1", "SPS-Rack...: 0", "SPS-Slot...: 2",
               "SPS-Type...: S7 - 300",
               "SPS-Port...: " + std::to_string(plc->port()),
               "Description: Bad input", "SPS-Profile: Plc.prf"}));

  RunResult result = runProgram(
      kSensorProgram, {"Profiler.Prf", "DB,"},
      ChildOptions{.workingDirectory = dir.string(), .output = GetParam()},
      kRunLimitSeconds);
  std::printf("[ bad input ] standard output %s: ended after %.0f ms\n",
              GetParam() == ChildOutput::kClosed ? "closed" : "a broken pipe",
              result.wallMs);

  EXPECT_EQ(result.howItEnded(), "exit status 0");
  // The run went through to its end all the same.
  std::string trace = slurp(dir / kTraceFile);
  EXPECT_NE(trace.find("SPS Block-Info DB 400: OK\r\n"), std::string::npos);
  EXPECT_NE(trace.find("SPS Ending Connection...\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StandardOutputTest,
                         ::testing::Values(ChildOutput::kClosed,
                                           ChildOutput::kBrokenPipe),
                         [](const auto& info) {
                           return info.param == ChildOutput::kClosed
                                      ? "Closed"
                                      : "BrokenPipe";
                         });

}  // namespace
}  // namespace dravik
