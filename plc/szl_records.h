// Decoders of the CPU's system status list (SZL) answers the station check
// reads: the operating mode (SZL-ID 0x0424), the protection and the version
// checksums (0x0232 or 0x0132, index 4), the module identification
// (0x0011) and the component identification (0x001C); the diagnostic
// buffer (0x01A0) is diagnostic_events.h's. Each takes the answer as Snap7's
// client hands it back and returns either the decoded records or a short
// English reason; every one is defined for any bytes and reads none beyond
// them.
//
// The answer: Snap7's client copies the data of the PLC's answer, with the
// request's SZL-ID and index taken off, into its TS7SZL buffer: a header of
// two words, LENTHDR (the length of one record in bytes) and N_DR (the
// number of records), then N_DR records of LENTHDR bytes each. The client
// turns the two header words into the host's byte order and leaves every
// record byte as the PLC sent it, big-endian words included. The decoders
// read the header in the host's order for that reason, and take the answer
// only when it holds exactly its header and N_DR records of the record
// length its layout has: a count or a length that does not fit the bytes
// present is refused, never believed.
//
// The layouts are those of the reference manual's SZL chapter (System
// Software for S7-300/400, System and Standard Functions, volume 2, edition
// A5E00739858-01), checked against Wireshark's S7 dissector
// (packet-s7comm_szl_ids.c), VIPA's SPEED7 operation list, which documents
// the same lists for its compatible CPUs, and the answers of a CPU 315-2
// PN/DP that Snap7's server keeps. Where they disagree, the record that
// decodes is said at its field below.
#ifndef DRAVIK_PLC_SZL_RECORDS_H_
#define DRAVIK_PLC_SZL_RECORDS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravik {

// A decoder's result: the value, or why the answer was refused.
template <typename T>
class SzlResult {
 public:
  static SzlResult success(T value) {
    SzlResult result;
    result.value_ = std::move(value);
    return result;
  }
  static SzlResult failure(std::string reason) {
    SzlResult result;
    result.error_ = std::move(reason);
    return result;
  }
  bool ok() const { return value_.has_value(); }
  // Only when ok().
  const T& value() const { return *value_; }
  // Empty when ok().
  const std::string& error() const { return error_; }

 private:
  SzlResult() = default;
  std::optional<T> value_;
  std::string error_;
};

// The answer cut into its records, each exactly `recordLength` bytes.
struct SzlAnswer {
  uint16_t recordLength = 0;
  std::vector<std::span<const uint8_t>> records;
};

// The answer's header and records as the client handed them back. Refused:
// fewer than the header's 4 bytes, a record length of 0, no record, fewer
// bytes than N_DR records of LENTHDR bytes, or bytes after them.
SzlResult<SzlAnswer> readSzlAnswer(std::span<const uint8_t> answer);

// ---------------------------------------------------------------------------
// The operating mode: SZL-ID 0x0424, index 0.
//
// A record is 20 bytes: ereig (event ID, a word), ae (B#16#FF), bzu-id, 4
// reserved bytes, anlinfo1 to 4 and an 8-byte time stamp. Where bzu-id's
// mode sits depends on the class of ereig:
// - 0x4xxx, a mode transition (the reference manual, Wireshark): bits 0 to 3
//   of bzu-id are the requested mode, the one the CPU is changing to, and
//   bits 4 to 7 the previous one.
// - 0x5xxx, the current mode (what the CPU 315-2 PN/DP answers: ereig
//   0x5144, bzu-id 0x08 in RUN): the whole of bzu-id is the mode. Snap7's
//   notes on that byte agree: 0x08 in RUN, 0x04 in STOP, 0x03 in STOP on
//   older CPUs. None of the sources at hand gives this class a table of
//   its own, so its IDs are read with the table below, the one the
//   transitions use; an ID above 0x0F is UNKNOWN.
// Any other class of ereig is refused: it does not say where the mode is.
//
// The mode IDs, as the reference manual lists them for an H CPU's mode
// (SZL-ID 0x0071, bz_cpu_0): 1 STOP (update), 2 STOP (memory reset), 3 STOP
// (self-initialization), 4 STOP (internal), 5 STARTUP (cold restart), 6
// STARTUP (warm restart), 7 STARTUP (hot restart), 8 RUN (solo mode in an H
// system), 9 RUN-R (redundant mode), 0x0A HOLD, 0x0B LINK-UP, 0x0C UPDATE,
// 0x0D DEFECT, 0x0E SELFTEST, 0x0F NO POWER. Wireshark's list for bzu-id
// has only 1 to 5, 7, 8, 0x0A and 0x0D, and calls 5 a complete restart and
// 7 a restart; the CPU 315's own transitions use 6 for its startup (0x4301
// with bzu-id 0x46, 0x4302 with 0x68), as the manual's list has it. Siemens'
// S7-1500 diagnostics number STARTUP 6 and RUN-REDUNDANT 9 as well.

