// The fake platform's whole-file reads and replaces, which tests of the
// code above it rely on.
#include "platform/fake_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace dravik {
namespace {

using namespace std::string_literals;

TEST(FakePlatformTest, ReadsWhatIsThereWithinTheLimit) {
  struct Case {
    const char* path;
    size_t limit;
    bool read;
    std::string contents;  // what the read gives
  };
  const Case cases[] = {
      {"/inst/a.txt", 5, true, "a\r\nb\0"s},
      {"/inst/a.txt", 4, false, ""},
      {"/inst/empty.txt", 0, true, ""},
      {"/inst/locked.txt", 100, false, ""},
      {"/inst/missing.txt", 100, false, ""},
      {"/inst/sub", 100, false, ""},
  };
  FakePlatform platform;
  platform.files = {{"/inst/a.txt", "a\r\nb\0"s},
                    {"/inst/empty.txt", ""},
                    {"/inst/locked.txt", "x"}};
  platform.unreadable = {"/inst/locked.txt"};
  platform.directories = {"/inst/sub"};
  for (const Case& c : cases) {
    std::string read = "stale";
    EXPECT_EQ(platform.readFileLimited(c.path, c.limit, read), c.read)
        << c.path << " limit " << c.limit;
    EXPECT_EQ(read, c.contents) << c.path;
  }
  EXPECT_TRUE(platform.events.empty());
}

TEST(FakePlatformTest, ReplacesAreKeptAndJournaled) {
  FakePlatform platform;
  platform.files = {{"/inst/old.txt", "old\r\n"}};
  platform.unreplaceable = {"/inst/stuck.txt"};
  platform.directories = {"/inst/sub"};

  EXPECT_TRUE(platform.replaceFile("/inst/old.txt", "new\r\n"));
  EXPECT_TRUE(platform.replaceFile("/inst/fresh.txt", "\0\r\n"s));
  // Refused as POSIX refuses them: EACCES unless chosen, EISDIR for a
  // directory.
  EXPECT_EQ(platform.replaceFile("/inst/stuck.txt", "lost\r\n").error, 13);
  EXPECT_EQ(platform.replaceFile("/inst/sub", "lost\r\n").error, 21);

  EXPECT_EQ(platform.files,
            (std::map<std::string, std::string>{{"/inst/fresh.txt", "\0\r\n"s},
                                                {"/inst/old.txt", "new\r\n"}}));
  std::string read;
  EXPECT_TRUE(platform.readFileLimited("/inst/old.txt", 100, read));
  EXPECT_EQ(read, "new\r\n");
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{
                "replace /inst/old.txt", "replace /inst/fresh.txt",
                "replace /inst/stuck.txt", "replace /inst/sub"}));
}

TEST(FakePlatformTest, AFailedReplaceReportsTheChosenNumber) {
  FakePlatform platform;
  platform.unreplaceable = {"/inst/full.txt"};
  platform.replaceError = 28;
  FileResult result = platform.replaceFile("/inst/full.txt", "lost\r\n");
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error, 28);
  EXPECT_TRUE(platform.files.empty());
  EXPECT_EQ(platform.replaceFile("/inst/fine.txt", "kept\r\n").error, 0);
}

TEST(FakePlatformTest, AppendsAreKeptAndJournaled) {
  FakePlatform platform;
  platform.files = {{"/inst/a.log", "one\r\n"}};
  platform.unappendable = {"/inst/stuck.log"};
  platform.directories = {"/inst/sub"};
  EXPECT_TRUE(platform.appendToFile("/inst/a.log", "two\r\n"));
  EXPECT_TRUE(platform.appendToFile("/inst/new.log", "first\r\n"));
  EXPECT_EQ(platform.appendToFile("/inst/stuck.log", "lost\r\n").error, 13);
  platform.appendError = 28;
  EXPECT_EQ(platform.appendToFile("/inst/stuck.log", "lost\r\n").error, 28);
  EXPECT_EQ(platform.appendToFile("/inst/sub", "lost\r\n").error, 21);
  EXPECT_EQ(platform.files, (std::map<std::string, std::string>{
                                {"/inst/a.log", "one\r\ntwo\r\n"},
                                {"/inst/new.log", "first\r\n"}}));
  EXPECT_EQ(
      platform.events,
      (std::vector<std::string>{"append /inst/a.log", "append /inst/new.log",
                                "append /inst/stuck.log",
                                "append /inst/stuck.log", "append /inst/sub"}));
}

TEST(FakePlatformTest, OwnersUserAndAReadThatAnotherProcessFollows) {
  FakePlatform platform;
  platform.files = {{"/inst/mine", "m"}, {"/inst/theirs", "t"}};
  platform.foreign = {"/inst/theirs"};
  EXPECT_EQ(platform.userName(), "nagios");
  const struct {
    const char* path;
    bool currentUser;
    int error;
  } cases[] = {
      {"/inst/mine", true, 0},
      {"/inst/theirs", false, 0},
      {"/inst/missing", false, 2},
  };
  for (const auto& c : cases) {
    FileOwner owner = platform.fileOwner(c.path);
    EXPECT_EQ(owner.currentUser, c.currentUser) << c.path;
    EXPECT_EQ(owner.error, c.error) << c.path;
  }
  // The hook runs after the read: the read gives the old contents, the
  // next one the new.
  std::vector<std::string> seen;
  platform.afterRead = [&](const std::string& path) {
    seen.push_back(path);
    platform.files[path] += "+";
  };
  std::string read;
  EXPECT_TRUE(platform.readFileLimited("/inst/mine", 100, read));
  EXPECT_EQ(read, "m");
  EXPECT_FALSE(platform.readFileLimited("/inst/missing", 100, read));
  EXPECT_TRUE(platform.readFileLimited("/inst/mine", 100, read));
  EXPECT_EQ(read, "m+");
  EXPECT_EQ(seen, (std::vector<std::string>{"/inst/mine", "/inst/mine"}));
  EXPECT_TRUE(platform.events.empty());
}

}  // namespace
}  // namespace dravik
