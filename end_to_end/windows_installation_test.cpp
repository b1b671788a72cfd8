// The installation search of dravik.exe for real, under Wine: the sensor is
// started from a folder that is no installation, and finds its installation
// through "C:\Prtg_Path.Txt" on the prefix's drive C:. Whole documents byte
// for byte. Runs only when the environment names dravik.exe
// (testing/sensor_launcher.h); the native build has no drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/documents.h"
#include "testing/files.h"
#include "testing/sensor_launcher.h"
#include "testing/tool_process.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

// The custom-sensor folders below a monitor's root, in the order they are
// tried.
const std::vector<std::string> kCandidates = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

std::string missingProfile(const std::string& windowsPath) {
  return missingProfileDocument(windowsPath + "\\Missing.prf");
}

class WindowsInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!launcher_.windows()) {
      GTEST_SKIP() << "needs dravik.exe under Wine (DRAVIK_EXE, through "
                      "scripts/wine-env.sh)";
    }
    ASSERT_TRUE(fs::is_directory(launcher_.driveC()));
  }
  void TearDown() override {
    if (!launcher_.windows()) return;
    std::error_code ignored;
    fs::remove_all(launcher_.driveC() / "Prtg_Path.Txt", ignored);
    fs::remove_all(launcher_.driveC() / "Monitor", ignored);
    fs::remove_all(launcher_.driveC() / "PRTG Network Monitor", ignored);
  }

  // A folder on drive C:, named as Windows does ("Monitor\Custom Sensors").
  fs::path onDriveC(std::string windowsPath) const {
    for (char& c : windowsPath) {
      if (c == '\\') c = '/';
    }
    return launcher_.driveC() / windowsPath;
  }

  void writeRootFile(const std::string& contents) {
    spill(launcher_.driveC() / "Prtg_Path.Txt", contents);
  }

  // Makes `windowsPath` on drive C: an installation whose style file holds
  // `style`.
  fs::path install(const std::string& windowsPath,
                   const std::string& style = "Xml") {
    fs::path folder = onDriveC(windowsPath);
    fs::create_directories(folder);
    spill(folder / "Dravik.Style", style + "\r\n");
    return folder;
  }

  // Runs the sensor from the working folder, which is no installation.
  std::string run(const std::vector<std::string>& args) {
    RunResult result = launcher_.run(args, work_, kRunLimitSeconds);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    return result.output;
  }

  const SensorLauncher launcher_ = SensorLauncher::fromEnvironment();
  const TempFolder folder_{"dravik-wine-work-"};
  const fs::path& work_ = folder_.path();
};

TEST_F(WindowsInstallationTest, ErrorsWhenNoInstallationIsFound) {
  struct Case {
    const char* what;
    std::optional<std::string> rootFile;  // nothing: no root file
    std::string expected;
  };
  const Case cases[] = {
      {"no root file", std::nullopt, noRootFileDocument()},
      {"a root without a colon", "Monitor\r\n", invalidRootDocument()},
      {"a network path", "\\\\server\\share\\\r\n", invalidRootDocument()},
      {"a last line that is empty", "C:\\Monitor\\\r\n\r\n",
       invalidRootDocument()},
      {"a root file without a line", "", invalidRootDocument()},
      {"a root without candidates", "C:\\Elsewhere\\\r\n",
       noInstallationDocument()},
      {"an earlier line with a root", "C:\\Monitor\r\nC:\\Elsewhere\r\n",
       noInstallationDocument()},
  };
  install("Monitor\\" + kCandidates[0]);  // found only through C:\Monitor
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(launcher_.driveC() / "Prtg_Path.Txt");
    if (c.rootFile) writeRootFile(*c.rootFile);
    EXPECT_EQ(run({"Missing.prf", "DB,"}), c.expected);
  }
  fs::remove(launcher_.driveC() / "Prtg_Path.Txt");
  fs::create_directory(launcher_.driveC() / "Prtg_Path.Txt");
  EXPECT_EQ(run({"Missing.prf", "DB,"}), noRootFileDocument())
      << "a folder named like the root file";
}

// The profile is sought in the installation found, so Error 1006 names it.
TEST_F(WindowsInstallationTest, RootWithAndWithoutItsTrailingBackslash) {
  install("Monitor\\" + kCandidates[0]);
  const std::string expected = missingProfile("C:\\Monitor\\" + kCandidates[0]);
  for (const char* rootFile :
       {"C:\\Monitor\\\r\n", "C:\\Monitor\r\n", "C:\\Monitor", "C:\\Monitor\n",
        "D:\\Old\\\r\nC:\\Monitor\r\n"}) {
    SCOPED_TRACE(rootFile);
    writeRootFile(rootFile);
    EXPECT_EQ(run({"Missing.prf", "DB,"}), expected);
  }
  // A drive alone gets its backslash too.
  install(kCandidates[0]);
  writeRootFile("C:\r\n");
  EXPECT_EQ(run({"Missing.prf", "DB,"}),
            missingProfile("C:\\" + kCandidates[0]));
}

