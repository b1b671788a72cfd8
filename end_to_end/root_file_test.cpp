// The root file "C:\\Prtg_Path.Txt", which a POSIX build reads as
// "/Prtg_Path.Txt", end to end: odd root files, and working directories
// that are no installation, run as root and as an unprivileged user. Every
// run ends with status 0 and exactly the document its case calls for, and
// writes nothing. The tests never touch the real root file: the sensor runs
// in a private mount namespace whose "/" is an overlay of the real one, with
// the case's root file in place (run_with_root_file.sh), and every file the
// run writes lands in the overlay, where it is listed afterwards. They need
// root; elsewhere they are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/programs.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kUnshare[] = "/usr/bin/unshare";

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

std::vector<RootCase> rootCases() {
  auto root = [](const std::string& contents, mode_t mode = 0644) {
    return Entry{"Prtg_Path.Txt", contents, mode};
  };
  return {
      {"NoRootFile", std::nullopt, {}, noRootFileDocument()},
      {"RootFileIsAFolder",
       Entry{"Prtg_Path.Txt", std::nullopt, 0755},
       {},
       noRootFileDocument()},
      {"EmptyRootFile", root(""), {}, invalidRootDocument()},
      {"BinaryRootFileWithoutAColon",
       root(replaceAll(binaryBytes(), ":", "")),
       {},
       invalidRootDocument()},
      {"UnreadableRootFile",
       root("{win}\\\r\n", 0),
       {},
       invalidRootDocument(),
       true},
      {"NulByteInTheRoot",
       root("C:\\\0{win}\\\r\n"s),
       {},
       noInstallationDocument()},
      {"RootLinesWithoutLineFeeds",
       root("D:\\Tools\\\r{win}\\\r"),
       {},
       noInstallationDocument()},
      {"RootLineOfOneMebibyte",
       root("C:\\" + mebibyte() + "\r\n"),
       {},
       noInstallationDocument()},
      // A NUL would cut the path short, at a file the sensor must not take
      // for its style file, profile and trace.
      {"NulByteThatCutsACandidateShort",
       root("{win}\\Custom Sensors\\ExeXml\\Dravik.Style\0\r\n"s),
       {},
       noInstallationDocument()},
      {"RootThatLeadsToTheInstallation",
       root("{win}\\\r\n"),
       {},
       missingProfileDocument("{dir}/inst/Custom Sensors/ExeXml/Plc.prf")},
      // A style file the working directory cannot offer makes it no
      // installation: the root file decides.
      {"StyleFileIsAFolder",
       std::nullopt,
       {{"Dravik.Style", std::nullopt, 0755}},
       noRootFileDocument()},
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

}  // namespace
}  // namespace dravik
