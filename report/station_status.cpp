#include "report/station_status.h"

namespace dravik {

std::string stationText(const StationStatus& status,
                        std::string_view modeSeparator) {
  std::string text = "CPU";
  if (status.identity) {
    if (!status.identity->orderNumber.empty()) {
      text += " " + status.identity->orderNumber;
    }
    if (!status.identity->firmware.empty()) {
      text += " " + status.identity->firmware;
    }
  }
  bool first = true;
  auto add = [&](const std::string& part) {
    text += first ? std::string(modeSeparator) : std::string(", ");
    text += part;
    first = false;
  };
  if (status.mode) add(status.mode->text);
  if (status.protection) {
    add("key " + status.protection->keySwitchText);
    add("protection " + std::to_string(status.protection->level));
  }
  return text;
}

std::string notServedText(const StationStatus& status) {
  if (status.notServed.empty()) return std::string();
  std::string text = " (not served: ";
  for (size_t i = 0; i < status.notServed.size(); ++i) {
    if (i > 0) text += ", ";
    text += status.notServed[i];
  }
  return text + ")";
}

std::string stationSummary(const StationStatus& status) {
  return "(SPS) " + status.description + ": " + stationText(status, ", ") +
         notServedText(status);
}

}  // namespace dravik
