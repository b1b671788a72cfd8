// The run from the profile on, which the sensor and the plugin share: read
// the profile, start the trace, connect, survey, compare under the watch,
// and end. Where the two differ, they hand in a value (RunSettings) or their
// own document.
#ifndef DRAVIK_RUN_PROFILE_RUN_H_
#define DRAVIK_RUN_PROFILE_RUN_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "plc/plc_client.h"
#include "report/result_document.h"
#include "run/command_line.h"

namespace dravik {

// Where a run reads and keeps its files and how long it may take: the
// sensor's installation directory holds all of them; the plugin has a
// folder for the profiles and one for what it writes.
struct RunSettings {
  std::string profileDirectory;
  // The trace file and the change watch's records.
  std::string stateDirectory;
  // Before each change record's name.
  std::string recordPrefix;
  // The time limit in seconds when the profile sets none, and one that
  // overrides the profile's; 0 for none.
  int defaultLimitSeconds = 0;
  int overrideLimitSeconds = 0;
};

// The run for `request` from reading its profile on, writing into
// `document`: everything but finding the installation and finishing the
// output. `startMs` is the reading of the platform's monotonic clock from
// which the time limit counts.
void runFromProfile(const CommandLine& request, const RunSettings& settings,
                    Platform& platform, PlcClient& client, int64_t startMs,
                    ResultDocument& document);

}  // namespace dravik

#endif  // DRAVIK_RUN_PROFILE_RUN_H_
