// The station record's reader and writer: a record text read for an owner
// the input chooses. Besides the sanitizers:
// - a text that parses is one formatStationRecord writes for that record
//   (only its line ends may be LF instead of CR LF, the last line may have
//   none, and under foldCase the header's profile may differ in ASCII
//   letter case);
// - formatting the record and parsing again gives the same record, which
//   formats to the same text;
// - a refusal gives its reason.
//
// The bytes of one input:
//   byte 0   bit 0 the profile "Line 2/Press.prf" instead of "Press.prf",
//            bit 1 profile names without regard to letter case (foldCase)
//   the rest the record's text
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "watch/change_record.h"
#include "watch/station_record.h"

namespace dravik {
namespace {

// `text` with every CR LF written LF, and an LF after a last line without
// its end.
std::string withLfEnds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  return out;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// `text` with its first line in lower case.
std::string headerLowered(const std::string& text) {
  size_t end = text.find('\n');
  if (end == std::string::npos) return lowerAscii(text);
  return lowerAscii(text.substr(0, end)) + text.substr(end);
}

void checkRecord(const uint8_t* data, size_t size) {
  const uint8_t setup = size > 0 ? data[0] : 0;
  const RecordOwner owner =
      stationRecordOwner((setup & 0x01) != 0 ? "Line 2/Press.prf" : "Press.prf",
                         (setup & 0x02) != 0);
  std::string_view text =
      size > 0 ? inputText(data + 1, size - 1) : std::string_view();

  std::string reason;
  std::optional<StationRecord> record =
      parseStationRecord(text, owner, &reason);
  FUZZ_CHECK(record.has_value() == parseStationRecord(text, owner).has_value());
  if (!record) {
    FUZZ_CHECK(!reason.empty());
    return;
  }
  const std::string written = formatStationRecord(owner, *record);
  std::string expected = withLfEnds(text);
  std::string writer = withLfEnds(written);
  if (owner.foldCase) {
    expected = headerLowered(expected);
    writer = headerLowered(writer);
  }
  FUZZ_CHECK(expected == writer);
  std::optional<StationRecord> again = parseStationRecord(written, owner);
  FUZZ_CHECK(again && *again == *record);
  FUZZ_CHECK(formatStationRecord(owner, *again) == written);
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkRecord(data, size);
  return 0;
}
