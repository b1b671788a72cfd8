// The sensor's entry: finds the installation, whose style gives the
// document, and runs from the profile on.
#ifndef DRAVIK_RUN_SENSOR_RUN_H_
#define DRAVIK_RUN_SENSOR_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plc/plc_client.h"

namespace dravik {

// The whole run for the command-line `arguments` (without the program
// name), on `platform` and `client`. `startMs` is the first reading of the
// platform's monotonic clock, from which the profile's time limit counts.
// Every run returns the exit status 0. A single argument "--help" or "-h"
// writes the usage, "--version" or "-V" the version, and nothing else
// happens. A first argument "--approve" approves the change record of the
// sensor whose arguments follow it (run/approval.h) instead of a run, and
// returns 0 when it was approved, else 1.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs);
// The same, with the clock read on entry.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client);

}  // namespace dravik

#endif  // DRAVIK_RUN_SENSOR_RUN_H_
