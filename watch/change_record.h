// The change record: the text file in which a sensor keeps the fingerprints
// of the blocks its previous run saw, and the file's name. Texts in, texts
// out; reading and replacing the file is the caller's.
#ifndef DRAVIK_WATCH_CHANGE_RECORD_H_
#define DRAVIK_WATCH_CHANGE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watch/fingerprint.h"

namespace dravik {

// Block numbers `first` to `last`, both included, 0 <= first <= last <=
// 65535.
struct SelectedRange {
  int first = 0;
  int last = 0;
};

// What a record belongs to: one sensor's profile, block type and block
// selection. The selection's ranges ascend and neither overlap nor touch
// (those of the run's block selection); nothing means every block.
struct RecordOwner {
  std::string profileArgument;  // argument 1, as given
  std::string blockType;        // "OB", "DB", ...
  std::optional<std::vector<SelectedRange>> selection;
  // The file system takes names without regard to ASCII letter case (as
  // Windows does): profile arguments that differ in case alone name one
  // file, and so one record.
  bool foldCase = false;
};

// The blocks of a record by number: a fingerprint, or nothing for a block
// recorded "unread".
using RecordEntries = std::map<int, std::optional<BlockFingerprint>>;

// A change that stays reported for a while after the run that found it
// (the hold): what the block became and since when. Only for a block whose
// baseline is a fingerprint or that has no baseline line.
struct HeldItem {
  // The first run that saw the block as it is now, in seconds since
  // 1970-01-01 UTC.
  int64_t since = 0;
  // What the block is now; nothing when it is gone. When `back`, the
  // baseline's (nothing when there is no baseline line).
  std::optional<BlockFingerprint> now;
  // The block went back to its baseline during the hold: `via` is what it
  // was in between (nothing when it was gone).
  bool back = false;
  std::optional<BlockFingerprint> via;

  bool operator==(const HeldItem&) const = default;
};

using HeldItems = std::map<int, HeldItem>;

// A record that could not be read and was started anew: the warning is held
// like a change.
struct LostBaseline {
  int64_t since = 0;
  std::string reason;  // parseRecord's, or why the file could not be read

  bool operator==(const LostBaseline&) const = default;
};

// The whole record: the baseline, the changes held and a held warning.
struct ChangeRecord {
  RecordEntries baseline;
  HeldItems held;
  std::optional<LostBaseline> lost;

