// The platform of the running process. One implementation per system,
// picked by the build: real_platform_posix.cpp or real_platform_win32.cpp.
#ifndef DRAVIK_PLATFORM_REAL_PLATFORM_H_
#define DRAVIK_PLATFORM_REAL_PLATFORM_H_

#include "platform/platform.h"

namespace dravik {

class RealPlatform : public Platform {
 public:
  // Prepares the process: standard output in binary mode, and a broken pipe
  // that does not end the process by a signal.
  RealPlatform();

  void writeLine(std::string_view text) override;
  std::string currentDirectory() override;
  bool isFile(const std::string& path) override;
  bool readLines(const std::string& path,
                 std::vector<std::string>& lines) override;
  std::unique_ptr<OutputFile> createFile(const std::string& path) override;
  TimeOfDay timeOfDay() override;
  void sleepMs(int milliseconds) override;
  void handleWindowMessages() override;
};

}  // namespace dravik

#endif  // DRAVIK_PLATFORM_REAL_PLATFORM_H_