// The mode as a monitor shows it. The values are stable: a monitor's
// lookups and limits are set on them.
enum class CpuMode : int {
  Unknown = 0,       // no mode ID, or one no source names
  Stop = 1,          // IDs 1 to 4
  Startup = 2,       // IDs 5 to 7
  Run = 3,           // ID 8 (an H CPU's solo mode too)
  Hold = 4,          // ID 0x0A
  Defect = 5,        // ID 0x0D
  RunRedundant = 6,  // ID 9, an H CPU in redundant mode
  LinkUp = 7,        // ID 0x0B, an H CPU linking up
  Update = 8,        // ID 0x0C, an H CPU being updated
  SelfTest = 9,      // ID 0x0E
  NoPower = 10,      // ID 0x0F
};

// "UNKNOWN", "STOP", "STARTUP", "RUN", "HOLD", "DEFECT", "RUN-REDUNDANT",
// "LINK-UP", "UPDATE", "SELFTEST", "NO POWER".
std::string_view cpuModeText(CpuMode mode);

// The mode of a mode ID (0 to 0x0F; any other is Unknown).
CpuMode cpuModeOfId(unsigned modeId);

// The manual's words for a mode ID, "STOP (internal)" and the like, for a
// trace; "unknown" for one it does not name.
std::string_view cpuModeIdText(unsigned modeId);

enum class ModeRecordClass {
  Transition,  // ereig 0x4xxx
  Current,     // ereig 0x5xxx
};

struct OperatingMode {
  uint16_t eventId = 0;  // ereig
  ModeRecordClass recordClass = ModeRecordClass::Current;
  uint8_t ae = 0;
  uint8_t bzuId = 0;
  // The mode ID the record gives: bzu-id's low four bits for a transition,
  // the whole byte for a current mode.
  unsigned modeId = 0;
  // A transition's previous mode ID (bzu-id's high four bits).
  std::optional<unsigned> previousModeId;
  CpuMode mode = CpuMode::Unknown;
};

// One per record, in the answer's order; a CPU sends one.
SzlResult<std::vector<OperatingMode>> decodeOperatingMode(
    std::span<const uint8_t> answer);

