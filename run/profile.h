// The profile: a small line-oriented text file that describes one PLC, with
// 13-character keys and "* " block description lines.
#ifndef DRAVIK_RUN_PROFILE_H_
#define DRAVIK_RUN_PROFILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plc/block_survey.h"
#include "plc/plc_family.h"
#include "plc/plc_session.h"
#include "report/result_document.h"

namespace dravik {

struct ProfileSettings {
  std::string address;
  std::string rackText;
  std::string slotText;
  // The type text as the trace shows it, "S7 - " written "S7-".
  std::string plcType;
  std::string localTsapText;
  std::string remoteTsapText;
  int16_t connectionType = 1;  // 1 PG, 2 OP, 3 S7 Basic, 0 other
  std::string profileName;
  std::string description;
  // "SPS-Port...: ", the PLC's TCP port; empty means Snap7's default (102).
  std::string portText;
  // "SPS-MaxTime: ", the time limit of the whole run in whole seconds.
  std::string maxTimeText;
  // "SPS-Ident..: ": whether a watched station run may read the CPU's
  // component identity (SZL-ID 0x001C), at most once a day. Only character
  // 14 counts: "N" or "n" (as in "No") never reads it; any other value, or
  // no such line, lets it.
  bool readIdentity = true;

  // Converted by readProfile once the texts are found valid.
  PlcFamily family = PlcFamily::S7;  // derived from plcType
  int32_t rack = 0;
  int32_t slot = 0;
  int port = 0;            // 0 when the profile names no port
  int maxTimeSeconds = 0;  // 0 when the profile sets no time limit
};

// The largest rack and slot a remote TSAP can carry.
inline constexpr int32_t kMaxRack = 7;
inline constexpr int32_t kMaxSlot = 31;

// Snap7 keeps the address in a 16-byte field without a terminator when the
// address is that long, so longer addresses never reach it.
inline constexpr size_t kMaxAddressLength = 15;

// Reads the profile at `path`. Nothing when the run must end: the complete
// error document (Error 1006 or 1007) has then been written into
// `document`. Error 1007 covers a missing address, rack or slot, values that
// are not decimal, and, unless the PLC is a LOGO!, a rack outside 0 to
// kMaxRack or a slot outside 0 to kMaxSlot.
std::optional<ProfileSettings> readProfile(Platform& platform,
                                           const std::string& path,
                                           ResultDocument& document);

// What the connection needs of the profile.
ConnectionSettings connectionSettingsOf(const ProfileSettings& profile);

// Renames the entries of `table`, the blocks of type `blockType`, from the
// "* " description lines of the profile at `path`. A profile that can no
// longer be read names nothing.
void nameBlocks(Platform& platform, const std::string& path,
                const std::string& blockType, std::vector<BlockEntry>& table);

// The range of "SPS-MaxTime: ", in seconds.
inline constexpr int32_t kMinMaxTimeSeconds = 1;
inline constexpr int32_t kMaxMaxTimeSeconds = 3600;

}  // namespace dravik

#endif  // DRAVIK_RUN_PROFILE_H_
