// The search for the installation directory on the fake platform: the
// working directory and its style, the root file, the candidates in order
// and Errors 1002 to 1004, with the whole output compared.
#include "run/installation.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/fake_platform.h"
#include "testing/documents.h"
#include "testing/run_rig.h"

namespace dravik {
namespace {

// The root file "C:\Prtg_Path.Txt" as a POSIX file system takes it.
constexpr char kRootFile[] = "/Prtg_Path.Txt";

// The six candidates below the root "D:\Tools\", in the order they are
// tried.
const std::array<std::string, 6> kToolsCandidates = {
    "/Tools/PRTG Network Monitor/Custom Sensors/ExeXml",
    "/Tools/Custom Sensors/ExeXml",
    "/Tools/Programme/PRTG Network Monitor/Custom Sensors/ExeXml",
    "/Tools/Program Files/PRTG Network Monitor/Custom Sensors/ExeXml",
    "/Tools/Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
    "/Tools/Programme (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
};

class InstallationTest : public ::testing::Test {
 protected:
  void addFile(const std::string& path, const std::string& contents) {
    platform.files[path] = contents;
  }

  // Makes `directory` an installation whose style file holds `style`.
  void install(const std::string& directory, const std::string& style) {
    addFile(directory + "/Dravik.Style", style);
  }

  // Runs the search afresh; its error documents are Xml.
  bool locate() {
    platform.console.clear();
    found = locateInstallation(platform);
    return found.has_value();
  }

  FakePlatform platform;  // working directory "/inst"
  std::optional<Installation> found;

  // The directory found; empty when none was.
  std::string foundDirectory() const { return found ? found->directory : ""; }
  // The style of the documents written: the installation's, and Xml for the
  // error documents of a failed search.
  OutputStyle style() const { return found ? found->style : OutputStyle::Xml; }
};

struct StyleCase {
  std::string styleFile;
  OutputStyle style;
};

TEST_F(InstallationTest, WorkingDirectoryWithAnyStyle) {
  const StyleCase cases[] = {
      {"Xml\r\n", OutputStyle::Xml},
      {"Statistic\r\n", OutputStyle::Statistic},
      {"Context", OutputStyle::Context},
      {"", OutputStyle::Xml},
      {"\r\n", OutputStyle::Xml},
      {"Statistik\r\n", OutputStyle::Xml},
      {"statistic\r\n", OutputStyle::Xml},
      {"CONTEXT\r\n", OutputStyle::Xml},
      {" \tStatistic \t\r\n", OutputStyle::Statistic},
      {"Context\rx\r\n", OutputStyle::Xml},
      // Only the first line names the style.
      {"Context\r\nStatistic\r\n", OutputStyle::Context},
      {"\r\nStatistic\r\n", OutputStyle::Xml},
  };
  for (const StyleCase& c : cases) {
    install("/inst", c.styleFile);
    // Neither the root file nor the candidates are looked at.
    EXPECT_TRUE(locate()) << c.styleFile;
    EXPECT_EQ(foundDirectory(), "/inst") << c.styleFile;
    EXPECT_EQ(style(), c.style)
        << c.styleFile << " gave " << styleName(style());
    EXPECT_EQ(platform.console, "") << c.styleFile;
  }
}

TEST_F(InstallationTest, StyleFileThatIsADirectoryOrUnreadableMakesNone) {
  platform.directories.insert("/inst/Dravik.Style");
  EXPECT_FALSE(installationStyle(platform, "/inst").has_value());
  EXPECT_FALSE(locate());
  EXPECT_EQ(platform.console, noRootFileDocument());

  platform.directories.clear();
  install("/inst", "Statistic\r\n");
  platform.unreadable.insert("/inst/Dravik.Style");
  EXPECT_FALSE(installationStyle(platform, "/inst").has_value());
  EXPECT_FALSE(locate());
  EXPECT_EQ(platform.console, noRootFileDocument());

  EXPECT_FALSE(installationStyle(platform, "/elsewhere").has_value());
}

TEST_F(InstallationTest, MissingRootFileIsError1002InXml) {
  EXPECT_FALSE(locate());
  EXPECT_EQ(style(), OutputStyle::Xml);
  EXPECT_EQ(foundDirectory(), "");
  EXPECT_EQ(platform.console, noRootFileDocument());
  EXPECT_EQ(platform.console,
            "<Prtg>\r\n"
            "\r\n"
            "<Error>1</Error>\r\n"
            "<Text>Error 1002: File \"C:\\Prtg_Path.Txt\" not found</Text>\r\n"
            "\r\n"
            "</Prtg>\r\n");

  // A directory in the root file's place counts as missing.
  platform.directories.insert(kRootFile);
  EXPECT_FALSE(locate());
  EXPECT_EQ(platform.console, noRootFileDocument());
}

TEST_F(InstallationTest, RootThatNamesNoRootIsError1003) {
  const std::string cases[] = {
      "relative\\path\r\n",
      "\\\\server\\share\\\r\n",
      // Only the last line counts, even an empty one.
      "D:\\Tools\\\r\nTools\r\n",
      "D:\\Tools\\\r\n\r\n",
      "D:\\Tools\\\n\n",
      // A file without any line names no root.
      "",
  };
  install(kToolsCandidates[0], "Xml\r\n");
  for (const std::string& contents : cases) {
    addFile(kRootFile, contents);
    EXPECT_FALSE(locate()) << contents;
    EXPECT_EQ(style(), OutputStyle::Xml);
    EXPECT_EQ(platform.console, invalidRootDocument()) << contents;
  }

  // A root file that cannot be read is like one without any line.
  addFile(kRootFile, "D:\\Tools\\\r\n");
  platform.unreadable.insert(kRootFile);
  EXPECT_FALSE(locate());
  EXPECT_EQ(platform.console, invalidRootDocument());
}

TEST_F(InstallationTest, DriveWithoutBackslashGetsOne) {
  addFile(kRootFile, "C:");
  install("/PRTG Network Monitor/Custom Sensors/ExeXml", "Xml\r\n");
  EXPECT_TRUE(locate());
  EXPECT_EQ(foundDirectory(), "/PRTG Network Monitor/Custom Sensors/ExeXml");
  EXPECT_EQ(style(), OutputStyle::Xml);
  EXPECT_EQ(platform.console, "");
}

TEST_F(InstallationTest, RootIsTheLastLineTakenUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"X:\\Old\\\r\nD:\\Tools\\\r\n", kToolsCandidates[1]},
      {"D:\\Tools", kToolsCandidates[1]},
      {"D:\\Tools\\", kToolsCandidates[1]},
      // Not trimmed: the blank is part of the root's last directory.
      {"D:\\Tools \r\n", "/Tools /Custom Sensors/ExeXml"},
  };
  for (const auto& [contents, directory] : cases) {
    platform.files.clear();
    addFile(kRootFile, contents);
    install(directory, "");
    EXPECT_TRUE(locate()) << contents;
    EXPECT_EQ(foundDirectory(), directory) << contents;
    EXPECT_EQ(platform.console, "") << contents;
  }
}

