// One run of the sensor: its state and the order of its steps.
#ifndef DRAVIK_RUN_SENSOR_RUN_H_
#define DRAVIK_RUN_SENSOR_RUN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "plc/plc_client.h"
#include "plc/plc_session.h"
#include "report/result_document.h"
#include "report/trace_log.h"
#include "run/block_selection.h"
#include "run/profile.h"
#include "run/version.h"

namespace dravik {

// One block of the survey: its channel name, first the bare key such as
// "DB12:", possibly replaced by the profile's description of the block, and
// the block number the PLC listed.
struct BlockEntry {
  std::string name;
  int number = 0;
};

// The state of one run; one per process. `platform` and `client` must
// outlive it.
//
// The steps of a run, in run/ and plc/, take the whole SensorRun: each reads
// what the steps before it settled and writes to the run's document and
// trace. What the steps call below them takes only what it uses: the result
// check (plc/plc_result.h) the client, the trace and the document; the
// document and the trace (report/) the platform.
struct SensorRun {
  SensorRun(Platform& platform, PlcClient& client)
      : platform(platform),
        document(platform),
        trace(platform),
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
  // The blocks a "Blocks=" argument selects; empty: every block.
  std::optional<BlockSelection> blockSelection;

  // The blocks of the surveyed type in the order the PLC listed them, those
  // the selection leaves out excepted. It grows with the PLC: no other
  // block is left out.
  std::vector<BlockEntry> blockTable;

  ResultDocument document;
  TraceLog trace;
  ProfileSettings profile;
  PlcSession session;
};

// The whole run for the command-line `arguments` (without the program
// name). `startMs` is the first reading of the platform's monotonic clock,
// from which the profile's time limit counts. Always returns the exit
// status 0.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client, int64_t startMs);
// The same, with the clock read on entry.
int runSensor(const std::vector<std::string>& arguments, Platform& platform,
              PlcClient& client);

}  // namespace dravik

#endif  // DRAVIK_RUN_SENSOR_RUN_H_
