// One channel of a run's document, handed over as data: each output builds
// its own form from it and reads nothing back from another's text.
#ifndef DRAVIK_REPORT_CHANNEL_H_
#define DRAVIK_REPORT_CHANNEL_H_

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// What a monitor is told to alert on for a channel. A channel uses limits
// or a value lookup, not both.
struct ChannelAlerts {
  std::optional<int64_t> limitMaxError;
  std::optional<int64_t> limitMinError;
  // The message a monitor shows when a limit is crossed.
  std::string limitErrorMsg;
  // The id of a lookup that gives the value its text and state.
  std::string valueLookup;
  // The monitor's change trigger is to fire for this run.
  bool notifyChanged = false;
  // The channel's value cannot be trusted this run: the monitor shows a
  // warning.
  bool warning = false;

  bool hasLimits() const {
    return limitMaxError.has_value() || limitMinError.has_value();
  }
  bool empty() const {
    return !hasLimits() && limitErrorMsg.empty() && valueLookup.empty() &&
           !notifyChanged && !warning;
  }
};

struct Channel {
  // Stable whatever the profile calls the channel, such as "DB12": what a
  // graph is kept under.
  std::string key;
  // The name the monitor shows, such as "DB12: Recipe data".
  std::string name;
  int64_t value = 0;
  // Such as "Bytes"; empty for a plain number.
  std::string unit;
  ChannelAlerts alerts;
};

}  // namespace dravik

#endif  // DRAVIK_REPORT_CHANNEL_H_
