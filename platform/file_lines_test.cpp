// Reading a file line by line through the platform seam, on the fake
// platform: every line in order, nothing for a file that cannot be read.
#include "platform/file_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace dravik {
namespace {

TEST(EachLineTest, VisitsEveryLineInOrder) {
  FakePlatform platform;
  platform.files["/inst/a.prf"] = "one\r\n\r\nthree\nfour";
  std::vector<std::string> seen;
  EXPECT_TRUE(eachLine(platform, "/inst/a.prf",
                       [&](const std::string& line) { seen.push_back(line); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "", "three", "four"}));

  seen.clear();
  EXPECT_FALSE(
      eachLine(platform, "/inst/missing.prf",
               [&](const std::string& line) { seen.push_back(line); }));
  platform.unreadable.insert("/inst/a.prf");
  EXPECT_FALSE(eachLine(platform, "/inst/a.prf", [&](const std::string& line) {
    seen.push_back(line);
  }));
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace dravik
