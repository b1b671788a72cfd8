// The change record's reader and writer: a record text read for an owner
// the input chooses, of either version. Besides the sanitizers:
// - a text that parses is one formatChangeRecord writes for that record
//   (only its line ends may be LF instead of CR LF, and the last line may
//   have none: the reader takes a last line without its end, as a record cut
//   after "end N" still says all it had to; and a version-2 header over a
//   record that holds nothing, which is written in version 1);
// - formatting the record and parsing again gives the same record.
//
// The bytes of one input:
//   byte 0   bits 0-2 the block type (0-6 OB, FB, FC, DB, SFB, SFC, SDB;
//            7 "XB"), bit 3 a selection, bit 4 the profile "Line 2/Press.prf"
//            instead of "Press.prf"
//   then, with bit 3: one byte, the number of ranges less one (modulo
//            32), and two bytes per range: the gap after the previous range
//            (beyond the one number that keeps ranges from touching) and
//            the range's length less one; ranges past 65535 are left out
//   the rest the record's text
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "watch/change_record.h"

namespace dravik {
namespace {

const char* const kTypes[] = {"OB",  "FB",  "FC",  "DB",
                              "SFB", "SFC", "SDB", "XB"};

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

void checkRecord(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  uint8_t setup = next();
  RecordOwner owner;
  owner.profileArgument =
      (setup & 0x10) != 0 ? "Line 2/Press.prf" : "Press.prf";
  owner.blockType = kTypes[setup & 0x07];
  if ((setup & 0x08) != 0) {
    std::vector<SelectedRange> ranges;
    int count = 1 + next() % 32;
    int from = 0;
    for (int i = 0; i < count; ++i) {
      int first = from + next();
      int last = first + next();
      if (last > 65535) break;
      ranges.push_back({first, last});
      from = last + 2;
    }
    owner.selection = std::move(ranges);
  }
  std::string_view text = inputText(data + at, size - at);

  std::optional<ChangeRecord> record = parseChangeRecord(text, owner);
  FUZZ_CHECK(record.has_value() == parseRecord(text, owner).has_value());
  if (!record) return;
  std::string written = formatChangeRecord(owner, *record);
  const bool holds = !record->held.empty() || record->lost.has_value();
  std::string expected = withLfEnds(text);
  if (!holds && expected.starts_with(recordHeader(owner, 2))) {
    expected.replace(0, recordHeader(owner, 2).size(), recordHeader(owner, 1));
  }
  FUZZ_CHECK(expected == withLfEnds(written));
  std::optional<ChangeRecord> again = parseChangeRecord(written, owner);
  FUZZ_CHECK(again && *again == *record);
  FUZZ_CHECK(formatChangeRecord(owner, *again) == written);
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkRecord(data, size);
  return 0;
}
