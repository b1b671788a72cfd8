// What a simulated PLC reports in a block's information record in place of
// its own values, as chosen with --info: the choice, the reader of an
// --info value and its messages, which dravik-plcsim and dravik-hostile-plc
// share.
#ifndef DRAVIK_TOOLS_BLOCK_INFO_BLOCK_INFO_H_
#define DRAVIK_TOOLS_BLOCK_INFO_BLOCK_INFO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace block_info {

// Each field is reported only when chosen; the others keep the PLC's own
// value (see each tool's --help).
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

// The blocks a tool's --info may name: the block type names it takes, such
// as {"DB"}, and the lowest block number; the highest is 65535.
struct InfoBlocks {
  std::vector<std::string> types;
  int lowestNumber = 1;
};

// A block as an --info value names it.
struct BlockName {
  std::string type;  // one of InfoBlocks::types
  uint16_t number = 0;
};

// Reads "<type><number>:<key>=<value>,..." (keys as in the --info help) for
// a block that `blocks` allows. On a mistake returns false with a one-line
// explanation in `error` and leaves `block` and `choice` as they were.
bool parseBlockInfoChoice(const std::string& text, const InfoBlocks& blocks,
                          BlockName& block, BlockInfoChoice& choice,
                          std::string& error);

// The day count after 1984/01/01 of a civil date YYYY/MM/DD; false when the
// text is no such date or it lies outside 1984/01/01 to 2163/06/06.
bool readPlcDate(const std::string& text, int& days);

}  // namespace block_info

#endif  // DRAVIK_TOOLS_BLOCK_INFO_BLOCK_INFO_H_