// ---------------------------------------------------------------------------
// The protection: SZL-ID 0x0232 index 4, or 0x0132 index 4 (the same
// record). An H system in RUN-REDUNDANT answers one record per redundant
// CPU; every record is kept.
//
// A record is 40 bytes, words big-endian unless said:
//   +0  index: byte 1 is 0x04; byte 0 is 0x00 for a standard CPU, and for an
//       H CPU bits 0 to 2 the rack, bit 3 set on the master CPU, bits 4 to 7
//       all set
//   +2  sch_schal  protection level set with the mode selector (1, 2, 3)
//   +4  sch_par    protection level set in the parameters (0 to 3; 0: no
//                  password, the parameterised level is not valid)
//   +6  sch_rel    the CPU's valid protection level
//   +8  bart_sch   mode selector: 1 RUN, 2 RUN-P, 3 STOP, 4 MRES, 0
//                  undefined or cannot be determined
//   +10 anl_sch    startup switch: 1 CRST, 2 WRST, 0 undefined, absent or
//                  cannot be determined
//   +12 ken_f      reserved
//   +14 ken_rel    whether the four version words are valid: 0 invalid,
//                  any other value valid
//   +16 ken_ver1_hw, +18 ken_ver2_hw: version ID/checksum 1 and 2 of the
//       hardware configuration (Wireshark: XOR over the lengths, and over
//       the checksums, of all SDBs)
//   +20 ken_ver1_awp, +22 ken_ver2_awp: version ID/checksum 1 and 2 of the
//       user program (XOR over the lengths, and over the checksums, of all
//       OBs, DBs, FBs and FCs)
//       The four are little-endian ("Intel format" in the manual).
//   +24 16 reserved bytes
// The manual's edition names ken_rel right after anl_sch, at +12, with 8
// reserved words at the end; that adds up to 38 bytes, not the record's 40.
// Wireshark (ken_f, ken_rel) and VIPA's list have the reserved word at +12
// and ken_rel at +14, and so does the CPU 315's record (0x0000 at +12,
// 0x5656 at +14, checksums 0110 7B33 and 0002 F475): the decoder follows
// them.

struct HCpuPlace {
  unsigned rack = 0;    // 0 to 7
  bool master = false;  // false: the standby CPU
};

struct ProtectionRecord {
  std::optional<HCpuPlace> hCpu;  // none for a standard CPU
  uint16_t switchLevel = 0;       // sch_schal
  uint16_t parameterLevel = 0;    // sch_par
  uint16_t validLevel = 0;        // sch_rel
  uint16_t keySwitch = 0;         // bart_sch
  uint16_t startupSwitch = 0;     // anl_sch
  uint16_t reserved = 0;          // ken_f
  uint16_t checksumsId = 0;       // ken_rel
  uint16_t hardwareChecksum1 = 0;
  uint16_t hardwareChecksum2 = 0;
  uint16_t programChecksum1 = 0;
  uint16_t programChecksum2 = 0;

  bool checksumsValid() const { return checksumsId != 0; }
};

SzlResult<std::vector<ProtectionRecord>> decodeProtection(
    std::span<const uint8_t> answer);

// bart_sch: "RUN", "RUN-P", "STOP", "MRES", "undefined" (0), "unknown".
std::string_view keySwitchText(uint16_t keySwitch);

// anl_sch: "CRST", "WRST", "undefined" (0), "unknown".
std::string_view startupSwitchText(uint16_t startupSwitch);

// Two checksum words side by side in upper-case hexadecimal, four digits
// each: 0x0002 and 0xF475 are "0002F475".
std::string checksumPairText(uint16_t first, uint16_t second);

// ---------------------------------------------------------------------------
// The module identification: SZL-ID 0x0011, index 0 (every record).
//
// A record is 28 bytes: index (a word), MlfB (20 bytes, the order number),
// BGTyp (a word), Ausbg1 and Ausbg2 (a word each). The records by index:
//   0x0001 the module: its order number; Ausbg1 the module's version
//   0x0006 the basic hardware: its order number; the manual gives it "V" and
//          the version like 0x0007, the CPU 315 the same words as 0x0001
//          (0x0004, 0x0001)
//   0x0007 the basic firmware: MlfB blank; Ausbg1 "V" and the first number,
//          Ausbg2 the two others: 'V' 3 2 6 is V3.2.6
//   0x0081 not in the manual's edition; Wireshark calls it the firmware
//          extension, the CPU 315 names it "Boot Loader" in MlfB, with
//          'A' 32 9 9 for its version
// Older Wireshark reads the last two words as Ausbg, the module's version
// or the operating system's release, and Ausbe, the release of the device
// description.

inline constexpr uint16_t kModuleIdentity = 0x0001;
inline constexpr uint16_t kBasicHardwareIdentity = 0x0006;
inline constexpr uint16_t kBasicFirmwareIdentity = 0x0007;
inline constexpr uint16_t kBootLoaderIdentity = 0x0081;

