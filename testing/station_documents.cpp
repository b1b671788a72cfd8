#include "testing/station_documents.h"

namespace dravik {

std::string xmlStationChangesLines(int count, bool fresh) {
  std::string result =
      lines({"", "<Result><Channel>Station changes</Channel>",
             "<Unit>Custom</Unit>", "<CustomUnit>Changes</CustomUnit>",
             "<Value>" + std::to_string(count) + "</Value>"});
  result +=
      lines({"<LimitMode>1</LimitMode>", "<LimitMaxError>0</LimitMaxError>",
             "<LimitErrorMsg>Station changed</LimitErrorMsg>"});
  if (count > 0 && fresh) result += lines({"<NotifyChanged></NotifyChanged>"});
  return result + lines({"</Result>"});
}

std::string xmlDiagnosticEventsLines(int count) {
  return lines({"", "<Result><Channel>Diagnostic events</Channel>",
                "<Unit>Custom</Unit>", "<CustomUnit>Events</CustomUnit>",
                "<Value>" + std::to_string(count) + "</Value></Result>"});
}

std::string watchedStationDocument(std::string_view summary,
                                   const WatchedStation& station) {
  std::string document =
      xmlOpeningLines() + xmlTextLines(summary) +
      xmlStationChangesLines(station.changes, station.fresh) +
      station.stationChannels;
  if (station.events) document += xmlDiagnosticEventsLines(*station.events);
  for (const std::string& error : station.errors) {
    document += xmlErrorLines(error);
  }
  return document + xmlClosingLines();
}

}  // namespace dravik
