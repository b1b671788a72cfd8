// The result document: everything the monitor reads. The run tells it what
// happened (the document opened, the summary, each channel as data, each
// condition with its kind and severity, how the run ended); a renderer per
// output turns that into bytes and reads nothing back from text.
#ifndef DRAVIK_REPORT_RESULT_DOCUMENT_H_
#define DRAVIK_REPORT_RESULT_DOCUMENT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "report/channel.h"
#include "report/condition.h"
#include "report/station_status.h"

namespace dravik {

// What the change watch compared the run with.
enum class ChangeBaseline {
  Compared,     // the record of the previous runs
  Started,      // nothing: there was no record, this run starts it
  StartedAnew,  // nothing: the record could not be read, and is started anew
};

enum class OutputStyle {
  Xml,        // PRTG's EXE/XML custom sensor result
  Statistic,  // "Message." and "Statistic." lines
  Context,    // "ConText." lines
};

// What the station watch found, shown beside the station's status.
struct StationChanges {
  // The whole summary: the station's status and the changes named.
  std::string summary;
  // The "Station changes" channel (stationChangesChannel) and the change
  // items it counts, such as "firmware V3.2.6 -> V3.3.0".
  Channel channel;
  std::vector<std::string> items;
  ChangeBaseline baseline = ChangeBaseline::Compared;
  // The diagnostic buffer was read: the number of entries new in this run,
  // and each new one that is no change item, as the watch names an event
  // ("event 16#4302 2026-12-16 07:00:00"). Not read: nothing.
  std::optional<int> newEvents;
  std::vector<std::string> otherEvents;
  // Notices that are no changes ("diagnostic buffer cleared or more than
  // 10 new").
  std::vector<std::string> notices;
};

// The sink of a run's document calls. Texts are written byte for byte,
// never escaped.
//
// The calls come in one order: a fresh document is either opened or failed
// (fail, traceFileFailed) at once; an open one takes the summary, channels,
// changes and conditions, and ends with close or fail. A call out of that
// order writes nothing (and trips an assertion in debug builds). describe
// may come at any time.
class ResultDocument {
 public:
  virtual ~ResultDocument() = default;

  // The profile's description, for outputs that name the PLC in their own
  // way; the three console styles take it from the summary instead.
  virtual void describe(std::string_view /*description*/) {}

  void open();
  void summary(std::string_view text);
  void channel(const Channel& channel);
  // The change watch's channel, whose value counts `items` (such as "DB12
  // added"), the items, and what they were found against. It counts as a
  // channel.
  void changes(const Channel& channel, const std::vector<std::string>& items,
               ChangeBaseline baseline = ChangeBaseline::Compared);
  // What the station survey found: in the console styles the summary and
  // a channel per value (stationChannels). Its channels count.
  void station(const StationStatus& status);
  // The same under the watch, with what changed: in the console styles the
  // summary naming the changes, the "Station changes" channel, the
  // station's channels and the "Diagnostic events" channel (when the
  // buffer was read). Its channels count.
  void watchedStation(const StationStatus& status,
                      const StationChanges& changes);
  // A condition found while the document is open; the run goes on.
  void report(const Condition& condition);
  // A condition that ends the run: in a fresh document a complete document
  // of its own, in an open one its error and the document's end (close
  // must not follow).
  void fail(const Condition& condition);
  // The trace file at `path` could not be created: the run ends before the
  // document opens.
  void traceFileFailed(std::string_view path);
  void close();

  // Whether a condition of severity Error has been reported or failed.
  bool errorReported() const { return errorReported_; }
  int channelCount() const { return channelCount_; }
  // Whether no further call will write anything.
  bool ended() const { return phase_ == Phase::Ended; }

 protected:
  virtual void writeOpen() = 0;
  virtual void writeSummary(std::string_view text) = 0;
  // channelCount() already counts this channel.
  virtual void writeChannel(const Channel& channel) = 0;
  // By default the channel alone.
  virtual void writeChanges(const Channel& channel,
                            const std::vector<std::string>& items,
                            ChangeBaseline baseline);
  // By default the summary and the channels, through writeSummary and
  // writeChannel.
  virtual void writeStation(const StationStatus& status);
  // By default the summary and the channels, through writeSummary and
  // writeChannel.
  virtual void writeWatchedStation(const StationStatus& status,
                                   const StationChanges& changes);
  virtual void writeReport(const Condition& condition) = 0;
  virtual void writeFailAfterOpen(const Condition& condition) = 0;
  virtual void writeFailBeforeOpen(const Condition& condition) = 0;
  virtual void writeTraceFileFailed(std::string_view path) = 0;
  virtual void writeClose() = 0;

 private:
  enum class Phase { Fresh, Open, Ended };
  // True when the document is in `phase`; a call made in another phase is
  // a fault of the caller.
  bool in(Phase phase) const;
  void noteCondition(const Condition& condition);

  Phase phase_ = Phase::Fresh;
  bool errorReported_ = false;
  int channelCount_ = 0;
};

// The document of `style`, written to `console`'s standard output, which
// must outlive it.
std::unique_ptr<ResultDocument> makeResultDocument(OutputStyle style,
                                                   Platform& console);

// The change watch's channel for `count` changed, added and removed
// blocks: an error limit of 0 ("Program changed") and the change trigger
// when any changed.
Channel changedBlocksChannel(int count);

// The station watch's channel for `count` changes: an error limit of 0
// ("Station changed") and the change trigger when any changed.
Channel stationChangesChannel(int count);

// The number of diagnostic entries new in this run.
Channel diagnosticEventsChannel(int count);

// A block's load size in bytes, under its stable key ("DB12") and the name
// the profile gives it.
Channel blockSizeChannel(std::string key, std::string name, int64_t bytes);

// The ids of the value lookups the station's channels name, shipped as
// lookup files for PRTG.
inline constexpr std::string_view kModeLookup = "dravik.operatingmode";
inline constexpr std::string_view kKeySwitchLookup = "dravik.keyswitch";

// The station's channels, in order, for the parts served: "CPU running" (1
// in RUN, else 0, with an error limit below 1), "Operating mode" and "Key
// switch" (codes, with value lookups) and "Protection level".
std::vector<Channel> stationChannels(const StationStatus& status);

// The channel key of a channel name: each of " /\[]*():" becomes "_".
std::string channelKey(std::string_view name);

}  // namespace dravik

#endif  // DRAVIK_REPORT_RESULT_DOCUMENT_H_