struct ModuleIdentification {
  uint16_t index = 0;
  // MlfB without the blanks and zero bytes at either end; empty when it
  // holds nothing else.
  std::string orderNumber;
  uint16_t moduleType = 0;  // BGTyp
  uint16_t ausbg1 = 0;
  uint16_t ausbg2 = 0;
  // When Ausbg1's high byte is a letter A to Z: the letter and the three
  // numbers of Ausbg1's low byte and Ausbg2's two bytes, "V3.2.6". When it
  // is zero: Ausbg1 in decimal, the module's version, "4". Otherwise empty.
  std::string version;
};

// Every record in the answer's order. Refused besides the answer's shape:
// an index given twice, and an order number that, without the blanks and
// zero bytes at its ends, holds a byte outside printable ASCII.
SzlResult<std::vector<ModuleIdentification>> decodeModuleIdentification(
    std::span<const uint8_t> answer);

// The record of `index`, or null.
const ModuleIdentification* findIdentification(
    const std::vector<ModuleIdentification>& records, uint16_t index);

// ---------------------------------------------------------------------------
// The component identification: SZL-ID 0x001C, index 0 (every record).
//
// A record is 34 bytes: index (a word) and 32 bytes whose layout depends on
// it. The records by index, with the length of the text field at the
// record's byte 2 (the rest of the 32 bytes is reserved):
//   0x0001 name of the automation system      24 bytes
//   0x0002 name of the module                 24 bytes
//   0x0003 plant designation of the module    32 bytes
//   0x0004 copyright entry                    26 bytes
//   0x0005 serial number of the module        24 bytes
//   0x0007 module type name                   32 bytes
//   0x0008 serial number of the memory card   32 bytes
//   0x0009 manufacturer and profile of a CPU module: manufacturer ID,
//          profile ID and profile-specific type, words, no text
//   0x000A OEM identification of a module: OEM ID and OEM-specific words,
//          no text
//   0x000B location designation of a module   32 bytes
// The CPU 315-2 PN/DP that Snap7's server keeps answers the ten records
// 1 to 5 and 7 to 0x0B, its texts padded with zero bytes ("SNAP7-SERVER",
// "CPU 315-2 PN/DP", an empty plant designation, "Original Siemens
// Equipment", "S C-C2UR28922012", "MMC 267FF11F").

inline constexpr uint16_t kComponentSystemName = 0x0001;
inline constexpr uint16_t kComponentModuleName = 0x0002;
inline constexpr uint16_t kComponentPlantDesignation = 0x0003;
inline constexpr uint16_t kComponentCopyright = 0x0004;
inline constexpr uint16_t kComponentSerialNumber = 0x0005;
inline constexpr uint16_t kComponentModuleTypeName = 0x0007;
inline constexpr uint16_t kComponentMemoryCardSerialNumber = 0x0008;
inline constexpr uint16_t kComponentManufacturerProfile = 0x0009;
inline constexpr uint16_t kComponentOemIdentification = 0x000A;
inline constexpr uint16_t kComponentLocationDesignation = 0x000B;

struct ComponentIdentification {
  uint16_t index = 0;
  // The text field's bytes up to its first zero byte (or its whole length),
  // blanks at the end removed. The bytes are kept as the CPU sent them,
  // whatever they are: whoever shows them escapes them. Empty for 0x0009,
  // 0x000A and an index the list above does not name, whose layout is not
  // known.
  std::string text;
};

// Every record in the answer's order. Refused besides the answer's shape:
// a record length other than 34, an index given twice.
SzlResult<std::vector<ComponentIdentification>> decodeComponentIdentification(
    std::span<const uint8_t> answer);

// The record of `index`, or null.
const ComponentIdentification* findComponent(
    const std::vector<ComponentIdentification>& records, uint16_t index);

}  // namespace dravik

#endif  // DRAVIK_PLC_SZL_RECORDS_H_
