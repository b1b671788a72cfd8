#include "platform/fake_platform.h"

#include <algorithm>

#include "util/lines.h"

namespace dravik {
namespace {

// "hh:mm:ss ", the time of day that begins each trace line.
constexpr size_t kTimeLength = 9;

// POSIX's EISDIR, as rename answers a directory in the target's place.
constexpr int kDirectoryInThePlace = 21;
// POSIX's ENOENT.
constexpr int kNoSuchFile = 2;

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakePlatform& platform, std::string path)
      : platform_(platform), path_(std::move(path)) {}
  ~FakeOutputFile() override {
    platform_.openFiles.erase(path_);
    platform_.journal->push_back("close " + path_);
  }
  FakeOutputFile(const FakeOutputFile&) = delete;
  FakeOutputFile& operator=(const FakeOutputFile&) = delete;

  void writeLine(std::string_view text) override {
    appendLine(platform_.written[path_], text);
    if (platform_.journalLines) {
      platform_.journal->push_back("trace " + std::string(text.substr(std::min(
                                                  kTimeLength, text.size()))));
    }
  }

 private:
  FakePlatform& platform_;
  std::string path_;
};

}  // namespace

void FakePlatform::writeLine(std::string_view text) {
  appendLine(console, text);
  if (journalLines) journal->push_back("doc " + std::string(text));
}

void FakePlatform::writeText(std::string_view bytes) {
  console.append(bytes);
  if (journalLines) journal->push_back("text " + std::string(bytes));
}

bool FakePlatform::isFile(const std::string& path) {
  return files.count(path) != 0;
}

bool FakePlatform::isDirectory(const std::string& path) {
  return directories.count(path) != 0;
}

bool FakePlatform::readLines(const std::string& path,
                             std::vector<std::string>& lines) {
  lines.clear();
  auto file = files.find(path);
  if (file == files.end() || unreadable.count(path) != 0) return false;
  lines = splitLines(file->second);
  return true;
}

bool FakePlatform::readFileLimited(const std::string& path, size_t maxBytes,
                                   std::string& contents) {
  contents.clear();
  auto file = files.find(path);
  if (file == files.end() || unreadable.count(path) != 0 ||
      file->second.size() > maxBytes) {
    return false;
  }
  contents = file->second;
  if (afterRead) afterRead(path);
  return true;
}

FileResult FakePlatform::replaceFile(const std::string& path,
                                     std::string_view contents) {
  journal->push_back("replace " + path);
  if (directories.count(path) != 0) return FileResult{kDirectoryInThePlace};
  if (unreplaceable.count(path) != 0) return FileResult{replaceError};
  files[path] = std::string(contents);
  return FileResult{};
}

FileResult FakePlatform::appendToFile(const std::string& path,
                                      std::string_view contents) {
  journal->push_back("append " + path);
  if (directories.count(path) != 0) return FileResult{kDirectoryInThePlace};
  if (unappendable.count(path) != 0) return FileResult{appendError};
  files[path] += contents;
  return FileResult{};
}

FileOwner FakePlatform::fileOwner(const std::string& path) {
  if (files.count(path) == 0) return FileOwner{false, kNoSuchFile};
  return FileOwner{foreign.count(path) == 0, 0};
}

std::unique_ptr<OutputFile> FakePlatform::createFile(const std::string& path) {
  journal->push_back("create " + path);
  if (uncreatable.count(path) != 0 || directories.count(path) != 0) {
    return nullptr;
  }
  written[path].clear();
  openFiles.insert(path);
  return std::make_unique<FakeOutputFile>(*this, path);
}

void FakePlatform::sleepMs(int milliseconds) {
  journal->push_back("sleep " + std::to_string(milliseconds));
  if (milliseconds > 0) monotonic += milliseconds;
}

void FakePlatform::handleWindowMessages() {
  journal->push_back("window messages");
}

}  // namespace dravik
