#include "testing/sensor_launcher.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testing/programs.h"

namespace dravik {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

SensorLauncher SensorLauncher::fromEnvironment() {
  SensorLauncher launcher;
  launcher.exe_ = environment("DRAVIK_EXE");
  if (!launcher.windows()) {
    launcher.program_ = kSensorProgram;
    return launcher;
  }
  launcher.program_ = environment("DRAVIK_WINE");
  std::string prefix = environment("WINEPREFIX");
  if (launcher.program_.empty() || prefix.empty()) {
    throw std::runtime_error(
        "DRAVIK_EXE is set, but DRAVIK_WINE or WINEPREFIX is not: run the "
        "Windows tests through scripts/wine-env.sh");
  }
  launcher.exe_ = fs::absolute(launcher.exe_).string();
  if (!fs::is_regular_file(launcher.exe_)) {
    throw std::runtime_error("DRAVIK_EXE names no file: " + launcher.exe_ +
                             " (make windows builds it)");
  }
  launcher.driveC_ = fs::path(prefix) / "drive_c";
  return launcher;
}

SensorLauncher SensorLauncher::asPlugin(const fs::path& folder) const {
  SensorLauncher plugin = *this;
  if (windows()) {
    // Windows users cannot make links; the zip carries a copy.
    plugin.exe_ = fs::absolute(folder / "check_dravik.exe").string();
    fs::copy_file(exe_, plugin.exe_, fs::copy_options::overwrite_existing);
  } else {
    fs::path link = fs::absolute(folder / "check_dravik");
    fs::remove(link);
    fs::create_symlink(program_, link);
    plugin.program_ = link.string();
  }
  return plugin;
}

RunResult SensorLauncher::run(const std::vector<std::string>& args,
                              const fs::path& workingDirectory,
                              int timeLimitSeconds) const {
  RunResult result = start(args, workingDirectory)->finish(timeLimitSeconds);
  // dravik ends with status 0 on every path and writes before it ends; as
  // the plugin it writes before every status, 1 (WARNING) included. Now and
  // then Wine itself fails to start it, with status 1 and not a byte
  // written: such a start is made once more, and said so. A sensor that
  // really ends that way fails the second start too.
  if (windows() && result.exitStatus == 1 && result.output.empty() &&
      !result.timedOut) {
    std::fprintf(stderr,
                 "wine: %s ended with status 1 and wrote nothing; "
                 "starting it once more\n",
                 fs::path(exe_).filename().string().c_str());
    result = start(args, workingDirectory)->finish(timeLimitSeconds);
  }
  return result;
}

std::unique_ptr<ChildProcess> SensorLauncher::start(
    const std::vector<std::string>& args,
    const fs::path& workingDirectory) const {
  std::vector<std::string> command;
  if (windows()) command.push_back(exe_);
  command.insert(command.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(
      program_, command,
      ChildOptions{.workingDirectory = workingDirectory.string()});
}

std::string SensorLauncher::messagePath(const fs::path& path) const {
  if (!windows()) return path.string();
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

}  // namespace dravik
