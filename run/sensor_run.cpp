#include "run/sensor_run.h"

#include <memory>
#include <optional>

#include "plc/block_survey.h"
#include "plc/deadline.h"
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
                  const std::string& directory, const std::string& profilePath,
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
  writeWatchedSurvey(platform, directory, "", request,
                     summaryText(profile, request), table, outcomes, document,
                     trace);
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
  const std::string profilePath =
      joinPath(installation->directory, request.firstArgument);
  std::optional<ProfileSettings> read =
      readProfile(platform, profilePath, *document);
  if (!read) return 0;
  const ProfileSettings& profile = *read;
  // Checked after the profile, so that its errors come first.
  if (!request.selection.valid) {
    document->failBeforeOpen(kInvalidSelection);
    return 0;
  }
  TraceLog trace(platform);
  if (request.traceRequested && !trace.startTrace(installation->directory)) {
    return 0;
  }

  trace.trace("VEY " + std::string(kProgramName) + " Ver " +
              std::string(kProgramVersion) + " / " + std::string(kBuildDate));
  trace.trace("VEY Params: " +
              traceParameterText(request.parameterText, profile.profileName));
  trace.trace("VEY IP=" + profile.address + ",SPS=" + profile.plcType);
  trace.trace("SPS Starting Connection...");

  Deadline deadline(platform, startMs, profile.maxTimeSeconds);
  PlcSession session(client, platform, trace, *document, deadline);
  session.createClient();
  document->open();

  if (session.connect(connectionSettingsOf(profile))) {
    if (profile.plcType != kLogoType &&
        session.readClock() == ClockReading::Failed) {
      // A clock that cannot be read ends the run here.
      trace.trace("SPS " + std::string(kClockFailure));
      document->failAfterConnect(kClockFailure);
      session.disconnect();
      trace.trace("SPS Ending Connection...");
      session.destroyClient();
      trace.endTrace();
      return 0;
    }
    BlockSurvey survey(client, trace, *document, deadline);
    surveyBlocks(request, profile, installation->directory, profilePath,
                 platform, survey, *document, trace);
    session.disconnect();
  }

  document->close();
  trace.trace("SPS Ending Connection...");
  session.destroyClient();
  trace.endTrace();
  return 0;
}

}  // namespace dravik
