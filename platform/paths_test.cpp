// Line splitting and the path texts shared by every platform.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace dravik {
namespace {

struct SplitCase {
  std::string contents;
  std::vector<std::string> lines;
};

TEST(SplitLinesTest, LinesEndWithCrLfOrLfAlone) {
  const SplitCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\r\nb\r\n", {"a", "b"}},
      // Empty lines are lines; only the end of the contents adds none.
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      // A CR not followed by LF is an ordinary character.
      {"a\rb\r\n", {"a\rb"}},
      {"a\r", {"a\r"}},
      {"\r", {"\r"}},
      {"a\r\r\n", {"a\r"}},
      {"\r\r\n\r", {"\r", "\r"}},
      // Nothing ends the contents early, a zero byte included.
      {std::string("a\0b\r\n\x1A"
                   "c",
                   7),
       {std::string("a\0b", 3),
        "\x1A"
        "c"}},
      {"\xFF\xFE\n", {"\xFF\xFE"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(splitLines(c.contents), c.lines)
        << "contents of " << c.contents.size() << " bytes: " << c.contents;
  }
}

TEST(SplitLinesTest, AnOverLongLineStaysWhole) {
  std::string longLine(100000, 'x');
  EXPECT_EQ(splitLines(longLine + "\r\nIP-Addr....: 127.0.0.1"),
            (std::vector<std::string>{longLine, "IP-Addr....: 127.0.0.1"}));
}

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
