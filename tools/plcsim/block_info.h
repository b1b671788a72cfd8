// What dravik-plcsim reports in a data block's information record in place
// of Snap7's server's own values, as chosen with --info.
#ifndef DRAVIK_TOOLS_PLCSIM_BLOCK_INFO_H_
#define DRAVIK_TOOLS_PLCSIM_BLOCK_INFO_H_

#include <cstdint>
#include <optional>
#include <string>

namespace plcsim {

// Each field is reported only when chosen; the others keep the server's own
// value (see simUsage()).
struct BlockInfoChoice {
  std::optional<int> checksum;   // 0-0xFFFF
  std::optional<int> loadSize;   // 0-2147483647
  std::optional<int> mc7Size;    // 0-65535
  std::optional<int> localData;  // 0-65535
  std::optional<int> sbbLength;  // 0-65535
  std::optional<int> version;    // 0-255
  std::optional<int> language;   // 0-255
  std::optional<int> flags;      // 0-255
  // Days after 1984/01/01, as the PLC counts them: 0-65535.
  std::optional<int> codeDate;
  std::optional<int> interfaceDate;
  // 1 to 8 printable ASCII characters, sent padded with zero bytes.
  std::optional<std::string> author;
  std::optional<std::string> family;
  std::optional<std::string> name;

  // Takes every field chosen in `later`, keeping the others.
  void mergeFrom(const BlockInfoChoice& later);
};

// Reads "DB<number>:<key>=<value>,..." (keys as in the --info help). On a
// mistake returns false with a one-line explanation in `error`.
bool parseBlockInfoChoice(const std::string& text, uint16_t& number,
                          BlockInfoChoice& choice, std::string& error);

// The day count after 1984/01/01 of a civil date YYYY/MM/DD; false when the
// text is no such date or it lies outside 1984/01/01 to 2163/06/06.
bool readPlcDate(const std::string& text, int& days);

}  // namespace plcsim

#endif  // DRAVIK_TOOLS_PLCSIM_BLOCK_INFO_H_
