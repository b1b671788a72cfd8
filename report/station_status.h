// What the station survey found, handed to the document as data: each
// output writes its own form of it.
#ifndef DRAVIK_REPORT_STATION_STATUS_H_
#define DRAVIK_REPORT_STATION_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The CPU's operating mode.
struct StationMode {
  // The mode code a monitor's lookup reads (1 STOP, 2 STARTUP, 3 RUN, ...)
  // and its text ("RUN").
  int code = 0;
  std::string text;
  // In RUN (an H system's redundant RUN too): the program runs.
  bool running = false;
  // STOP, HOLD or DEFECT: the program does not run, and will not by itself.
  bool halted = false;
  // STARTUP: on its way to RUN.
  bool starting = false;
};

// The mode selector's code in RUN-P.
inline constexpr int kKeySwitchRunP = 2;

struct StationProtection {
  // The mode selector's code (0 to 4) and its text ("RUN-P").
  int keySwitch = 0;
  std::string keySwitchText;
  // The CPU's valid protection level (1 to 3).
  int level = 0;
};

struct StationIdentity {
  std::string orderNumber;  // may be empty
  std::string firmware;     // such as "V3.2.6"; empty when not given
};

struct StationStatus {
  // The profile's description.
  std::string description;
  // Each part the CPU served; none for a part not served or not read.
  std::optional<StationMode> mode;
  std::optional<StationProtection> protection;
  std::optional<StationIdentity> identity;
  // The names of the parts not served, in order ("protection").
  std::vector<std::string> notServed;
};

// The status in words, as the summary and the plugin's status line show
// it: "CPU 6ES7 315-2EH14-0AB0 V3.2.6, RUN, key RUN-P, protection 1", the
// parts not served left out. `modeSeparator` comes between the identity
// and the mode (", " or " ").
std::string stationText(const StationStatus& status,
                        std::string_view modeSeparator);

// " (not served: protection, identification)", or empty.
std::string notServedText(const StationStatus& status);

// The summary of a station run: "(SPS) <description>: " and stationText
// with ", ", then notServedText.
std::string stationSummary(const StationStatus& status);

}  // namespace dravik

#endif  // DRAVIK_REPORT_STATION_STATUS_H_
