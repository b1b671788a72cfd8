#include "run/sensor_run.h"

#include <memory>
#include <optional>

#include "plc/block_survey.h"
#include "plc/deadline.h"
#include "plc/plc_family.h"
#include "plc/plc_session.h"
#include "report/result_document.h"
#include "report/trace_log.h"
#include "run/command_line.h"
#include "run/installation.h"
#include "run/profile.h"
#include "run/version.h"
#include "run/watch_step.h"

namespace dravik {
namespace {

constexpr std::string_view kInvalidSelection =
    "Error 1009: Block selection invalid...";

// The summary line of a survey.
std::string summaryText(const ProfileSettings& profile,
                        const CommandLine& request) {
  return "(SPS) " + profile.description +
         (request.noCheck ? ": Edit/Modify for " : ": List Sizes Blocks for ") +
         request.secondField;
}

// Lists the blocks, names them from the profile, writes the summary (only
// when no error has been reported) and then what each block gave. Under
// the watch, a run that writes its summary compares the blocks with the
// change record first, since the summary names the changes.
void surveyBlocks(const CommandLine& request, const ProfileSettings& profile,
                  const RunPlace& place, const std::string& profilePath,
                  Platform& platform, BlockSurvey& survey,
                  ResultDocument& document, TraceLog& trace) {
  const BlockSelection* selection =
      request.selection.selection ? &*request.selection.selection : nullptr;
  std::vector<BlockEntry> table =
      survey.listBlocks(request.blockType, selection);
  nameBlocks(platform, profilePath, request.blockType.text, table);
  if (!request.watch || document.errorReported()) {
    if (!document.errorReported()) {
      document.summary(summaryText(profile, request));
    }
    writeBlockOutcomes(survey.readBlockInfo(request.blockType, table),
                       document);
    return;
  }
  std::vector<BlockOutcome> outcomes =
      survey.readBlockInfo(request.blockType, table);
  writeWatchedSurvey(platform, place.stateDirectory, place.recordPrefix,
                     request, summaryText(profile, request), table, outcomes,
                     document, trace);
}

}  // namespace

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
  RunPlace place;
  place.profileDirectory = installation->directory;
  place.stateDirectory = installation->directory;
  runFromProfile(request, place, platform, client, startMs, *document);
  return 0;
}

void runFromProfile(const CommandLine& request, const RunPlace& place,
                    Platform& platform, PlcClient& client, int64_t startMs,
                    ResultDocument& document) {
  const std::string profilePath =
      joinPath(place.profileDirectory, request.firstArgument);
  std::optional<ProfileSettings> read =
      readProfile(platform, profilePath, document);
  if (!read) return;
  const ProfileSettings& profile = *read;
  document.describe(profile.description);
  // Checked after the profile, so that its errors come first.
  if (!request.selection.valid) {
    document.failBeforeOpen(kInvalidSelection);
    return;
  }
  TraceLog trace(platform);
  if (request.traceRequested) {
    if (!place.traceFailureInDocument) {
      if (!trace.startTrace(place.stateDirectory)) return;
    } else if (!trace.open(place.stateDirectory)) {
      document.failBeforeOpen(
          "Trace-File failed: " +
          joinPath(place.stateDirectory, std::string(kTraceFileName)));
      return;
    }
  }

  trace.trace("VEY " + std::string(kProgramName) + " Ver " +
              std::string(kProgramVersion) + " / " + std::string(kBuildDate));
  trace.trace("VEY Params: " +
              traceParameterText(request.parameterText, profile.profileName));
  trace.trace("VEY IP=" + profile.address + ",SPS=" + profile.plcType);
  trace.trace("SPS Starting Connection...");

  int limitSeconds = place.overrideLimitSeconds != 0
                         ? place.overrideLimitSeconds
                     : profile.maxTimeSeconds != 0 ? profile.maxTimeSeconds
                                                   : place.defaultLimitSeconds;
  Deadline deadline(platform, startMs, limitSeconds);
  PlcSession session(client, platform, trace, document, deadline);
  session.createClient();
  document.open();

  if (session.connect(connectionSettingsOf(profile))) {
    if (hasClock(profile.family) &&
        session.readClock() == ClockReading::Failed) {
      // A clock that cannot be read ends the run here.
      trace.trace("SPS " + std::string(kClockFailure));
      document.failAfterConnect(kClockFailure);
      session.disconnect();
      trace.trace("SPS Ending Connection...");
      session.destroyClient();
      trace.endTrace();
      return;
    }
    BlockSurvey survey(client, trace, document, deadline);
    surveyBlocks(request, profile, place, profilePath, platform, survey,
                 document, trace);
    session.disconnect();
  }

  document.close();
  trace.trace("SPS Ending Connection...");
  session.destroyClient();
  trace.endTrace();
}

}  // namespace dravik
