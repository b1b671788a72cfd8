// The path texts shared by every platform.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace dravik {
namespace {

#ifdef _WIN32

TEST(PathTest, WindowsPathsAreTakenAsWritten) {
  EXPECT_EQ(pathSeparator(), '\\');
  EXPECT_EQ(joinPath("C:\\Sensors", "Press7.prf"), "C:\\Sensors\\Press7.prf");
  EXPECT_EQ(joinPath("C:\\Sensors", ""), "C:\\Sensors\\");
  EXPECT_EQ(nativePath("C:\\Prtg_Path.Txt"), "C:\\Prtg_Path.Txt");
  EXPECT_EQ(nativePath("D:\\Tools\\Custom Sensors\\ExeXml"),
            "D:\\Tools\\Custom Sensors\\ExeXml");
}

#else

TEST(PathTest, JoinUsesTheSlashAndKeepsBothPartsAsGiven) {
  EXPECT_EQ(pathSeparator(), '/');
  EXPECT_EQ(joinPath("/opt/plc", "Press7.prf"), "/opt/plc/Press7.prf");
  EXPECT_EQ(joinPath("/opt/plc", ""), "/opt/plc/");
  EXPECT_EQ(joinPath("/opt/plc", " My Press.prf "), "/opt/plc/ My Press.prf ");
  EXPECT_EQ(joinPath("/opt/plc", "sub\\x.prf"), "/opt/plc/sub\\x.prf");
}

TEST(PathTest, NativePathDropsTheDriveAndTurnsBackslashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Prtg_Path.Txt", "/Prtg_Path.Txt"},
      {"C:\\", "/"},
      {"C:", ""},
      {"d:\\Tools\\", "/Tools/"},
      {"C:\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
       "/PRTG Network Monitor/Custom Sensors/ExeXml"},
      {"Z:\\Program Files (x86)\\x", "/Program Files (x86)/x"},
      // Only a leading letter and colon is a drive.
      {"1:\\x", "1:/x"},
      {"/srv/prtg:\\x", "/srv/prtg:/x"},
      {"\\\\server\\share", "//server/share"},
      {"relative\\path", "relative/path"},
      {"", ""},
  };
  for (const auto& [windowsPath, native] : cases) {
    EXPECT_EQ(nativePath(windowsPath), native) << windowsPath;
  }
}

#endif

TEST(PathTest, TemporaryFilesOfAReplaceAreKnownByTheirWriter) {
  const std::string base = "Press7.prf.DB.watch";
  const struct {
    std::string name;
    std::optional<uint32_t> writer;
  } cases[] = {
      {base + ".4711.tmp", 4711},
      {base + ".1.tmp", 1},
      {base + ".4294967295.tmp", 4294967295u},
      {base + ".4294967296.tmp", std::nullopt},  // beyond 32 bits
      {base + ".04711.tmp", std::nullopt},       // a leading zero
      {base + ".0.tmp", std::nullopt},
      {base + "..tmp", std::nullopt},
      {base + ".-1.tmp", std::nullopt},
      {base + ".47 11.tmp", std::nullopt},
      {base + ".4711.tmp.tmp", std::nullopt},
      {base + ".4711.TMP", std::nullopt},
      {base + ".4711", std::nullopt},
      {base, std::nullopt},
      {"x" + base + ".4711.tmp", std::nullopt},  // another record's
      {"Press7.prf.DB.1-9.watch.4711.tmp", std::nullopt},
      {base + "x.4711.tmp", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temporaryWriterId(c.name, base), c.writer) << c.name;
  }
}

}  // namespace
}  // namespace dravik
