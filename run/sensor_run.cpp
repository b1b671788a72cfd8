#include "run/sensor_run.h"

#include "plc/block_survey.h"
#include "plc/plc_session.h"
#include "run/command_line.h"
#include "run/installation.h"
#include "run/profile.h"

namespace dravik {

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client) {
  return runSensor(arguments, platform, client,
                   platform.monotonicMilliseconds());
}

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs) {
  SensorRun run(platform, client);
  run.session.startMs = startMs;
  // Times and dates are always written in the fixed formats of util/text.h.
  readCommandLine(run, arguments);

  if (!locateInstallation(run)) return 0;
  run.profilePath = joinPath(run.installationDirectory, run.firstArgument);
  if (!readProfile(run, run.profilePath)) return 0;
  if (!selectBlocks(run, arguments)) return 0;
  if (run.traceRequested && !run.trace.startTrace(run.installationDirectory)) {
    return 0;
  }

  const ProfileSettings& profile = run.profile;
  run.trace.trace("VEY " + std::string(kProgramName) + " Ver " +
                  std::string(kProgramVersion) + " / " +
                  std::string(kBuildDate));
  run.trace.trace("VEY Params: " +
                  traceParameterText(run.parameterText, profile.profileName));
  run.trace.trace("VEY IP=" + profile.address + ",SPS=" + profile.plcType);
  run.trace.trace("SPS Starting Connection...");

  createClient(run);
  cutFields(run);
  run.document.open();

  if (connect(run)) {
    if (profile.plcType != kLogoType && !readClock(run)) return 0;
    collectBlocks(run, run.blockTypeIndex);
    mergeDescriptions(run);
    writeSummary(run);
    reportBlocks(run);
    disconnect(run);
  }

  run.document.close();
  run.trace.trace("SPS Ending Connection...");
  destroyClient(run);
  run.trace.endTrace();
  return 0;
}

}  // namespace dravik
