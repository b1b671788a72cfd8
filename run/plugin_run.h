// The sensor as a monitoring plugin (check_dravik): the plugin's options,
// then the sensor's own arguments, and the plugin's output and exit status.
#ifndef DRAVIK_RUN_PLUGIN_RUN_H_
#define DRAVIK_RUN_PLUGIN_RUN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "plc/plc_client.h"

namespace dravik {

inline constexpr std::string_view kPluginName = "check_dravik";
inline constexpr std::string_view kPluginUsage =
    "check_dravik [-t SECONDS] [--home DIR] [--state DIR] PROFILE "
    "TYPE,[NoChk] [Blocks=LIST] [Watch[=MINUTES]]";
inline constexpr std::string_view kPluginApproveUsage =
    "check_dravik [--home DIR] [--state DIR] --approve PROFILE "
    "TYPE,[NoChk] [Blocks=LIST]";
inline constexpr std::string_view kPluginStationUsage =
    "check_dravik [-t SECONDS] [--home DIR] [--state DIR] [--warn-key-run-p] "
    "[--warn-protection-below LEVEL] PROFILE CPU, [Watch[=MINUTES]]";
inline constexpr std::string_view kDefaultHome = "/etc/dravik";
inline constexpr std::string_view kDefaultState = "/var/lib/dravik";
// Below the 60 s after which Nagios and Icinga kill a check by default.
inline constexpr int kPluginDefaultLimitSeconds = 50;

// True when the program was started as the plugin: `programName` (the base
// name it was started as) is "check_dravik"; on Windows without regard to
// case and with or without ".exe".
bool isPluginName(std::string_view programName);

// The whole plugin run for the command-line `arguments` (without the
// program name). Returns the exit status: 0 OK, 1 WARNING, 2 CRITICAL,
// 3 UNKNOWN. The arguments after the options must be exactly what
// kPluginUsage shows, each at most once: anything else is a usage error
// (UNKNOWN) that names the argument, before any file is read or the PLC is
// reached. Checked, they are read as the sensor reads its own.
// With the option "--approve" the arguments are those of kPluginApproveUsage
// (a Watch argument accepted and ignored): the check's change record in the
// state folder is approved (run/approval.h) instead of a run; the output is
// the approval's lines, each ending with LF, and the exit status 0, or,
// refused, "DRAVIK UNKNOWN - " and the line that says why, and 3.
int runPlugin(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs);

}  // namespace dravik

#endif  // DRAVIK_RUN_PLUGIN_RUN_H_
