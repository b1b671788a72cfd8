// The document of the monitoring-plugin entry point (check_dravik): the
// run's calls are collected, and at the end written as a plugin's output
// (one status line, the long output, performance data, LF line ends) with
// the state the monitor takes from the exit status.
#ifndef DRAVIK_REPORT_PLUGIN_DOCUMENT_H_
#define DRAVIK_REPORT_PLUGIN_DOCUMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "report/result_document.h"

namespace dravik {

// The states of a plugin, as their exit statuses.
enum class PluginState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// The longest status line, and the longest whole output, in bytes (Nagios
// keeps at most 8 KiB of a plugin's output).
inline constexpr size_t kMaxStatusLine = 4000;
inline constexpr size_t kMaxPluginOutput = 8192;

// The state a condition puts the plugin in, by its kind and severity: a
// warning is WARNING and a notice OK whatever its kind; of the errors, the
// connection, a block list and the clock make it CRITICAL, a block's
// information and the change record WARNING, everything else (the profile,
// the selection, the time limit, the trace file, the command line, the
// installation) UNKNOWN.
PluginState pluginStateOf(const Condition& condition);

// A performance data label as the guidelines ask: "=" and "'" become "_",
// and a label with anything but letters, digits, "_", "." and "-" is put in
// single quotes.
std::string performanceLabel(std::string_view label);

class PluginDocument : public ResultDocument {
 public:
  // `blockType` is the surveyed type's text (as in "3 DB blocks").
  // `console` must outlive it.
  PluginDocument(Platform& console, std::string blockType)
      : console_(console), blockType_(std::move(blockType)) {}

  // The profile's "Description: ", named in the status line; "|" is
  // written "/".
  void describe(std::string_view description) override;

  // What makes a station WARNING besides STARTUP: the key switch in RUN-P,
  // a valid protection level below `protectionBelow` (0: never).
  void warnOnStation(bool keyInRunP, int protectionBelow) {
    warnKeyInRunP_ = keyInRunP;
    warnProtectionBelow_ = protectionBelow;
  }

  // Writes the whole output and returns its state.
  PluginState finish();

  // The output finish() writes.
  std::string render() const;
  PluginState state() const;

 protected:
  void writeOpen() override {}
  void writeSummary(std::string_view /*text*/) override {}
  void writeChannel(const Channel& channel) override;
  void writeChanges(const Channel& channel,
                    const std::vector<std::string>& items,
                    ChangeBaseline baseline) override;
  void writeStation(const StationStatus& status) override;
  void writeWatchedStation(const StationStatus& status,
                           const StationChanges& changes) override;
  void writeReport(const Condition& condition) override;
  void writeFailAfterOpen(const Condition& condition) override {
    writeReport(condition);
  }
  void writeFailBeforeOpen(const Condition& condition) override {
    writeReport(condition);
  }
  void writeTraceFileFailed(std::string_view path) override;
  void writeClose() override {}

 private:
  struct Measure {
    std::string label;
    int64_t value = 0;
    std::string unit;  // the guidelines' unit of measure, such as "B"
  };

  Platform& console_;
  std::string blockType_;
  std::string description_;
  std::vector<Measure> measures_;
  std::vector<Condition> conditions_;
  // Set once the change watch has reported, with what it reported.
  bool changesSeen_ = false;
  std::vector<std::string> changes_;
  ChangeBaseline baseline_ = ChangeBaseline::Compared;
  // Set once the station survey has reported.
  std::optional<StationStatus> station_;
  // Set once the station watch has reported: the new diagnostic entries
  // (nothing when the buffer was not read), those that are no change, and
  // its notices.
  std::optional<int> newEvents_;
  std::vector<std::string> otherEvents_;
  std::vector<std::string> notices_;
  bool warnKeyInRunP_ = false;
  int warnProtectionBelow_ = 0;

  // The status line's words for the watch: ", 2 changed" or ", change
  // record started".
  std::string changeCountText() const;

  // The station's own reasons for WARNING, as long output lines.
  std::vector<std::string> stationWarnings() const;
};

}  // namespace dravik

#endif  // DRAVIK_REPORT_PLUGIN_DOCUMENT_H_
