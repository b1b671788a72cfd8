// The change watch's part of a run ("Watch"): the sensor's change record in
// the installation directory, compared with what the survey saw, reported
// and written anew.
#ifndef DRAVIK_RUN_WATCH_STEP_H_
#define DRAVIK_RUN_WATCH_STEP_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "plc/block_survey.h"
#include "report/result_document.h"
#include "report/trace_log.h"
#include "run/command_line.h"
#include "watch/change_record.h"
#include "watch/change_watch.h"

namespace dravik {

inline constexpr std::string_view kRecordNotWritten =
    "Error 1011: Change record not written...";

// A record file as a run finds it: missing, unreadable (with why), or read.
struct RecordFile {
  PreviousRecord::State state = PreviousRecord::State::Missing;
  std::string text;    // only when read
  std::string reason;  // only when unreadable
};

// The file at `path`: missing when there is no file of that name,
// unreadable when it cannot be read or is larger than kMaxRecordBytes.
RecordFile readRecordFile(Platform& platform, const std::string& path);

// What a watched run does with a record it replaces, the same for every
// record: a lost baseline's warning in the trace and the document, each
// change in the trace ("VEY Change: ..." when `fresh`, "VEY Held since
// <time>: ..." else), and the record written unless `unchanged` (traced
// "VEY Record unchanged/written/started/unreadable, started anew: <name>"),
// Error 1011 with the path and the system's reason when it cannot be.
struct TracedChange {
  std::string item;
  bool fresh = true;
  int64_t since = 0;
};
void reportLostBaseline(const std::string& path, const std::string& reason,
                        ResultDocument& document, TraceLog& trace);
void traceChanges(const std::vector<TracedChange>& changes, TraceLog& trace);
void writeRecordFile(Platform& platform, const std::string& path,
                     const std::string& name, const std::string& text,
                     bool unchanged, WatchOutcome::Start start,
                     ResultDocument& document, TraceLog& trace);

// The sensor's record: its profile argument, block type and selection.
RecordOwner recordOwnerOf(const CommandLine& request);

// The record at `path`: missing when there is no file of that name,
// unreadable when it cannot be read, is larger than kMaxRecordBytes or is
// not a record of `owner`.
PreviousRecord readRecord(Platform& platform, const std::string& path,
                          const RecordOwner& owner);

// The blocks of `table` with the fingerprints of those `outcomes` read.
std::vector<ListedBlock> listedBlocks(
    const std::vector<BlockEntry>& table,
    const std::vector<BlockOutcome>& outcomes);

// Where the survey's document and trace end in a watched run that writes
// its summary: compares the survey with the record named for `request`
// (with `recordPrefix`) in `directory`, then writes the summary `summary`
// naming the changes, the "Changed blocks" channel, the outcomes, the
// trace's change lines and the record, unless it already holds what the
// run saw; a record that cannot be written is Error 1011, after every other
// line, with the record's path and the system's reason in the trace and in
// the condition's detail, and leaves the old record as it was.
void writeWatchedSurvey(Platform& platform, const std::string& directory,
                        std::string_view recordPrefix,
                        const CommandLine& request, std::string_view summary,
                        const std::vector<BlockEntry>& table,
                        const std::vector<BlockOutcome>& outcomes,
                        ResultDocument& document, TraceLog& trace);

}  // namespace dravik

#endif  // DRAVIK_RUN_WATCH_STEP_H_
