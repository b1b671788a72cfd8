// One run of the sensor: its state and the order of its steps.
#ifndef DRAVIK_RUN_SENSOR_RUN_H_
#define DRAVIK_RUN_SENSOR_RUN_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "plc/plc_session.h"
#include "plc/s7_client.h"
#include "report/result_document.h"
#include "report/trace_log.h"
#include "run/profile.h"

namespace dravik {

inline constexpr std::string_view kProgramName = "Dravik";
inline constexpr std::string_view kProgramVersion = "3.2";
inline constexpr std::string_view kBuildDate = "18.01.22";

// The state of one run; one per process. `platform` and `client` must
// outlive it.
struct SensorRun {
  SensorRun(Platform& platform, S7Client& client)
      : platform(platform), document(platform), trace(platform),
        session(client) {}

  Platform& platform;

  std::string installationDirectory;
  std::string profilePath;

  std::string parameterText;
  std::string firstArgument;
  std::string rest;
  std::string secondField;
  std::string blockType;
  int blockTypeIndex = 0;
  bool noCheck = false;
  bool traceRequested = false;

  // Channel names of the blocks, entry 1 first; filled entries only.
  std::vector<std::string> blockTable;

  ResultDocument document;
  TraceLog trace;
  ProfileSettings profile;
  PlcSession session;
};

// The whole run for the command-line `arguments` (without the program
// name). Always returns the exit status 0.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              S7Client& client);

}  // namespace dravik

#endif  // DRAVIK_RUN_SENSOR_RUN_H_
