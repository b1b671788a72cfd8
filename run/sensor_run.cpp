#include "run/sensor_run.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "report/result_document.h"
#include "run/command_line.h"
#include "run/installation.h"
#include "run/profile_run.h"
#include "run/version.h"

namespace dravik {
namespace {

// Where the documentation is installed.
#ifdef _WIN32
constexpr std::string_view kDocumentation =
    "INSTALL.txt and docs\\, beside dravik.exe in the zip's folder";
#else
constexpr std::string_view kDocumentation =
    "/usr/share/doc/dravik and the manual page dravik(1)";
#endif

// The usage, the files a run reads and writes, and where the documentation
// is, as lines ending in CR LF like all the sensor writes.
void writeUsage(Platform& console) {
  const std::vector<std::string> usage = {
      "Usage: dravik PROFILE TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]",
      "       dravik --help (-h) | --version (-V)",
      "Reports the load-memory size of each program block of one type of a",
      "Siemens S7 PLC or LOGO! to a network monitor, in the style of the",
      "installation: PRTG's EXE/XML result, Statistic or Context lines. Every",
      "run ends with exit status 0 and tells a failure in its output.",
      "  PROFILE          the profile's file name in the installation",
      "                   directory; the diagnostic profile Profiler.Prf also",
      "                   writes the trace",
      "  TYPE,[NoChk]     OB, FB, FC, DB, SFB, SFC or SDB and a comma",
      "  Blocks=LIST      only these blocks, such as Blocks=1-49,200",
      "  Watch[=MINUTES]  report the blocks changed since the last watched",
      "                   run, each for MINUTES (0 to 10080, default 60)",
      "Files:",
      "  Dravik.Style     makes the working directory the installation",
      "                   directory; its first line names the style",
      "  " + nativePath(std::string(kRootFile)),
      "                   names the monitor's root when the working",
      "                   directory is no installation; the installation is",
      "                   searched below it",
      "  The installation directory holds the profiles, Profiler.Prf, the",
      "  trace Profiler.Trc and the change records (*.watch).",
      "Documentation: " + std::string(kDocumentation),
  };
  for (const std::string& line : usage) console.writeLine(line);
}

}  // namespace

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client) {
  return runSensor(arguments, platform, client,
                   platform.monotonicMilliseconds());
}

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs) {
  // Asked for alone, the usage and the version; with anything more the
  // arguments are the monitor's.
  if (arguments.size() == 1) {
    if (arguments[0] == "--help" || arguments[0] == "-h") {
      writeUsage(platform);
      return 0;
    }
    if (arguments[0] == "--version" || arguments[0] == "-V") {
      platform.writeLine("dravik " + std::string(kProgramVersion));
      return 0;
    }
  }
  // Times and dates are always written in the fixed formats of util/text.h.
  const CommandLine request = readCommandLine(arguments);

  std::optional<Installation> installation = locateInstallation(platform);
  if (!installation) return 0;
  std::unique_ptr<ResultDocument> document =
      makeResultDocument(installation->style, platform);
  // The installation directory holds the profiles, the trace and the
  // records alike.
  RunSettings settings;
  settings.profileDirectory = installation->directory;
  settings.stateDirectory = installation->directory;
  runFromProfile(request, settings, platform, client, startMs, *document);
  return 0;
}

}  // namespace dravik
