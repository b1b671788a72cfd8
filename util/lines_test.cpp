// Line splitting of file contents, and the line end of written lines.
#include "util/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
    EXPECT_EQ(countLines(c.contents), c.lines.size())
        << "contents of " << c.contents.size() << " bytes: " << c.contents;
    // The views give the same lines, each within the contents.
    std::vector<std::string_view> views = splitLineViews(c.contents);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.lines)
        << "contents of " << c.contents.size() << " bytes: " << c.contents;
    for (std::string_view view : views) {
      EXPECT_TRUE(view.data() >= c.contents.data() &&
                  view.data() + view.size() <=
                      c.contents.data() + c.contents.size())
          << "a view outside the contents: " << view;
    }
  }
}

TEST(SplitLinesTest, AnOverLongLineStaysWhole) {
  std::string longLine(100000, 'x');
  EXPECT_EQ(splitLines(longLine + "\r\nIP-Addr....: 127.0.0.1"),
            (std::vector<std::string>{longLine, "IP-Addr....: 127.0.0.1"}));
}

TEST(AppendLineTest, EveryLineEndsWithCrLfAndKeepsItsBytes) {
  std::string out;
  appendLine(out, "<Prtg>");
  appendLine(out, "");
  appendLine(out, std::string("a\0b\r", 4));
  appendLine(out, "x\n");
  EXPECT_EQ(out, std::string("<Prtg>\r\n\r\na\0b\r\r\nx\n\r\n", 20));
}

}  // namespace
}  // namespace dravik
