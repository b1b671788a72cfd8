// Files for tests: a temporary folder that goes with its contents, reading
// and writing a file byte for byte, listing a folder, and putting a file or
// folder in place with its mode.
#ifndef DRAVIK_TESTING_FILES_H_
#define DRAVIK_TESTING_FILES_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace dravik {

// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  // A folder named `prefix` and six random characters, with `mode` (only
  // its owner may enter it unless the mode says otherwise). Throws
  // std::runtime_error when it cannot be made.
  explicit TempFolder(std::string_view prefix, mode_t mode = 0700);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// Writes `contents` byte for byte, replacing the file.
void spill(const std::filesystem::path& path, std::string_view contents);

// The names of the entries in `folder`, sorted; empty when it cannot be
// listed.
std::set<std::string> namesIn(const std::filesystem::path& folder);

// A file, or without contents a folder, that a test puts in place.
struct Entry {
  std::string name;
  std::optional<std::string> contents;  // nothing: a folder
  mode_t mode = 0644;
};

// Makes `entry` at `path` (its name is not used here) and gives it its
// mode.
void create(const std::filesystem::path& path, const Entry& entry);

}  // namespace dravik

#endif  // DRAVIK_TESTING_FILES_H_
