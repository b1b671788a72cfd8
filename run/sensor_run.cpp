#include "run/sensor_run.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "report/result_document.h"
#include "run/approval.h"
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

// The command lines the sensor takes.
const std::vector<std::string> kSynopsis = {
    "Usage: dravik PROFILE TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]",
    "       dravik --approve PROFILE TYPE,[NoChk] [Blocks=LIST]",
    "       dravik --help (-h) | --version (-V)",
};

// The usage, the files a run reads and writes, and where the documentation
// is, as lines ending in CR LF like all the sensor writes.
void writeUsage(Platform& console) {
  for (size_t i = 0; i < kSynopsis.size(); ++i) {
    console.writeLine(kSynopsis[i]);
    // The station's form, in the help only: a refused command line's
    // synopsis is left as it was.
    if (i == 0)
      console.writeLine("       dravik PROFILE CPU, [Watch[=MINUTES]]");
  }
  const std::vector<std::string> usage = {
      "Reports the load-memory size of each program block of one type of a",
      "Siemens S7 PLC or LOGO! to a network monitor, in the style of the",
      "installation: PRTG's EXE/XML result, Statistic or Context lines. Every",
      "run ends with exit status 0 and tells a failure in its output.",
      "  PROFILE          the profile's file name in the installation",
      "                   directory; the diagnostic profile Profiler.Prf also",
      "                   writes the trace",
      "  TYPE,[NoChk]     OB, FB, FC, DB, SFB, SFC or SDB and a comma",
      "  CPU,             the station instead of blocks: the operating mode,",
      "                   key switch, protection level and the CPU's",
      "                   identity (Blocks= is ignored); with Watch also",
      "                   its changes (program and hardware checksums,",
      "                   firmware, memory card, ...) and the CPU's new",
      "                   diagnostic events",
      "  Blocks=LIST      only these blocks, such as Blocks=1-49,200",
      "  Watch[=MINUTES]  report the blocks changed since the last watched",
      "                   run, each change in every run for MINUTES, 0 to",
      "                   10080 (60 without)",
      "  --approve        approve, without the PLC, the changes held in the",
      "                   change record of PROFILE TYPE, [Blocks=LIST] or",
      "                   of PROFILE CPU,: they are no longer reported.",
      "                   Writes the record's path and each item approved,",
      "                   which its log (*.log) keeps; exit status 0, or 1",
      "                   when refused. A Watch argument is accepted and",
      "                   ignored",
      "Files:",
      "  Dravik.Style     makes the working directory the installation",
      "                   directory; its first line names the style",
      "  " + nativePath(std::string(kRootFile)),
      "                   names the monitor's root when the working",
      "                   directory is no installation; the installation is",
      "                   searched below it",
      "  The installation directory holds the profiles, Profiler.Prf, the",
      "  trace Profiler.Trc, the change records (*.watch) and the logs of",
      "  their approvals (*.watch.log).",
      "Documentation: " + std::string(kDocumentation),
  };
  for (const std::string& line : usage) console.writeLine(line);
}

// "--approve" and the sensor's arguments: approves the record a watched
// run of them keeps in the installation directory. Exit status 0 when
// approved, else 1 after one line saying why (and the synopsis for a
// command line it refuses).
int approve(const std::vector<std::string>& arguments, Platform& console) {
  const std::vector<std::string> sensorArguments(arguments.begin() + 1,
                                                 arguments.end());
  const std::string mistake = sensorArguments.empty()
                                  ? std::string("no profile given")
                                  : strictArgumentMistake(sensorArguments);
  if (!mistake.empty()) {
    console.writeLine(mistake);
    for (const std::string& line : kSynopsis) console.writeLine(line);
    return 1;
  }
  InstallationSearch search = findInstallation(console);
  if (!search.installation) {
    console.writeLine(search.failure);
    return 1;
  }
  Approval approval = approveRecord(console, search.installation->directory, "",
                                    readCommandLine(sensorArguments));
  for (const std::string& line : approval.lines) console.writeLine(line);
  return approval.approved ? 0 : 1;
}

}  // namespace

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client) {
  return runSensor(arguments, platform, client,
                   platform.monotonicMilliseconds());
}

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs) {
  if (!arguments.empty() && arguments[0] == kApproveOption) {
    return approve(arguments, platform);
  }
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
