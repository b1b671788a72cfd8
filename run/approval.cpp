#include "run/approval.h"

#include <optional>

#include "platform/system_error.h"
#include "run/watch_step.h"
#include "util/lines.h"
#include "util/text.h"
#include "watch/change_watch.h"
#include "watch/fingerprint.h"
#include "watch/station_record.h"
#include "watch/station_watch.h"

namespace dravik {
namespace {

constexpr std::string_view kNothingHeld = "nothing held";

Approval refused(std::string why) { return Approval{false, {std::move(why)}}; }

// The items a record holds, as the approval names them: a lost baseline
// first, then each held change in the report's order.
std::vector<std::string> heldItems(const ChangeRecord& record,
                                   std::string_view blockType) {
  std::vector<std::string> items;
  if (record.lost) {
    // Escaped: a record written by hand could bring a line end in.
    items.push_back("record started anew (" + escapeText(record.lost->reason) +
                    ")");
  }
  for (const BlockChange& change : heldChanges(record)) {
    items.push_back(changeItem(change, blockType));
  }
  return items;
}

// The log's lines of one approval: "<time> approved by <user>: <item>".
std::string logLines(const std::string& time, const std::string& user,
                     const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    appendLine(text, time + " approved by " + user + ": " + item);
  }
  return text;
}

// Reads a record's text for its approval: the items it holds, as the
// approval names them, and the record as approved. False, with the reason,
// when it cannot be read.
bool readForApproval(std::string_view text, const RecordOwner& owner,
                     bool station, std::vector<std::string>& items,
                     std::string& approved, std::string& reason) {
  if (station) {
    std::optional<StationRecord> read =
        parseStationRecord(text, owner, &reason);
    if (!read) return false;
    items = heldStationItems(*read);
    approved = formatStationRecord(owner, approvedStation(*read));
    return true;
  }
  std::optional<ChangeRecord> read = parseChangeRecord(text, owner, &reason);
  if (!read) return false;
  items = heldItems(*read, owner.blockType);
  approved = formatChangeRecord(
      owner, ChangeRecord{approvedBaseline(*read), {}, std::nullopt});
  return true;
}

}  // namespace

RecordEntries approvedBaseline(const ChangeRecord& record) {
  RecordEntries baseline = record.baseline;
  // For a block that went back, what it is now is its baseline line (or no
  // line).
  for (const auto& [number, item] : record.held) {
    if (item.now) {
      baseline[number] = *item.now;
    } else {
      baseline.erase(number);
    }
  }
  return baseline;
}

Approval approveRecord(Platform& platform, const std::string& directory,
                       std::string_view recordPrefix,
                       const CommandLine& request) {
  const RecordOwner owner =
      request.station
          ? stationRecordOwner(request.firstArgument, namesIgnoreCase())
          : recordOwnerOf(request);
  const std::string path = joinPath(directory, recordName(recordPrefix, owner));
  const std::string logPath = path + ".log";
  const std::string record = "record " + path;

  for (int attempt = 0; attempt < kApprovalAttempts; ++attempt) {
    if (!platform.isFile(path)) return refused(record + " missing");
    const FileOwner fileOwner = platform.fileOwner(path);
    if (fileOwner.error != 0) {
      return refused(record + " unreadable (its owner cannot be read: " +
                     systemErrorText(fileOwner.error) + ")");
    }
    if (!fileOwner.currentUser) {
      return refused(record +
                     " belongs to another user; approve as the user the "
                     "monitor runs the sensor as");
    }
    std::string text;
    if (!platform.readFileLimited(path, kMaxRecordBytes, text)) {
      return refused(record + " unreadable (cannot be read or larger than " +
                     std::to_string(kMaxRecordBytes) + " bytes)");
    }
    std::string reason;
    std::vector<std::string> items;
    std::string approved;
    if (!readForApproval(text, owner, request.station, items, approved,
                         reason)) {
      return refused(record + " unreadable (" + reason + ")");
    }
    const std::string time = formatUtcTime(platform.utcSeconds());
    const std::string user = platform.userName();
    auto logged = [&](const std::vector<std::string>& approvedItems) {
      FileResult appended =
          platform.appendToFile(logPath, logLines(time, user, approvedItems));
      if (appended) return std::optional<Approval>();
      return std::optional<Approval>(
          refused("log " + logPath + " not written (" +
                  systemErrorText(appended.error) + "); " + record +
                  " left as it was"));
    };
    if (items.empty()) {
      if (std::optional<Approval> failed =
              logged({std::string(kNothingHeld)})) {
        return *failed;
      }
      return Approval{true, {record, std::string(kNothingHeld)}};
    }

    // A run that replaced the record since it was read has moved it on:
    // approving what this one read would drop what that run saw.
    std::string now;
    if (!platform.readFileLimited(path, kMaxRecordBytes, now) || now != text) {
      continue;
    }
    if (std::optional<Approval> failed = logged(items)) return *failed;
    FileResult written = platform.replaceFile(path, approved);
    if (!written) {
      const std::string why = systemErrorText(written.error);
      std::string failure;
      appendLine(failure, time + " approval by " + user +
                              " failed: record not written (" + why + ")");
      platform.appendToFile(logPath, failure);
      return refused(record + " not written (" + why + ")");
    }
    Approval done{true, {record}};
    for (const std::string& item : items) {
      done.lines.push_back("approved: " + item);
    }
    return done;
  }
  return refused(record + " was replaced by a run during each of " +
                 std::to_string(kApprovalAttempts) +
                 " attempts; approve again");
}

}  // namespace dravik
