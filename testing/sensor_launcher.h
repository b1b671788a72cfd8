// How end-to-end tests start the built sensor. The same cases run the native
// build, or dravik.exe under Wine when the environment names one:
//   DRAVIK_EXE   the Windows build to run; unset for the native build
//   DRAVIK_WINE  the wine command (absolute path)
//   WINEPREFIX   a throwaway prefix; never a user's own
// scripts/wine-env.sh sets up the last two. The same build also runs as the
// monitoring plugin check_dravik (asPlugin). POSIX only.
#ifndef DRAVIK_TESTING_SENSOR_LAUNCHER_H_
#define DRAVIK_TESTING_SENSOR_LAUNCHER_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace dravik {

class SensorLauncher {
 public:
  // The sensor the environment asks for. Throws std::runtime_error when
  // DRAVIK_EXE is set without DRAVIK_WINE or WINEPREFIX.
  static SensorLauncher fromEnvironment();

  // The same build started as the monitoring plugin: a symbolic link
  // `folder`/check_dravik to the native program, or under Wine a copy
  // `folder`/check_dravik.exe of dravik.exe, as the packages install them.
  // `folder` must outlive the runs. Throws std::filesystem::filesystem_error
  // when the link or copy cannot be made.
  SensorLauncher asPlugin(const std::filesystem::path& folder) const;

  // True when the sensor runs as dravik.exe under Wine.
  bool windows() const { return !exe_.empty(); }
  // The Wine prefix's drive C: folder; empty for the native build.
  const std::filesystem::path& driveC() const { return driveC_; }

  // Runs the sensor with `args` in `workingDirectory` to its end, killed
  // when it runs past `timeLimitSeconds`.
  RunResult run(const std::vector<std::string>& args,
                const std::filesystem::path& workingDirectory,
                int timeLimitSeconds) const;
  // Starts the sensor, for a test that acts while it runs.
  std::unique_ptr<ChildProcess> start(
      const std::vector<std::string>& args,
      const std::filesystem::path& workingDirectory) const;

  // `path` as the sensor names it in its messages: unchanged for the native
  // build; under Wine on drive Z:, which is the Unix root ("Z:\tmp\x").
  std::string messagePath(const std::filesystem::path& path) const;

 private:
  std::string program_;           // what is executed
  std::string exe_;               // dravik.exe under Wine, else empty
  std::filesystem::path driveC_;  // Wine's drive C:, else empty
};

}  // namespace dravik

#endif  // DRAVIK_TESTING_SENSOR_LAUNCHER_H_
