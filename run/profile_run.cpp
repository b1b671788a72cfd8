#include "run/profile_run.h"

#include <optional>

#include "plc/block_survey.h"
#include "plc/deadline.h"
#include "plc/plc_family.h"
#include "plc/plc_requests.h"
#include "plc/plc_session.h"
#include "plc/station_survey.h"
#include "report/trace_log.h"
#include "run/profile.h"
#include "run/station_watch_step.h"
#include "run/version.h"
#include "run/watch_step.h"

namespace dravik {
namespace {

constexpr std::string_view kInvalidSelection =
    "Error 1009: Block selection invalid...";
constexpr std::string_view kInvalidWatch =
    "Error 1012: Watch argument invalid...";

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
                  const RunSettings& settings, const std::string& profilePath,
                  Platform& platform, PlcRequests& requests) {
  ResultDocument& document = requests.document();
  BlockSurvey survey(requests);
  const BlockSelection* selection =
      request.selection.selection ? &*request.selection.selection : nullptr;
  std::vector<BlockEntry> table =
      survey.listBlocks(request.blockType, selection);
  nameBlocks(platform, profilePath, request.blockType.text, table);
  if (!request.watch || document.errorReported()) {
    if (!document.errorReported()) {
      document.summary(summaryText(profile, request));
    }
    writeBlockOutcomes(request.blockType,
                       survey.readBlockInfo(request.blockType, table),
                       document);
    return;
  }
  std::vector<BlockOutcome> outcomes =
      survey.readBlockInfo(request.blockType, table);
  writeWatchedSurvey(platform, settings.stateDirectory, settings.recordPrefix,
                     request, summaryText(profile, request), table, outcomes,
                     document, requests.trace());
}

// Reads the station and writes what it found: the summary and channels of
// the parts served, then each part that failed. A connection that fails or
// a time limit that runs out has been reported and leaves the rest out.
void surveyStation(const CommandLine& request, const ProfileSettings& profile,
                   const RunSettings& settings, const PlcSession& session,
                   Platform& platform, PlcRequests& requests) {
  if (hasClock(profile.family)) {
    requests.trace().trace(
        clockOffsetLine(session.plcTime(), platform.localSeconds()));
  }
  ResultDocument& document = requests.document();
  if (request.watch) {
    const StationWatchPlan plan = planStationWatch(
        platform, settings.stateDirectory, settings.recordPrefix, request,
        profile.readIdentity, requests.trace());
    StationReading reading =
        StationSurvey(requests).read(profile.family, plan.extras);
    if (reading.ended) return;
    writeWatchedStation(platform, plan, request, reading, profile.description,
                        document, requests.trace());
    return;
  }
  StationReading reading = StationSurvey(requests).read(profile.family);
  if (reading.ended) return;
  document.station(stationStatusOf(reading, profile.description));
  for (std::string& failure : reading.failures) {
    document.report(
        Condition(ConditionKind::StationAnswer, std::move(failure)));
  }
}

}  // namespace

void runFromProfile(const CommandLine& request, const RunSettings& settings,
                    Platform& platform, PlcClient& client, int64_t startMs,
                    ResultDocument& document) {
  const std::string profilePath =
      joinPath(settings.profileDirectory, request.firstArgument);
  std::optional<ProfileSettings> read =
      readProfile(platform, profilePath, document);
  if (!read) return;
  const ProfileSettings& profile = *read;
  document.describe(profile.description);
  // Checked after the profile, so that its errors come first.
  if (!request.selection.valid) {
    document.fail(
        Condition(ConditionKind::Selection, std::string(kInvalidSelection)));
    return;
  }
  if (!request.watchValid) {
    document.fail(Condition(ConditionKind::Usage, std::string(kInvalidWatch)));
    return;
  }
  TraceLog trace(platform);
  if (request.traceRequested && !trace.open(settings.stateDirectory)) {
    document.traceFileFailed(
        joinPath(settings.stateDirectory, std::string(kTraceFileName)));
    return;
  }

  trace.trace("VEY " + std::string(kProgramName) + " Ver " +
              std::string(kProgramVersion) + " / " + std::string(kBuildDate));
  trace.trace("VEY Params: " +
              traceParameterText(request.parameterText, profile.profileName));
  trace.trace("VEY IP=" + profile.address + ",SPS=" + profile.plcType);
  trace.trace("SPS Starting Connection...");

  int limitSeconds =
      settings.overrideLimitSeconds != 0 ? settings.overrideLimitSeconds
      : profile.maxTimeSeconds != 0      ? profile.maxTimeSeconds
                                         : settings.defaultLimitSeconds;
  Deadline deadline(platform, startMs, limitSeconds);
  PlcRequests requests(client, trace, document, deadline);
  PlcSession session(requests, platform);
  session.createClient();
  document.open();

  if (session.connect(connectionSettingsOf(profile))) {
    if (hasClock(profile.family) &&
        session.readClock() == ClockReading::Failed) {
      // A clock that cannot be read ends the run here.
      trace.trace("SPS " + std::string(kClockFailure));
      document.fail(
          Condition(ConditionKind::Clock, std::string(kClockFailure)));
    } else if (request.station) {
      surveyStation(request, profile, settings, session, platform, requests);
    } else {
      surveyBlocks(request, profile, settings, profilePath, platform, requests);
    }
    session.disconnect();
  }

  // Every end of a run once the client exists: the document ends (unless
  // a failure has ended it), the connection's last trace line, the client
  // released, the trace closed.
  if (!document.ended()) document.close();
  trace.trace("SPS Ending Connection...");
  session.destroyClient();
  trace.endTrace();
}

}  // namespace dravik
