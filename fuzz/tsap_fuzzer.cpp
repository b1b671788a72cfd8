// The TSAP reader: the input is the profile's TSAP text. Every text gives
// a value; each byte comes from two hexadecimal digits, anything else
// counting as 0.
#include "fuzz/fuzz_check.h"
#include "plc/plc_session.h"

namespace dravik {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

int referenceHexByte(std::string_view text) {
  if (!text.empty() && text[0] == '$') text = text.substr(1, 2);
  if (text.size() != 2) return 0;
  return 16 * hexDigit(text[0]) + hexDigit(text[1]);
}

void checkTsap(std::string_view input) {
  int byte = readHexByte(input);
  FUZZ_CHECK(byte >= 0 && byte <= 255);
  FUZZ_CHECK(byte == referenceHexByte(input));

  uint16_t tsap = readTsap(input);
  std::string_view high = input.substr(0, 2);
  std::string_view low = input.size() > 3 ? input.substr(3, 2) : "";
  FUZZ_CHECK(tsap == referenceHexByte(high) * 256 + referenceHexByte(low));
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dravik::checkTsap(dravik::inputText(data, size));
  return 0;
}
