// Early approval (--approve): what a watched sensor's change record last saw
// becomes its baseline, without the PLC, so that the changes it holds are
// no longer reported before their hold has passed. The sensor and the
// plugin share it; each words the outcome in its own way.
#ifndef DRAVIK_RUN_APPROVAL_H_
#define DRAVIK_RUN_APPROVAL_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/command_line.h"
#include "watch/change_record.h"

namespace dravik {

// The first argument of an approval, for the sensor and the plugin.
inline constexpr std::string_view kApproveOption = "--approve";

// How often an approval starts over when a run replaced the record while it
// was approved, before it gives up.
inline constexpr int kApprovalAttempts = 5;

// What the approval said and whether it took place.
struct Approval {
  // True when the record was approved, also with nothing held in it.
  bool approved = false;
  // Approved: "record <path>", then "approved: <item>" for each held item
  // (a held lost baseline first, as "approved: record started anew
  // (<reason>)", then changeItem's text of each held change in the
  // report's order) or the one line "nothing held". Else one line that says
  // why not, such as "record <path> missing".
  std::vector<std::string> lines;
};

// The record `recordPrefix` names after recordName in `directory`, as a run
// reads it for `request`, with its held items made its baseline: a held
// change's block takes what it is now (a removed block's line goes), a
// change that went back leaves the baseline as it is, and held items and a
// held lost baseline are dropped; the record is written anew (in version 1,
// as it holds nothing). A record that holds nothing is left as it is.
//
// Each approval adds its lines to the log "<record>.log" beside the record,
// before the record is replaced, so that no approval goes unlogged: one line
// per approved item, "<time> approved by <user>: <item>" (the time as
// formatUtcTime writes it, the user as userName gives it), or "... approved
// by <user>: nothing held", each ending with CR LF. A log that cannot be
// written ends the approval there, the record untouched; a record that then
// cannot be replaced adds "<time> approval by <user> failed: record not
// written (<reason>)" to the log.
//
// Refused, the record untouched: a record that is missing, that belongs to
// another user than the one running (on the system's terms,
// Platform::fileOwner: its replacement would belong to that user, and the
// monitor's account could then no longer replace it), or that cannot be
// read. The record is read again just before it is replaced; when a run has
// replaced it meanwhile, the approval starts over, and gives up after
// kApprovalAttempts attempts.
Approval approveRecord(Platform& platform, const std::string& directory,
                       std::string_view recordPrefix,
                       const CommandLine& request);

// The record as approved: each held item's block as it is now, nothing
// held. `record` as parseChangeRecord reads it.
RecordEntries approvedBaseline(const ChangeRecord& record);

}  // namespace dravik

#endif  // DRAVIK_RUN_APPROVAL_H_