  bool operator==(const ChangeRecord&) const = default;
};

// The largest record that is read at all, in bytes and in lines.
inline constexpr size_t kMaxRecordBytes = 16u * 1024u * 1024u;
inline constexpr size_t kMaxRecordLines = 65536;

// Record names longer than this show the selection as a hash.
inline constexpr size_t kMaxSelectionNameLength = 100;

// `text` with every character outside [A-Za-z0-9._-] replaced by "_".
std::string sanitizeNamePart(std::string_view text);

// `text` with every byte outside [A-Za-z0-9._-] written "\xHH" (two
// upper-case hexadecimal digits): one word for every text, told apart from
// every other.
std::string escapeNamePart(std::string_view text);

// The selection as ascending ranges, "N" for a single number and "N-M"
// otherwise, separated by ",": "1-49,200".
std::string canonicalSelection(const std::vector<SelectedRange>& ranges);

// The 32-bit FNV-1a hash of `text`.
std::uint32_t fnv1a32(std::string_view text);

// The record's file name: `prefix` (empty for the sensor), the profile and
// the block type sanitized, the canonical selection (8 lower-case
// hexadecimal digits of its hash when it is longer than
// kMaxSelectionNameLength) when there is one, ".watch":
// "Press.DB.1-49,200.watch". A profile that sanitizing changed is followed
// by "+" and 8 lower-case hexadecimal digits of the hash of the profile as
// given (in lower case under foldCase), so that profiles which sanitize
// alike name different files: "Press_7.prf+0f4a6c21.DB.watch". A name
// only, never a path: no "/" or "\" can come from the profile or type.
std::string recordName(std::string_view prefix, const RecordOwner& owner);

// The record's first line, without its line end: "dravik change record 1
// <profile> <type> <selection>" (2 for `version` 2), the profile escaped
// (escapeNamePart), the type sanitized, the selection the whole canonical
// list or "all".
std::string recordHeader(const RecordOwner& owner, int version = 1);

// The whole record: formatChangeRecord for a record that holds nothing.
std::string formatRecord(const RecordOwner& owner,
                         const RecordEntries& entries);

// The whole record. One that holds nothing (no held item, no lost
// baseline) is written in version 1, which older builds read: the header,
// one line per entry in block-number order
// ("DB10 load size=1116;MC7 size=1024;...;name=RECIPE" or "DB10 unread"),
// "end <number of entries>", each line ending with CR LF. In the record a
// text's ";" is written "\x3B" as well, so no text can split a line.
//
// A record that holds something is written in version 2: the header with
// "2" for "1", the baseline lines as in version 1, then "lost since=<time>
// <reason escaped>" for a lost baseline, then one line per held item in
// block-number order, then "end <n>", n the number of lines between the
// header and the end line. Times are formatUtcTime's. A held item is
// "held DB10 since=<time> <fields>" (the block is now <fields>, as a
// baseline line writes them), "held DB10 since=<time> removed" (it is
// gone), "held DB10 since=<time> back <fields>" or "held DB10
// since=<time> back removed" (it went back to its baseline, or away and
// back to no line, by way of <fields> or of being gone).
std::string formatChangeRecord(const RecordOwner& owner,
                               const ChangeRecord& record);

// A decimal number as records write it, without sign, blank or leading
// zero, at most `highest` (below 10^9); nothing for any other text.
std::optional<long> canonicalRecordNumber(std::string_view text, long highest);

// The time (formatUtcTime's form) and the blank that start `line`, with
// `line` moved on past them; nothing when it does not start so (`line`
// then moved on or not).
std::optional<int64_t> takeRecordTime(std::string_view& line);

// The lines of a record text (splitLineViews'), or nothing with the reason
// set ("larger than ... bytes", "more than ... lines", "empty") when it
// exceeds kMaxRecordBytes or kMaxRecordLines or holds no line: the limits
// every record's reading shares.
std::optional<std::vector<std::string_view>> recordLines(std::string_view text,
                                                         std::string& reason);

// The entries of a record text, or nothing when it cannot be read: a first
// line other than recordHeader(owner) (its profile compared without regard
// to ASCII letter case under foldCase); a block line that is malformed, of
// another block type, of a number outside 0..65535 or the selection, out of
// block-number order or a duplicate; a field unknown, out of order, missing
// or not exactly in the form formatRecord writes; a missing or wrong end
// line, or any line after it; more than kMaxRecordBytes bytes or
// kMaxRecordLines lines. Lines may end with CR LF or LF. Defined for any
// input.
// When `reason` is given, a refusal sets it to what was wrong, in a few
// words ("not a record of these arguments", "line 7 malformed").
//
// A version-2 record is read as well; its held lines must be in block-number
// order, each of a selected block with no "unread" baseline line, in a form
// that fits its baseline (a block without a baseline line cannot be held
// "removed" or "back removed", one whose <fields> equal its baseline is
// "back"), its time exactly as formatUtcTime writes it.
std::optional<ChangeRecord> parseChangeRecord(std::string_view text,
                                              const RecordOwner& owner,
                                              std::string* reason = nullptr);

// The baseline of a record of either version (parseChangeRecord).
std::optional<RecordEntries> parseRecord(std::string_view text,
                                         const RecordOwner& owner,
                                         std::string* reason = nullptr);

}  // namespace dravik

#endif  // DRAVIK_WATCH_CHANGE_RECORD_H_
