// What the tests expect of the sensor's outputs and feed it: lines joined
// with CR LF, the Xml documents of a good run and of an error, the Statistic
// and ConText documents of a run, the trace file's name and its clock
// readings masked, placeholders filled in, and odd bytes.
#ifndef DRAVIK_TESTING_DOCUMENTS_H_
#define DRAVIK_TESTING_DOCUMENTS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The trace file, in the installation directory.
inline constexpr char kTraceFile[] = "Profiler.Trc";

// Expected lines, such as a journal's, without line ends.
using Lines = std::vector<std::string>;

// The parts one after the other.
Lines concat(std::initializer_list<Lines> parts);

// Lines joined with CR LF after each.
std::string lines(std::initializer_list<std::string_view> texts);
std::string lines(const Lines& texts);

// The pieces of an Xml document, for runs that end on the way: its opening
// (a blank line and "<Prtg>"), its text line after a blank line, an error
// reported (such as "List Blocks of Type: SPS ..."), and its close.
std::string xmlOpeningLines();
std::string xmlTextLines(std::string_view text);
std::string xmlErrorLines(std::string_view text);
std::string xmlClosingLines();

// One channel of a good run's Xml document: the block as the document names
// it (such as "DB2: Recipe data") and its load size in bytes.
struct XmlChannel {
  std::string name;
  std::string value;
};

// The lines of one channel in an Xml document, from the blank line before
// it to its value.
std::string xmlChannelLines(const XmlChannel& channel);

// The complete Xml document of a run that reached its end: its text line
// (such as "(SPS) Press line 7: List Sizes Blocks for DB,") and its
// channels in order, none where the PLC holds no block of the type.
std::string goodRunDocument(std::string_view text,
                            std::initializer_list<XmlChannel> channels = {});

// The lines of the change watch's "Changed blocks" result in an Xml
// document, from the blank line before it to "</Result>": `count` blocks
// changed, with PRTG's change trigger when there is any and the run found a
// change (`fresh`; a run that only reports changes held from earlier runs
// has none), and its warning when the record was started anew or the
// warning is held.
std::string xmlChangedBlocksLines(int count, bool warning = false,
                                  bool fresh = true);

// The complete Xml document of a watched run that reached its end: its text
// line with the watch's words (such as "... - no change"), the number of
// changed blocks, the block channels in order and, when not empty, the
// error reported after them (such as "Error 1011: ..."). `fresh` as for
// xmlChangedBlocksLines.
std::string watchedRunDocument(std::string_view text, int changed,
                               std::initializer_list<XmlChannel> channels,
                               std::string_view error = "", bool fresh = true);

// One block channel of a Statistic or ConText document: the key the
// document gives it (such as "DB2__Recipe_data"), the block as the document
// names it (such as "DB2: Recipe data") and its load size in bytes.
struct LineChannel {
  std::string key;
  std::string name;
  std::string value;
};

// The lines of one channel in a Statistic document: its "Message." and
// "Statistic." lines and the blank line after them.
std::string statisticChannelLines(const LineChannel& channel);

// The "ConText." line of one channel.
std::string contextChannelLine(const LineChannel& channel);

// An error as both line styles write it: "# Error: " and its text.
std::string lineErrorLine(std::string_view text);

// The complete Statistic or ConText document of a run that reached its
// end: its text line after "# " (such as "(SPS) Press line 7: List Sizes
// Blocks for DB,"), its channels in order (a Statistic document shows a
// run's first ten only: the caller lists those), the errors reported after
// them and the blank line that ends it.
std::string statisticDocument(std::string_view text,
                              const std::vector<LineChannel>& channels,
                              const Lines& errors = {});
std::string contextDocument(std::string_view text,
                            const std::vector<LineChannel>& channels,
                            const Lines& errors = {});

// The complete Xml document of an error found before the document opens,
// such as "Error 1006: Profile ... missing...".
std::string earlyErrorDocument(std::string_view text);

// earlyErrorDocument of "Error 1006: Profile <path> missing...".
std::string missingProfileDocument(std::string_view path);

// The documents of the installation search's errors: no root file
// (Error 1002), a root file that names no root (Error 1003) and no
// installation below the root (Error 1004).
std::string noRootFileDocument();
std::string invalidRootDocument();
std::string noInstallationDocument();

// What `dravik --help` writes on POSIX systems: the usage, the files, the
// documentation.
std::string sensorUsage();

// The complete Xml document of a run that failed at `operation` (such as
// "Unit Connection") with the PLC library's `text`.
std::string failedRunDocument(std::string_view operation,
                              std::string_view text);

// A profile for an S7-300 on 127.0.0.1 at `port`, rack 0, slot 2,
// described as "Press line 7" and naming DB2 "Recipe data", followed by
// the lines `extra`.
std::string pressLineProfile(int port, std::string_view extra = "");

// A change record, or a trace, with every "since=" time of a held item or a
// lost baseline moved `seconds` into the past: a hold that began that long
// before, for runs that cannot wait for it to end.
std::string backdateHolds(const std::string& text, int64_t seconds);

// A station record with its "identity-read=" time moved `seconds` into the
// past: a component identity read that long before, for runs that cannot
// wait a day for it to be due again.
std::string backdateIdentityRead(const std::string& text, int64_t seconds);

// `text` with each UTC time ("2026-12-15T10:32:07Z") written
// "YYYY-MM-DDThh:mm:ssZ".
std::string maskUtcTimes(const std::string& text);

// A trace with its clock readings masked: "hh:mm:ss " at each line's start
// and the PLC's date and time after "PDU Date/Time: ", but for the zero
// date "30.12.99 00:00" of a clock the PLC refused, which stays.
std::string maskTimes(const std::string& trace);

// `text` with every `from` replaced by `to`, for placeholders such as
// "{dir}" in expected documents and in the files a test puts in place.
std::string replaceAll(std::string text, std::string_view from,
                       std::string_view to);

// Every byte value, in a fixed scrambled order, a few times over (4 KiB).
std::string binaryBytes();

// One mebibyte of "x", for lines far longer than any buffer.
std::string mebibyte();

}  // namespace dravik

#endif  // DRAVIK_TESTING_DOCUMENTS_H_
