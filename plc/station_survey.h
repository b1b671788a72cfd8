// The station survey: what the CPU says about itself in its system status
// list, read over the run's one connection: the operating mode (SZL-ID
// 0x0424), the protection and the version checksums (0x0232 index 4, or
// 0x0132 index 4 when the CPU refuses the first) and the module
// identification (0x0011); when asked, the component identification
// (0x001C) and the newest entries of the diagnostic buffer (0x01A0). Each
// request finishes, its chain of answers included, before the next starts.
#ifndef DRAVIK_PLC_STATION_SURVEY_H_
#define DRAVIK_PLC_STATION_SURVEY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plc/diagnostic_events.h"
#include "plc/plc_family.h"
#include "plc/plc_requests.h"
#include "plc/szl_records.h"
#include "report/station_status.h"

namespace dravik {

// The parts of the station, in the order they are read and named.
enum class StationPart {
  Mode,
  Protection,
  Identification,
  ComponentIdentity,  // only when StationExtras asks for it
  Diagnostics,        // only when StationExtras asks for it
};

// "operating mode", "protection", "identification", "component identity",
// "diagnostic buffer".
std::string_view stationPartName(StationPart part);

// What the survey learnt.
struct StationReading {
  // Each part the CPU served and whose answer decoded.
  std::optional<OperatingMode> mode;
  // Every record of the answer: one per CPU of an H system.
  std::optional<std::vector<ProtectionRecord>> protection;
  std::optional<std::vector<ModuleIdentification>> identification;
  // Only when asked for (StationExtras).
  std::optional<std::vector<ComponentIdentification>> components;
  // The newest kDiagnosticEntriesRead entries at most, the newest first;
  // empty when the buffer holds none.
  std::optional<std::vector<DiagnosticEntry>> diagnostics;
  // The SZL-ID the protection was read with (0x0232 or 0x0132).
  int protectionId = 0;
  // The parts the CPU refused: it does not serve them. Not an error.
  std::vector<StationPart> notServed;
  // The parts whose request failed or whose answer was refused: each has
  // been traced and is reported as an error, with this text.
  std::vector<std::string> failures;
  // The connection failed or the time limit ran out: it has been reported,
  // and the parts after it were not asked for.
  bool ended = false;
};

// The parts read beyond the three every survey reads, after them and in
// this order.
struct StationExtras {
  bool componentIdentity = false;  // SZL-ID 0x001C, index 0
  bool diagnostics = false;        // SZL-ID 0x01A0, kDiagnosticEntriesRead
};

// The survey over a standing connection. It makes its requests through
// `requests`, which must outlive it.
class StationSurvey {
 public:
  explicit StationSurvey(PlcRequests& requests) : requests_(requests) {}

  // Reads the three parts, then those `extras` asks for; a LOGO! serves
  // none and is not asked. Without extras the requests and the trace are
  // those of the three parts alone.
  StationReading read(PlcFamily family, const StationExtras& extras = {});

 private:
  enum class Outcome { Read, NotServed, Failed, Ended };
  // Asks for SZL `id`, `index` and keeps its bytes in `answer`.
  Outcome readPart(int id, int index, std::vector<uint8_t>& answer,
                   std::string& failure);

  PlcRequests& requests_;
};

// The protection record a monitor is shown: an H system's master CPU, else
// the first.
const ProtectionRecord& shownProtection(
    const std::vector<ProtectionRecord>& records);

// What the reading tells a monitor, described as `description`.
StationStatus stationStatusOf(const StationReading& reading,
                              std::string description);

// True when `code` is the CPU's refusal of a request (as opposed to a
// failed exchange or an answer the library could not read).
bool isCpuRefusal(int code);

}  // namespace dravik

#endif  // DRAVIK_PLC_STATION_SURVEY_H_
