#include "run/sensor_run.h"

#include <memory>
#include <optional>

#include "report/result_document.h"
#include "run/command_line.h"
#include "run/installation.h"
#include "run/profile_run.h"

namespace dravik {

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client) {
  return runSensor(arguments, platform, client,
                   platform.monotonicMilliseconds());
}

int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs) {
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
