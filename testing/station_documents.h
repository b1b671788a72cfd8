// What the tests expect of a watched station run ("CPU, Watch") in the Xml
// style: the "Station changes" channel that leads its document, the
// "Diagnostic events" channel that ends it, and the whole document around
// the station's own channels (testing/station_rig.h's modeChannels and
// protectionChannels).
#ifndef DRAVIK_TESTING_STATION_DOCUMENTS_H_
#define DRAVIK_TESTING_STATION_DOCUMENTS_H_

#include <optional>
#include <string>
#include <string_view>

#include "testing/documents.h"

namespace dravik {

// The lines of the "Station changes" channel, from the blank line before
// it to "</Result>": `count` changes, with PRTG's change trigger when there
// is any and the run found one (`fresh`; a run that only reports changes
// held from earlier runs has none).
std::string xmlStationChangesLines(int count, bool fresh = true);

// The lines of the "Diagnostic events" channel: `count` new entries of the
// diagnostic buffer.
std::string xmlDiagnosticEventsLines(int count);

// What a watched station run's Xml document holds besides its summary.
struct WatchedStation {
  // Held and fresh changes, as xmlStationChangesLines takes them.
  int changes = 0;
  bool fresh = true;
  // The station's channels, such as modeChannels(1, 3) +
  // protectionChannels(2, 1).
  std::string stationChannels;
  // The new diagnostic entries; nothing when the buffer was not read.
  std::optional<int> events;
  // The errors reported after the channels (such as "SPS ..."), each as
  // xmlErrorLines writes it.
  Lines errors;
};

// The complete Xml document of a watched station run with `summary`.
std::string watchedStationDocument(std::string_view summary,
                                   const WatchedStation& station);

}  // namespace dravik

#endif  // DRAVIK_TESTING_STATION_DOCUMENTS_H_
