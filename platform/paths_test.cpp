// The path texts shared by every platform.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dravik
