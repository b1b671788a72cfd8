// The station dravik-plcsim plays with --station: the CPU's operating mode,
// protection, version checksums, module and component identification and
// diagnostic buffer, the parts of its system status list (SZL) that tell
// them, and which parts it refuses.
// The records are laid out as plc/szl_records.h describes them, the layout
// of a real CPU's answers.
#ifndef DRAVIK_TOOLS_PLCSIM_STATION_H_
#define DRAVIK_TOOLS_PLCSIM_STATION_H_

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "family.h"
#include "plc/diagnostic_events.h"

namespace plcsim {

// The SZL parts the station answers from its values.
constexpr uint16_t kSzlMode = 0x0424;              // index 0
constexpr uint16_t kSzlProtection = 0x0232;        // index 4
constexpr uint16_t kSzlProtectionOlder = 0x0132;   // index 4
constexpr uint16_t kSzlIdentification = 0x0011;    // index 0
constexpr uint16_t kSzlComponents = 0x001C;        // index 0: every record
constexpr uint16_t kSzlComponent = 0x011C;         // index: one record
constexpr uint16_t kSzlDiagnosticNewest = 0x01A0;  // index: how many
constexpr uint16_t kSzlDiagnosticAll = 0x00A0;     // index 0

// The most entries --station's diagnostic buffer holds; its whole answer,
// 8 + 20 * 100 bytes, comes in data units at any PDU size.
constexpr size_t kMaxDiagnosticEntries = 100;

// The diagnostic buffer the CPU 315-2 PN/DP's answers in Snap7's server
// begin with, the newest first: its last start after a STOP by the
// programming device on 1994/02/04 (4304 STOP by PG, 4301 STOP to STARTUP,
// 1381 request for a manual warm restart, 4302 STARTUP to RUN).
std::vector<dravik::DiagnosticEntry> defaultDiagnosticBuffer();

// A version as the module identification writes it: a letter and three
// numbers, 'V' 3 2 6 for V3.2.6.
struct ModuleVersion {
  char letter = 'V';
  std::array<uint8_t, 3> numbers{};
};

// Each value defaults to what the CPU 315-2 PN/DP whose answers Snap7's
// server keeps reports.
struct Station {
  uint8_t modeId = 0x08;          // bzu-id of SZL 0x0424: RUN
  uint16_t keySwitch = 2;         // bart_sch: RUN-P
  uint16_t startupSwitch = 0;     // anl_sch: undefined
  uint16_t switchLevel = 1;       // sch_schal
  uint16_t parameterLevel = 0;    // sch_par
  uint16_t validLevel = 1;        // sch_rel
  uint16_t checksumsId = 0x5656;  // ken_rel
  std::array<uint16_t, 2> hardwareChecksums{0x0110, 0x7B33};
  std::array<uint16_t, 2> programChecksums{0x0002, 0xF475};
  // 0: a standard CPU; 1: an H CPU alone (rack 0, master); 2: an H system,
  // whose protection part has a record for each CPU (rack 0 the master,
  // rack 1 the standby).
  int hCpus = 0;
  std::string orderNumber = "6ES7 315-2EH14-0AB0";
  uint16_t moduleVersion = 4;
  ModuleVersion firmware{'V', {3, 2, 6}};
  ModuleVersion bootLoader{'A', {32, 9, 9}};
  // The texts of the component identification (SZL 0x001C), each padded
  // with zero bytes to its field: 24 characters for the AS name, the module
  // name and the module's serial number, 26 for the copyright, 32 for the
  // others. The AS name is the one Snap7 put in the CPU 315's record; its
  // plant and location designations are empty.
  std::string asName = "SNAP7-SERVER";
  std::string moduleName = "CPU 315-2 PN/DP";
  std::string plant;
  std::string copyright = "Original Siemens Equipment";
  std::string serial = "S C-C2UR28922012";
  std::string moduleType = "CPU 315-2 PN/DP";
  std::string card = "MMC 267FF11F";  // the memory card's serial number
  std::string location;
  // The diagnostic buffer, the newest entry first, at most
  // kMaxDiagnosticEntries.
  std::vector<dravik::DiagnosticEntry> diagnostics = defaultDiagnosticBuffer();
  // When the CPU entered its mode, the time stamp of SZL 0x0424, as a local
  // time; none: the moment the simulator starts.
  std::optional<std::tm> since;
  // Parts refused whatever the family, by SZL-ID, with their S7 error.
  std::map<uint16_t, int> refused;
  // Parts answered although the family refuses them.
  std::set<uint16_t> served;
};

// Reads a --station value, "key=value,..." (keys as in --help), over
// the values `station` already holds; a key given again wins. On a mistake
// returns false with a one-line explanation in `error`; `station` is then
// partly changed and must not be used.
bool parseStation(const std::string& text, Station& station,
                  std::string& error);

// The eight bytes of an S7 DATE_AND_TIME (BCD, 1990 to 2089, the weekday
// 1 for Sunday) of `time`, a local time with its fields in range, and
// `milliseconds` (0 to 999).
std::array<uint8_t, 8> s7DateAndTime(const std::tm& time, int milliseconds = 0);

// The answer of the station to a read of SZL-ID `id` at `index`: 0 and the
// data from the SZL-ID on (SZL-ID, index, LENTHDR, N_DR, records) in
// `answer`; the S7 error that refuses it; or -1 when the station leaves the
// part to the server's own answer. `family` may be null. `since` is the
// time stamp of SZL 0x0424.
int stationAnswer(const Station& station, const Family* family,
                  const std::array<uint8_t, 8>& since, uint16_t id,
                  uint16_t index, std::vector<uint8_t>& answer);

}  // namespace plcsim

#endif  // DRAVIK_TOOLS_PLCSIM_STATION_H_
