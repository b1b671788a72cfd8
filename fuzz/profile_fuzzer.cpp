// The profile reader: the input is the profile file's bytes. A profile that
// is read must hold valid settings and leave standard output untouched; one
// that is refused must have written a complete error document. Then the
// block descriptions of the same file rename a small block table.
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/fake_platform.h"
#include "plc/block_survey.h"
#include "run/profile.h"
#include "util/text.h"

namespace dravik {
namespace {

// parseDecimal's contract, written another way: blanks, one sign, then only
// digits, within 32 bits.
bool referenceDecimal(std::string_view text, int32_t& value) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  text.remove_prefix(at);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  uint64_t magnitude = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  uint64_t limit =
      uint64_t{std::numeric_limits<int32_t>::max()} + (negative ? 1 : 0);
  if (magnitude > limit) return false;
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

void checkDecimal(const std::string& text) {
  int32_t parsed = 7;
  int32_t expected = 7;
  bool ok = parseDecimal(text, parsed);
  FUZZ_CHECK(ok == referenceDecimal(text, expected));
  if (ok) FUZZ_CHECK(parsed == expected);
}

void checkProfile(std::string_view input) {
  const std::string path = "/inst/Fuzz.prf";
  FakePlatform platform;
  platform.files[path] = std::string(input);
  std::unique_ptr<ResultDocument> document =
      makeResultDocument(OutputStyle::Xml, platform);

  std::optional<ProfileSettings> read = readProfile(platform, path, *document);
  if (!read) {
    FUZZ_CHECK(platform.console.starts_with("<Prtg>\r\n"));
    FUZZ_CHECK(platform.console.ends_with("</Prtg>\r\n"));
    return;
  }
  const ProfileSettings& settings = *read;
  checkDecimal(settings.rackText);
  checkDecimal(settings.slotText);
  checkDecimal(settings.portText);
  FUZZ_CHECK(platform.console.empty());
  FUZZ_CHECK(!settings.address.empty());
  FUZZ_CHECK(settings.address.size() <= kMaxAddressLength);
  FUZZ_CHECK(settings.port >= 0 && settings.port <= 65535);
  FUZZ_CHECK((settings.family == PlcFamily::Logo) ==
             (settings.plcType == "LOGO!"));
  // Whatever reaches the library by rack and slot fits a remote TSAP.
  if (settings.family == PlcFamily::S7) {
    FUZZ_CHECK(settings.rack >= 0 && settings.rack <= kMaxRack);
    FUZZ_CHECK(settings.slot >= 0 && settings.slot <= kMaxSlot);
  }
  FUZZ_CHECK(settings.description.size() <= 99);

  std::vector<BlockEntry> table = {
      {"DB1:", 1}, {"DB2:", 2}, {"DB2:", 2}, {"DB30:", 30}};
  nameBlocks(platform, path, "DB", table);
  FUZZ_CHECK(table.size() == 4);
  for (const BlockEntry& entry : table) {
    std::string key = "DB" + std::to_string(entry.number) + ":";
    FUZZ_CHECK(entry.name.starts_with(key));
    FUZZ_CHECK(entry.name.size() <= 99);
  }
  FUZZ_CHECK(table[1].name == table[2].name);
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkProfile(dravik::inputText(data, size));
  return 0;
}
