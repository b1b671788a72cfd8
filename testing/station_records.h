// What the tests of the station record and the station watch share:
// diagnostic entries made to order, and records and changes printed as
// text when an expectation fails.
#ifndef DRAVIK_TESTING_STATION_RECORDS_H_
#define DRAVIK_TESTING_STATION_RECORDS_H_

#include <cstdint>
#include <ostream>

#include "plc/diagnostic_events.h"
#include "watch/station_record.h"
#include "watch/station_watch.h"

namespace dravik {

// An entry of event `id` (priority class 1, OB 1, DatID 0xFE0A), its time
// stamp 1994-02-05 08:00:<second>.000 (second 0 to 59), a Saturday:
// "<id>0101FE0A00000000000000009402050800<second>0007".
inline DiagnosticEntry diagnosticEntryOf(uint16_t id, uint8_t second = 0) {
  DiagnosticEntry entry{};
  entry[0] = static_cast<uint8_t>(id >> 8);
  entry[1] = static_cast<uint8_t>(id & 0xFF);
  entry[2] = 0x01;
  entry[3] = 0x01;
  entry[4] = 0xFE;
  entry[5] = 0x0A;
  const auto bcdSecond = static_cast<uint8_t>((second / 10) << 4 | second % 10);
  const uint8_t time[] = {0x94, 0x02, 0x05, 0x08, 0x00, bcdSecond, 0x00, 0x07};
  for (size_t i = 0; i < sizeof time; ++i) entry[12 + i] = time[i];
  return entry;
}

// For googletest: a record as its file holds it.
inline void PrintTo(const StationRecord& record, std::ostream* out) {
  *out << formatStationRecord(stationRecordOwner("Press", false), record);
}

inline void PrintTo(const StationChange& change, std::ostream* out) {
  *out << (change.fresh ? "fresh " : "held ") << change.since << " "
       << stationChangeItem(change) << " [" << change.key << " \""
       << change.baseline << "\" \"" << change.value << "\"]";
}

}  // namespace dravik

#endif  // DRAVIK_TESTING_STATION_RECORDS_H_
