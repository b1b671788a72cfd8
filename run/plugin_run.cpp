#include "run/plugin_run.h"

#include <optional>

#include "plc/deadline.h"
#include "report/plugin_document.h"
#include "run/approval.h"
#include "run/command_line.h"
#include "run/profile.h"
#include "run/profile_run.h"
#include "run/version.h"
#include "util/text.h"

namespace dravik {
namespace {

constexpr int kUnknown = static_cast<int>(PluginState::Unknown);

// Before each change record's name: a sensor and a plugin check with the
// same arguments in one folder never consume each other's changes.
constexpr std::string_view kPluginRecordPrefix = "check_";

// The plugin's options, read before the sensor's arguments.
struct PluginOptions {
  std::string home{kDefaultHome};
  std::string state{kDefaultState};
  int limitSeconds = 0;  // -t; 0 when not given
  bool help = false;
  bool version = false;
  bool approve = false;
  // The station's warnings: the key switch in RUN-P, a protection level
  // below this (0: none).
  bool warnKeyInRunP = false;
  int warnProtectionBelow = 0;
  // One of the station's options was given.
  bool stationOption = false;
  // What is wrong with the command line; empty when nothing is.
  std::string mistake;
  // The sensor's arguments: the profile, the type and the rest.
  std::vector<std::string> sensorArguments;
};

// The option's value: "--home=DIR" or "--home DIR" (and "-tN" for -t).
std::optional<std::string> valueOf(const std::vector<std::string>& arguments,
                                   size_t& i, std::string_view longName,
                                   std::string_view shortName) {
  const std::string& argument = arguments[i];
  std::string withEquals = std::string(longName) + "=";
  if (argument.starts_with(withEquals)) {
    return argument.substr(withEquals.size());
  }
  if (!shortName.empty() && argument.starts_with(shortName) &&
      argument.size() > shortName.size()) {
    return argument.substr(shortName.size());
  }
  if (i + 1 >= arguments.size()) return std::nullopt;
  return arguments[++i];
}

bool isOption(const std::string& argument, std::string_view longName,
              std::string_view shortName) {
  return argument == longName ||
         argument.starts_with(std::string(longName) + "=") ||
         (!shortName.empty() && argument.starts_with(shortName));
}

PluginOptions readOptions(const std::vector<std::string>& arguments) {
  PluginOptions options;
  size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') break;
    if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "-V" || argument == "--version") {
      options.version = true;
    } else if (argument == kApproveOption) {
      options.approve = true;
    } else if (argument == "--warn-key-run-p") {
      options.warnKeyInRunP = true;
      options.stationOption = true;
    } else if (isOption(argument, "--warn-protection-below", "")) {
      options.stationOption = true;
      std::optional<std::string> value =
          valueOf(arguments, i, "--warn-protection-below", "");
      int32_t level = 0;
      if (!value || !parseDecimal(*value, level) || level < 1 || level > 3) {
        options.mistake = "--warn-protection-below takes a level from 1 to 3";
        return options;
      }
      options.warnProtectionBelow = level;
    } else if (isOption(argument, "--timeout", "-t")) {
      std::optional<std::string> value =
          valueOf(arguments, i, "--timeout", "-t");
      int32_t seconds = 0;
      if (!value || !parseDecimal(*value, seconds) ||
          seconds < kMinMaxTimeSeconds || seconds > kMaxMaxTimeSeconds) {
        options.mistake = "-t takes whole seconds from 1 to 3600";
        return options;
      }
      options.limitSeconds = seconds;
    } else if (isOption(argument, "--home", "")) {
      std::optional<std::string> value = valueOf(arguments, i, "--home", "");
      if (!value || value->empty()) {
        options.mistake = "--home takes a folder";
        return options;
      }
      options.home = *value;
    } else if (isOption(argument, "--state", "")) {
      std::optional<std::string> value = valueOf(arguments, i, "--state", "");
      if (!value || value->empty()) {
        options.mistake = "--state takes a folder";
        return options;
      }
      options.state = *value;
    } else {
      options.mistake = "unknown option " + argument;
      return options;
    }
  }
  options.sensorArguments.assign(arguments.begin() + static_cast<long>(i),
                                 arguments.end());
  if (!options.help && !options.version && options.sensorArguments.empty()) {
    options.mistake = "no profile given";
  }
  // An approval reaches no PLC: a time limit would mean nothing.
  if (options.approve && options.limitSeconds != 0) {
    options.mistake = "--approve takes no -t";
  }
  const bool station =
      options.sensorArguments.size() >= 2 &&
      options.sensorArguments[1] == std::string(kStationType) + ",";
  if (options.stationOption && (!station || options.approve) &&
      options.mistake.empty()) {
    options.mistake =
        std::string(options.warnKeyInRunP ? "--warn-key-run-p"
                                          : "--warn-protection-below") +
        " is for the station (CPU,) only";
  }
  return options;
}

// A usage error: "DRAVIK UNKNOWN - ", `mistake` and the usage it breaks.
int usageError(Platform& platform, const std::string& mistake,
               std::string_view usage) {
  platform.writeText("DRAVIK UNKNOWN - " + mistake +
                     "; usage: " + std::string(usage) + "\n");
  return kUnknown;
}

