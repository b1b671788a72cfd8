#include "testing/files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dravik {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix, mode_t mode) {
  std::string pattern =
      (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern);
  }
  path_ = pattern;
  if (mode != 0700) ::chmod(pattern.c_str(), mode);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void spill(const fs::path& path, std::string_view contents) {
  std::ofstream(path, std::ios::binary)
      .write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.insert(entry->path().filename().string());
  }
  return names;
}

void create(const fs::path& path, const Entry& entry) {
  if (entry.contents) {
    spill(path, *entry.contents);
  } else {
    fs::create_directories(path);
  }
  ::chmod(path.c_str(), entry.mode);
}

}  // namespace dravik