TEST_F(InstallationTest, EarlierCandidatesWin) {
  for (size_t first = 0; first < kToolsCandidates.size(); ++first) {
    platform.files.clear();
    addFile(kRootFile, "D:\\Tools\\\r\n");
    for (size_t k = first; k < kToolsCandidates.size(); ++k) {
      install(kToolsCandidates[k], "Xml\r\n");
    }
    EXPECT_TRUE(locate()) << first;
    EXPECT_EQ(foundDirectory(), kToolsCandidates[first]);
    EXPECT_EQ(style(), OutputStyle::Xml);
    EXPECT_EQ(platform.console, "");
  }
}

TEST_F(InstallationTest, CandidatesSetUpForAnotherStyleAreSkipped) {
  addFile(kRootFile, "D:\\Tools\\\r\n");
  install(kToolsCandidates[0], "Statistic\r\n");
  install(kToolsCandidates[1], "  Context\r\n");
  platform.directories.insert(kToolsCandidates[2] + "/Dravik.Style");
  install(kToolsCandidates[3], "Xml\r\n");
  platform.unreadable.insert(kToolsCandidates[3] + "/Dravik.Style");
  install(kToolsCandidates[4], "statistic\r\n");
  install(kToolsCandidates[5], "Xml\r\n");
  EXPECT_TRUE(locate());
  EXPECT_EQ(foundDirectory(), kToolsCandidates[4]);
  EXPECT_EQ(style(), OutputStyle::Xml);
  EXPECT_EQ(platform.console, "");
}

TEST_F(InstallationTest, NoCandidateIsError1004WithTheBlankTrimmed) {
  addFile(kRootFile, "D:\\Tools\\\r\n");
  install(kToolsCandidates[0], "Context\r\n");
  install(kToolsCandidates[5], "Statistic\r\n");
  // Right place below another root.
  install("/PRTG Network Monitor/Custom Sensors/ExeXml", "Xml\r\n");
  EXPECT_FALSE(locate());
  EXPECT_EQ(style(), OutputStyle::Xml);
  EXPECT_EQ(foundDirectory(), "");
  EXPECT_EQ(platform.console, noInstallationDocument());
}

}  // namespace
}  // namespace dravik
