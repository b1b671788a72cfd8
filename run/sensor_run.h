// One run of the sensor: the order of its steps and where it ends.
#ifndef DRAVIK_RUN_SENSOR_RUN_H_
#define DRAVIK_RUN_SENSOR_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plc/plc_client.h"
#include "report/result_document.h"
#include "run/command_line.h"

namespace dravik {

// The whole run for the command-line `arguments` (without the program
// name), on `platform` and `client`. `startMs` is the first reading of the
// platform's monotonic clock, from which the profile's time limit counts.
// Always returns the exit status 0.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs);
// The same, with the clock read on entry.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client);

// Where a run reads and keeps its files and how long it may take: the
// sensor's installation directory holds all of them; the plugin has a
// folder for the profiles and one for what it writes.
struct RunPlace {
  std::string profileDirectory;
  // The trace file and the change watch's records.
  std::string stateDirectory;
  // Before each change record's name.
  std::string recordPrefix;
  // The time limit in seconds when the profile sets none, and one that
  // overrides the profile's; 0 for none.
  int defaultLimitSeconds = 0;
  int overrideLimitSeconds = 0;
  // A trace file that cannot be created ends the run as an error of the
  // document, instead of with the sensor's own line on standard output.
  bool traceFailureInDocument = false;
};

// The run from reading the profile at `place` on, for the request
// `request`, writing into `document`: everything but finding the
// installation and finishing the output.
void runFromProfile(const CommandLine& request, const RunPlace& place,
                    Platform& platform, PlcClient& client, int64_t startMs,
                    ResultDocument& document);

}  // namespace dravik

#endif  // DRAVIK_RUN_SENSOR_RUN_H_
