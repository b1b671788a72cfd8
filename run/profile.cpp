#include "run/profile.h"

#include <unordered_map>

#include "platform/file_lines.h"
#include "util/text.h"

namespace dravik {
namespace {

// Keys are the first 13 characters of a setting line; the value follows.
constexpr size_t kKeyLength = 13;
constexpr size_t kValueLength = 99;

constexpr std::string_view kMissingParameters =
    "Error 1007: Profile Parameters invalid...";

int16_t connectionTypeOf(std::string_view value) {
  if (value.empty()) return 0;
  switch (value[0]) {
    case 'P':
      return 1;  // PG
    case 'O':
      return 2;  // OP
    case 'S':
      return 3;  // S7 Basic
    default:
      return 0;
  }
}

// Which of the optional keys the profile holds.
struct OptionalKeys {
  bool port = false;
  bool maxTime = false;
};

// Stores the value of a setting line into the field of its key, if any.
void readSetting(ProfileSettings& settings, OptionalKeys& given,
                 std::string_view line) {
  if (line.size() < kKeyLength) return;
  std::string_view key = line.substr(0, kKeyLength);
  std::string value(fromCharacter(line, kKeyLength + 1, kValueLength));
  if (key == "IP-Addr....: ") settings.address = value;
  if (key == "SPS-Rack...: ") settings.rackText = value;
  if (key == "SPS-Slot...: ") settings.slotText = value;
  if (key == "SPS-Type...: ") settings.plcType = value;
  if (key == "SPS-Local..: ") settings.localTsapText = value;
  if (key == "SPS-Remote.: ") settings.remoteTsapText = value;
  if (key == "SPS-ConTyp.: ") settings.connectionType = connectionTypeOf(value);
  if (key == "SPS-Profile: ") settings.profileName = value;
  if (key == "Description: ") settings.description = value;
  if (key == "SPS-Ident..: ") {
    settings.readIdentity =
        value.empty() || (value[0] != 'N' && value[0] != 'n');
  }
  if (key == "SPS-Port...: ") {
    settings.portText = value;
    given.port = true;
  }
  if (key == "SPS-MaxTime: ") {
    settings.maxTimeText = value;
    given.maxTime = true;
  }
}

}  // namespace

std::optional<ProfileSettings> readProfile(Platform& platform,
                                           const std::string& path,
                                           ResultDocument& document) {
  ProfileSettings settings;
  std::vector<std::string> lines;
  // A profile that cannot be read counts as missing.
  if (!platform.isFile(path) || !platform.readLines(path, lines)) {
    document.fail(Condition(ConditionKind::ProfileMissing,
                            "Error 1006: Profile " + path + " missing..."));
    return std::nullopt;
  }

  OptionalKeys given;
  for (const std::string& line : lines) readSetting(settings, given, line);

  if (settings.plcType.starts_with("S7 - ")) {
    settings.plcType =
        "S7-" + std::string(fromCharacter(settings.plcType, 6, kValueLength));
  }
  settings.family = plcFamilyOf(settings.plcType);

  int32_t port = 0;
  int32_t maxTime = 0;
  bool valid =
      !settings.address.empty() && !settings.rackText.empty() &&
      !settings.slotText.empty() &&
      settings.address.size() <= kMaxAddressLength &&
      parseDecimal(settings.rackText, settings.rack) &&
      parseDecimal(settings.slotText, settings.slot) &&
      (!given.port ||
       (parseDecimal(settings.portText, port) && port >= 1 && port <= 65535)) &&
      (!given.maxTime ||
       (parseDecimal(settings.maxTimeText, maxTime) &&
        maxTime >= kMinMaxTimeSeconds && maxTime <= kMaxMaxTimeSeconds));
  // The library packs rack and slot into the remote TSAP as connection type
  // * 256 + rack * 32 + slot: a rack beyond 0-7 or a slot beyond 0-31 would
  // spill into the neighbouring fields and address another connection type,
  // rack or slot. A LOGO! is reached by its TSAPs instead.
  if (valid && !connectsByTsaps(settings.family)) {
    valid = settings.rack >= 0 && settings.rack <= kMaxRack &&
            settings.slot >= 0 && settings.slot <= kMaxSlot;
  }
  if (!valid) {
    document.fail(Condition(ConditionKind::ProfileInvalid,
                            std::string(kMissingParameters)));
    return std::nullopt;
  }
  settings.port = port;
  settings.maxTimeSeconds = maxTime;
  return settings;
}

ConnectionSettings connectionSettingsOf(const ProfileSettings& profile) {
  ConnectionSettings settings;
  settings.address = profile.address;
  settings.rack = profile.rack;
  settings.slot = profile.slot;
  settings.family = profile.family;
  settings.localTsapText = profile.localTsapText;
  settings.remoteTsapText = profile.remoteTsapText;
  settings.connectionType = profile.connectionType;
  settings.port = profile.port;
  return settings;
}

void nameBlocks(Platform& platform, const std::string& path,
                const std::string& blockType, std::vector<BlockEntry>& table) {
  // Entries by their bare key, for those that still carry it. A description
  // renames every entry that still equals its key; the first description
  // with text after the key names the block for good.
  std::unordered_map<std::string, std::vector<size_t>> unnamed;
  for (size_t i = 0; i < table.size(); ++i) {
    unnamed[table[i].name].push_back(i);
  }
  std::string prefix = "* " + blockType;
  eachLine(platform, path, [&](const std::string& line) {
    if (unnamed.empty() || !line.starts_with(prefix)) return;
    std::string description(fromCharacter(line, 3, 99));
    size_t colon = description.find(':');
    if (colon == std::string::npos) return;
    std::string key = description.substr(0, colon + 1);
    if (description == key) return;
    auto entries = unnamed.find(key);
    if (entries == unnamed.end()) return;
    for (size_t i : entries->second) table[i].name = description;
    unnamed.erase(entries);
  });
}

}  // namespace dravik
