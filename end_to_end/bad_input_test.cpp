// Bad input, end to end: the built sensor with odd command lines, profiles,
// style files, root files and trace places, run as root and as an
// unprivileged user, and with standard output closed or broken. Every run
// ends with status 0 and exactly the document (or the one line) its case
// calls for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/plcsim_process.h"
#include "testing/child_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A generous ceiling that only proves a run ends.
constexpr int kRunLimitSeconds = 60;

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kUnshare[] = "/usr/bin/unshare";

// Lines joined with CR LF after each.
std::string lines(std::initializer_list<std::string> texts) {
  std::string out;
  for (const std::string& text : texts) out += text + "\r\n";
  return out;
}

// The complete Xml document of an error found before the document opens.
std::string failedBefore(const std::string& text) {
  return lines({"<Prtg>", "", "<Error>1</Error>", "<Text>" + text + "</Text>",
                "", "</Prtg>"});
}
std::string missing(const std::string& path) {
  return failedBefore("Error 1006: Profile " + path + " missing...");
}
const std::string kInvalid =
    failedBefore("Error 1007: Profile Parameters invalid...");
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

// Every byte value, in a fixed scrambled order, a few times over.
std::string binaryBytes() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i)
    bytes += static_cast<char>((i * 167 + 13) % 256);
  return bytes;
}

const std::string kMiB(1 << 20, 'x');

std::string replaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A file (or, without contents, a folder) the case puts in place.
struct Entry {
  std::string name;
  std::optional<std::string> contents;  // nothing: a folder
  mode_t mode = 0644;
};

void create(const fs::path& path, const Entry& entry, const std::string& port) {
  if (entry.contents) {
    std::ofstream(path, std::ios::binary)
        << replaceAll(*entry.contents, "{port}", port);
  } else {
    fs::create_directories(path);
  }
  ::chmod(path.c_str(), entry.mode);
}

