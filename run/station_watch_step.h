// The station watch's part of a run ("CPU, Watch"): the station record in
// the state directory, what the survey is to read because of it (the
// component identity at most once a day, the diagnostic buffer), the
// comparison, the document and trace lines, and the record written anew.
#ifndef DRAVIK_RUN_STATION_WATCH_STEP_H_
#define DRAVIK_RUN_STATION_WATCH_STEP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "plc/station_survey.h"
#include "report/result_document.h"
#include "report/trace_log.h"
#include "run/command_line.h"
#include "watch/station_record.h"
#include "watch/station_watch.h"

namespace dravik {

// What a watched station run knows before it reads the CPU.
struct StationWatchPlan {
  RecordOwner owner;
  std::string name;  // the record's file name
  std::string path;
  PreviousStation previous;
  // This run's time, seconds since 1970-01-01 UTC.
  int64_t now = 0;
  // The parts the survey reads beyond the station check's.
  StationExtras extras;
};

// The record at `path`: missing when there is no file of that name,
// unreadable when it cannot be read, is larger than kMaxRecordBytes or is
// not a station record of `owner`.
PreviousStation readStationRecord(Platform& platform, const std::string& path,
                                  const RecordOwner& owner);

// Reads the record named for `request` (with `recordPrefix`) in `directory`
// and decides what the survey reads: always the diagnostic buffer, the
// component identity when `profileReadsIdentity` and identityDue says it is
// due. Traces why the identity is not read.
StationWatchPlan planStationWatch(Platform& platform,
                                  const std::string& directory,
                                  std::string_view recordPrefix,
                                  const CommandLine& request,
                                  bool profileReadsIdentity, TraceLog& trace);

// The fields and entries the survey saw: a part served gives its fields (a
// record the CPU left out of a part it served makes that field not served),
// a part refused makes its fields not served, a part that failed or was not
// asked for leaves them unread. `identityTime` is the time recorded when
// the CPU answered the component identity's request.
StationSight stationSightOf(const StationReading& reading,
                            int64_t identityTime);

// Compares the survey with the plan's record and writes the summary naming
// the changes, the channels, each failed part's error, the trace's change
// lines and the record, unless it already holds what the run saw. A record
// that cannot be written is Error 1011, after every other line, and leaves
// the old record as it was.
void writeWatchedStation(Platform& platform, const StationWatchPlan& plan,
                         const CommandLine& request,
                         const StationReading& reading, std::string description,
                         ResultDocument& document, TraceLog& trace);

}  // namespace dravik

#endif  // DRAVIK_RUN_STATION_WATCH_STEP_H_
