// dravik: reports the load-memory size of every program block of one type
// held in a Siemens S7 PLC or LOGO!, for network monitors.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "plc/snap7_client.h"
#include "run/plugin_run.h"
#include "run/sensor_run.h"

int main(int argc, char** argv) {
  dravik::RealPlatform platform;
  // The profile's time limit counts from here.
  int64_t startMs = platform.monotonicMilliseconds();
  dravik::Snap7Client client;
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Started as check_dravik (a link or a copy), it is a monitoring plugin.
  if (dravik::isPluginName(
          dravik::startedProgramName(argc > 0 ? argv[0] : nullptr))) {
    return dravik::runPlugin(arguments, platform, client, startMs);
  }
  return dravik::runSensor(arguments, platform, client, startMs);
}