// --approve: approves the check's record in the state folder.
int approve(const PluginOptions& options, Platform& platform) {
  const std::string mistake = strictArgumentMistake(options.sensorArguments);
  if (!mistake.empty()) {
    return usageError(platform, mistake, kPluginApproveUsage);
  }
  if (!platform.isDirectory(options.state)) {
    platform.writeText("DRAVIK UNKNOWN - State folder " + options.state +
                       " missing\n");
    return kUnknown;
  }
  // The check's record, named as its runs name it.
  Approval approval =
      approveRecord(platform, options.state, kPluginRecordPrefix,
                    readCommandLine(options.sensorArguments));
  if (!approval.approved) {
    platform.writeText("DRAVIK UNKNOWN - " + approval.lines.front() + "\n");
    return kUnknown;
  }
  std::string text;
  for (const std::string& line : approval.lines) text += line + "\n";
  platform.writeText(text);
  return 0;
}

}  // namespace

bool isPluginName(std::string_view programName) {
#ifdef _WIN32
  std::string name = asciiLower(programName);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name == kPluginName;
#else
  return programName == kPluginName;
#endif
}

int runPlugin(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs) {
  PluginOptions options = readOptions(arguments);
  if (!options.mistake.empty()) {
    return usageError(platform, options.mistake,
                      options.approve         ? kPluginApproveUsage
                      : options.stationOption ? kPluginStationUsage
                                              : kPluginUsage);
  }
  if (options.help) {
    platform.writeText(
        "Usage: " + std::string(kPluginUsage) + "\n       " +
        std::string(kPluginStationUsage) + "\n       " +
        std::string(kPluginApproveUsage) +
        "\n"
        "Reports the program blocks of one type of a Siemens S7 PLC as a\n"
        "monitoring plugin: exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 "
        "UNKNOWN.\n"
        "With CPU, it reports the station instead: the operating mode (STOP,\n"
        "HOLD or DEFECT CRITICAL, STARTUP WARNING), the key switch, the\n"
        "protection level and the CPU's identity; with Watch also what\n"
        "changed there (CRITICAL while held) and its new diagnostic events.\n"
        "  -t, --timeout SECONDS  time limit of the run, 1 to 3600 (default:\n"
        "                         the profile's SPS-MaxTime, else 50)\n"
        "  --home DIR             where the profiles are (default " +
        std::string(kDefaultHome) +
        ")\n"
        "  --state DIR            where the trace file and the change records\n"
        "                         are written (default " +
        std::string(kDefaultState) +
        ")\n"
        "  --approve              approve, without the PLC, the changes held "
        "in\n"
        "                         the check's change record: they are no "
        "longer\n"
        "                         reported. Writes the record's path and each\n"
        "                         item approved, which its log (*.log) keeps;\n"
        "                         exit status 0, or 3 when refused. A Watch\n"
        "                         argument is accepted and ignored\n"
        "  --warn-key-run-p       CPU,: WARNING when the key switch is in "
        "RUN-P\n"
        "  --warn-protection-below LEVEL\n"
        "                         CPU,: WARNING when the valid protection\n"
        "                         level is below LEVEL (1 to 3)\n"
        "  -h, --help             this text\n"
        "  -V, --version          the version\n");
    return kUnknown;
  }
  if (options.version) {
    platform.writeText(std::string(kPluginName) + " " +
                       std::string(kProgramVersion) + "\n");
    return kUnknown;
  }

  if (options.approve) return approve(options, platform);

  const std::string mistake = strictArgumentMistake(options.sensorArguments);
  if (!mistake.empty()) {
    const bool station =
        options.sensorArguments.size() >= 2 &&
        options.sensorArguments[1] == std::string(kStationType) + ",";
    return usageError(platform, mistake,
                      station ? kPluginStationUsage : kPluginUsage);
  }

  const CommandLine request = readCommandLine(options.sensorArguments);
  PluginDocument document(platform, request.blockType.text);
  document.warnOnStation(options.warnKeyInRunP, options.warnProtectionBelow);
  if (!platform.isDirectory(options.home)) {
    document.fail(Condition(ConditionKind::Installation,
                            "Home folder " + options.home + " missing"));
    return static_cast<int>(document.finish());
  }
  // Only a run that writes there needs it.
  if ((request.watch || request.traceRequested) &&
      !platform.isDirectory(options.state)) {
    document.fail(Condition(ConditionKind::Installation,
                            "State folder " + options.state + " missing"));
    return static_cast<int>(document.finish());
  }
  RunSettings settings;
  settings.profileDirectory = options.home;
  settings.stateDirectory = options.state;
  settings.recordPrefix = kPluginRecordPrefix;
  settings.defaultLimitSeconds = kPluginDefaultLimitSeconds;
  settings.overrideLimitSeconds = options.limitSeconds;
  runFromProfile(request, settings, platform, client, startMs, document);
  return static_cast<int>(document.finish());
}

}  // namespace dravik