// With candidates k to 6 all set up, candidate k wins.
TEST_F(WindowsInstallationTest, CandidatesInTheirOrder) {
  writeRootFile("C:\\Monitor\\\r\n");
  for (size_t k = kCandidates.size(); k-- > 0;) {
    SCOPED_TRACE(kCandidates[k]);
    install("Monitor\\" + kCandidates[k]);
    EXPECT_EQ(run({"Missing.prf", "DB,"}),
              missingProfile("C:\\Monitor\\" + kCandidates[k]));
  }
}

// Candidates are taken for the Xml style only: a folder set up for another
// style, or with no style file, is passed over.
TEST_F(WindowsInstallationTest, CandidateForAnotherStyleIsSkipped) {
  writeRootFile("C:\\Monitor\\\r\n");
  install("Monitor\\" + kCandidates[0], "Statistic");
  fs::create_directories(onDriveC("Monitor\\" + kCandidates[1]));
  install("Monitor\\" + kCandidates[2], "Context");
  install("Monitor\\" + kCandidates[4]);
  install("Monitor\\" + kCandidates[5]);
  EXPECT_EQ(run({"Missing.prf", "DB,"}),
            missingProfile("C:\\Monitor\\" + kCandidates[4]));
}

// A working folder that is an installation is taken at once, with its style;
// the root file is not looked at.
TEST_F(WindowsInstallationTest, WorkingFolderThatIsAnInstallationWins) {
  writeRootFile("C:\\Monitor\\\r\n");
  install("Monitor\\" + kCandidates[0]);
  spill(work_ / "Dravik.Style", "Context\r\n");
  spill(work_ / "Empty.prf", "");
  EXPECT_EQ(run({"Empty.prf", "DB,"}),
            lines({"Error 1007: Profile Parameters invalid..."}));
}

// A whole diagnostic run from a folder that is no installation: the profiles
// come from the installation found, and the trace is written there.
TEST_F(WindowsInstallationTest, RunThatFindsItsProfileAndTracesThere) {
  auto plc = startPlcSim({"--db", "1:100", "--db", "2:20"});
  writeRootFile("C:\\Monitor\r\n");
  fs::path installation = install("Monitor\\" + kCandidates[1]);
  spill(installation / "Profiler.Prf",
        "IP-Addr....: 127.0.0.1\r\n"
        "SPS-Rack...: 0\r\n"
        "SPS-Slot...: 2\r\n"
        "SPS-Type...: S7-1500\r\n"
        "SPS-Port...: " +
            std::to_string(plc->port()) +
            "\r\n"
            "SPS-Profile: Press7.prf\r\n"
            "Description: Press line 7\r\n"
            "* DB2: Recipe data\r\n");
  spill(work_ / "Profiler.Prf", "IP-Addr....: 127.0.0.2\r\n");

  EXPECT_EQ(run({"Profiler.Prf", "DB,"}),
            goodRunDocument("(SPS) Press line 7: List Sizes Blocks for DB,",
                            {{"DB1:", "192"}, {"DB2: Recipe data", "112"}}));
  EXPECT_EQ(
      maskTimes(slurp(installation / kTraceFile)),
      lines({"hh:mm:ss VEY Dravik Ver 3.2 / 18.01.22",
             "hh:mm:ss VEY Params: Press7.prf DB,",
             "hh:mm:ss VEY IP=127.0.0.1,SPS=S7-1500",
             "hh:mm:ss SPS Starting Connection...",
             "hh:mm:ss SPS Connection-Type: PG",
             "hh:mm:ss SPS Unit Connection: OK",
             "hh:mm:ss SPS Connected: 127.0.0.1 Rack=0, Slot=2",
             "hh:mm:ss PDU Requested = 480", "hh:mm:ss PDU Negotiated = 480",
             "hh:mm:ss PDU Date/Time: DD.MM.YY hh:mm",
             "hh:mm:ss SPS List Blocks in AG: OK",
             "hh:mm:ss SPS List Blocks of Type: OK",
             "hh:mm:ss SPS Block-Info DB 1: OK",
             "hh:mm:ss SPS Block-Info DB 2: OK",
             "hh:mm:ss SPS Ending Connection..."}));
  EXPECT_FALSE(fs::exists(work_ / kTraceFile));
}

}  // namespace
}  // namespace dravik