// A temporary folder that an unprivileged user may enter.
fs::path makeTemporaryFolder() {
  std::string pattern =
      (fs::temp_directory_path() / "dravik-bad-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fs::path();
  ::chmod(pattern.c_str(), 0755);
  return pattern;
}

void expectQuietEnd(const RunResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
}

// Runs `binary` like runProgram and tells how long the run took, for the
// reliability table; the time is not checked.
RunResult timedRun(const std::string& name, const std::string& binary,
                   const std::vector<std::string>& args,
                   const std::string& workingDirectory) {
  auto start = std::chrono::steady_clock::now();
  RunResult result =
      runProgram(binary, args, workingDirectory, kRunLimitSeconds);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("[ bad input ] %s ended after %lld ms\n", name.c_str(),
              static_cast<long long>(elapsed.count()));
  return result;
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
      {.name = "NoArguments", .expected = missing("{dir}/")},
      {.name = "EmptyFirstArgument",
       .args = {"", plc, "", "DB,"},
       .expected = missing("{dir}/")},
      {.name = "BlanksOnly",
       .args = {"   ", " "},
       .expected = missing("{dir}/   ")},
      {.name = "SixArgumentsTheSixthUnread",
       .args = {plc, "DB,", "a", "b", "c", "Profiler.Prf"},
       .entries = {{plc, profile()}},
       .expected = surveyed(summary),
       .needsPlc = true},
      {.name = "OddBytesInAMissingProfileName",
       .args = {oddName, "DB,"},
       .expected = missing("{dir}/" + oddName)},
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
       .expected = missing("{dir}/" + longName)},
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
       .expected = missing("{dir}/" + plc)},
      {.name = "ProfileUnreadable",
       .args = {plc, "DB,"},
       .entries = {{plc, profile(), 0}},
       .expected = missing("{dir}/" + plc),
       .asNobody = true},

      // The style file: anything but the three names is Xml.
      {.name = "EmptyStyleFile",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", ""}},
       .expected = missing("{dir}/Missing.prf")},
      {.name = "BinaryStyleFile",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", binaryBytes()}},
       .expected = missing("{dir}/Missing.prf")},
      // Trimming takes the NUL for a blank.
      {.name = "StyleNameAndANulByte",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", "Context\0\r\n"s}},
       .expected = lines({"Error 1006: Profile {dir}/Missing.prf missing..."})},
      {.name = "StyleNamesWithoutLineFeeds",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", "Statistic\rContext\r"}},
       .expected = missing("{dir}/Missing.prf")},
      {.name = "StyleLineOfOneMebibyte",
       .args = {"Missing.prf", "DB,"},
       .entries = {{"Dravik.Style", "Context" + kMiB}},
       .expected = missing("{dir}/Missing.prf")},

      // The trace file.
      {.name = "TraceFileIsAFolder",
       .args = {"Profiler.Prf", "DB,"},
       .entries = {{"Profiler.Prf", profile()},
                   {"Profiler.Trc", std::nullopt, 0755}},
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
  void SetUp() override {
    dir_ = makeTemporaryFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(BadInputTest, EndsWithItsDocument) {
  const BadInputCase& c = GetParam();
  if (c.asNobody && !fs::exists(kSetpriv)) GTEST_SKIP() << "no setpriv";
  std::unique_ptr<PlcSimProcess> plc;
  std::string port = std::to_string(freeLoopbackPort());
  if (c.needsPlc) {
    plc = PlcSimProcess::start({"--db", "1:100"});
    port = std::to_string(plc->port());
  }
  create(dir_ / "Dravik.Style", {"Dravik.Style", "Xml\r\n"}, port);
  for (const Entry& entry : c.entries) create(dir_ / entry.name, entry, port);

  std::string binary = DRAVIK_BINARY;
  std::vector<std::string> args = c.args;
  if (c.asNobody) {
    args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup",
                               "--clear-groups", "--", binary});
    binary = kSetpriv;
  }
  RunResult result = timedRun(c.name, binary, args, dir_.string());

  expectQuietEnd(result);
  EXPECT_EQ(result.output, replaceAll(c.expected, "{dir}", dir_.string()));
  EXPECT_EQ(fs::exists(dir_ / "Profiler.Trc"), c.traceFileAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest,
                         ::testing::ValuesIn(badInputCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The root file "C:\Prtg_Path.Txt", which a POSIX build reads as
// "/Prtg_Path.Txt". The tests never touch the real one: the sensor runs in a
// private mount namespace whose "/" is an overlay of the real one, with the
// case's root file in place, and every file the run writes lands in the
// overlay, where it is listed afterwards.

// Arguments: scratch folder, root file to put in place ("-" for none),
// working directory, user ("root" or "nobody"), then the program and its
// arguments. Lists what the run wrote outside the root file into
// "<scratch>.written".
constexpr char kOwnRootScript[] = R"(set -e
PATH=/usr/sbin:/usr/bin:/sbin:/bin
scratch=$1 rootFile=$2 work=$3 user=$4
shift 4
mount -t tmpfs tmpfs "$scratch"
mkdir "$scratch/up" "$scratch/work" "$scratch/root"
mount -t overlay overlay \
  -o "lowerdir=/,upperdir=$scratch/up,workdir=$scratch/work" "$scratch/root"
mount --rbind /proc "$scratch/root/proc"
rm -rf "$scratch/root/Prtg_Path.Txt"
if [ "$rootFile" != - ]; then cp -a "$rootFile" "$scratch/root/Prtg_Path.Txt"; fi
if [ "$user" = nobody ]; then
  set -- setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
fi
set +e
chroot "$scratch/root" sh -c 'cd "$0" && exec "$@"' "$work" "$@"
status=$?
(cd "$scratch/up" && find . -mindepth 1 ! -path ./Prtg_Path.Txt) \
  > "$scratch.written"
exit $status
)";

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
    failedBefore("Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
const std::string kError1003 =
    failedBefore("Error 1003: Invalid Path within Prtg_Path.Txt found");
const std::string kError1004 =
    failedBefore("Error 1004: Invalid Starting-Path -");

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
      {"RootLineOfOneMebibyte", root("C:\\" + kMiB + "\r\n"), {}, kError1004},
      // A NUL would cut the path short, at a file the sensor must not take
      // for its style file, profile and trace.
      {"NulByteThatCutsACandidateShort",
       root("{win}\\Custom Sensors\\ExeXml\\Dravik.Style\0\r\n"s),
       {},
       kError1004},
      {"RootThatLeadsToTheInstallation",
       root("{win}\\\r\n"),
       {},
       missing("{dir}/inst/Custom Sensors/ExeXml/Plc.prf")},
      // A style file the working directory cannot offer makes it no
      // installation: the root file decides.
      {"StyleFileIsAFolder",
       std::nullopt,
       {{"Dravik.Style", std::nullopt, 0755}},
       kError1002},
      {"UnreadableStyleFile",
       root("{win}\\\r\n"),
       {{"Dravik.Style", "Context\r\n", 0}},
       missing("{dir}/inst/Custom Sensors/ExeXml/Plc.prf"),
       true},
  };
}

// Whether this machine lets a test run a program with its own root file.
bool ownRootAvailable() {
  static const bool available = [] {
    if (::geteuid() != 0 || !fs::exists(kUnshare)) return false;
    fs::path dir = makeTemporaryFolder();
    if (dir.empty()) return false;
    fs::create_directory(dir / "scratch");
    RunResult result = runProgram(
        kUnshare,
        {"-m", "--propagation", "private", "/bin/sh", "-c", kOwnRootScript,
         "sh", (dir / "scratch").string(), "-", "/", "root", "/bin/true"},
        "", kRunLimitSeconds);
    fs::remove_all(dir);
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
    dir_ = makeTemporaryFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

TEST_P(RootFileTest, EndsWithItsDocument) {
  const RootCase& c = GetParam();
  fs::path installation = dir_ / "inst" / "Custom Sensors" / "ExeXml";
  fs::create_directories(installation);
  create(installation / "Dravik.Style", {"Dravik.Style", "Xml\r\n"}, "");
  fs::path working = dir_ / "elsewhere";
  fs::create_directory(working);
  for (const Entry& entry : c.working) create(working / entry.name, entry, "");
  std::string rootSource = "-";
  if (c.root) {
    std::string win = "C:" + replaceAll((dir_ / "inst").string(), "/", "\\");
    Entry root = *c.root;
    if (root.contents) root.contents = replaceAll(*root.contents, "{win}", win);
    create(dir_ / "root-file", root, "");
    rootSource = (dir_ / "root-file").string();
  }
  fs::path scratch = dir_ / "scratch";
  fs::create_directory(scratch);

  RunResult result = timedRun(
      c.name, kUnshare,
      {"-m", "--propagation", "private", "/bin/sh", "-c", kOwnRootScript, "sh",
       scratch.string(), rootSource, working.string(),
       c.asNobody ? "nobody" : "root", DRAVIK_BINARY, "Plc.prf", "DB,"},
      "");

  expectQuietEnd(result);
  EXPECT_EQ(result.output, replaceAll(c.expected, "{dir}", dir_.string()));
  // Nothing written anywhere.
  EXPECT_EQ(slurp(dir_ / "scratch.written"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RootFileTest, ::testing::ValuesIn(rootCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Standard output closed, or a pipe whose reader has gone: the run still
// ends by itself with status 0, not by SIGPIPE.

enum class Output { kClosed, kBrokenPipe };

// Runs the sensor in `dir` with standard output as `output`; returns its
// wait status, or nothing when it had to be killed.
std::optional<int> runWithOutput(Output output,
                                 const std::vector<std::string>& args,
                                 const fs::path& dir) {
  std::vector<char*> argv;
  std::string binary = DRAVIK_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    if (output == Output::kClosed) {
      close(STDOUT_FILENO);
    } else {
      dup2(ends[1], STDOUT_FILENO);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // Nobody reads: the reading end goes before the sensor writes.
  close(ends[0]);
  close(ends[1]);
  if (pid < 0) return std::nullopt;
  std::optional<int> status =
      waitForChild(pid, std::chrono::seconds(kRunLimitSeconds));
  if (!status) {
    killpg(pid, SIGKILL);
    waitForChild(pid, std::chrono::seconds(30));
  }
  return status;
}

class StandardOutputTest : public ::testing::TestWithParam<Output> {};

TEST_P(StandardOutputTest, RunEndsQuietlyWithStatusZero) {
  fs::path dir = makeTemporaryFolder();
  ASSERT_FALSE(dir.empty());
  // Many blocks: the document is handed over in several writes.
  std::vector<std::string> simulator;
  for (int number = 1; number <= 400; ++number) {
    simulator.insert(simulator.end(), {"--db", std::to_string(number) + ":10"});
  }
  auto plc = PlcSimProcess::start(simulator);
  std::string port = std::to_string(plc->port());
  create(dir / "Dravik.Style", {"Dravik.Style", "Xml\r\n"}, port);
  create(dir / "Profiler.Prf",
         {"Profiler.Prf", profile("SPS-Profile: Plc.prf\r\n")}, port);

  auto start = std::chrono::steady_clock::now();
  std::optional<int> status =
      runWithOutput(GetParam(), {"Profiler.Prf", "DB,"}, dir);
  std::printf("[ bad input ] standard output %s: ended after %lld ms\n",
              GetParam() == Output::kClosed ? "closed" : "a broken pipe",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count()));

  ASSERT_TRUE(status.has_value()) << "the run did not end";
  EXPECT_FALSE(WIFSIGNALED(*status)) << "signal " << WTERMSIG(*status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The run went through to its end all the same.
  std::string trace = slurp(dir / "Profiler.Trc");
  EXPECT_NE(trace.find("SPS Block-Info DB 400: OK\r\n"), std::string::npos);
  EXPECT_NE(trace.find("SPS Ending Connection...\r\n"), std::string::npos);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Outputs, StandardOutputTest,
                         ::testing::Values(Output::kClosed,
                                           Output::kBrokenPipe),
                         [](const auto& info) {
                           return info.param == Output::kClosed ? "Closed"
                                                                : "BrokenPipe";
                         });

}  // namespace
}  // namespace dravik
