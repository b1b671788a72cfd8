// The block selection of a run: the "Blocks=" argument that limits the
// survey to some block numbers, so that one PLC can be split over several
// sensors with one profile.
#ifndef DRAVIK_RUN_BLOCK_SELECTION_H_
#define DRAVIK_RUN_BLOCK_SELECTION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// What a selecting argument begins with, after trimming.
inline constexpr std::string_view kBlocksKey = "Blocks=";

// The highest block number a selection can name.
inline constexpr int kHighestBlockNumber = 65535;

// Block numbers `first` to `last`, both included.
struct BlockRange {
  int first = 0;
  int last = 0;
  bool operator==(const BlockRange&) const = default;
};

// A set of block numbers from 0 to 65535.
class BlockSelection {
 public:
  // The selection a list such as "1-49,200" names: items separated by ",",
  // each a number N or a range N-M of decimal digits (leading zeros allowed,
  // nothing else, not even a blank), 0 <= N <= M <= 65535. Nothing when the
  // list is empty or any item is malformed.
  static std::optional<BlockSelection> parse(std::string_view list);

  bool contains(int number) const;

  // The selected numbers as ascending ranges that neither overlap nor touch.
  const std::vector<BlockRange>& ranges() const { return ranges_; }

 private:
  std::vector<BlockRange> ranges_;
};

// What the command line selects.
struct BlockSelectionReading {
  // False for an empty or malformed list, a second selecting argument, or
  // "Blocks=" anywhere else in arguments 2 to 5.
  bool valid = true;
  // Empty when no argument selects: every block is surveyed.
  std::optional<BlockSelection> selection;
};

// Reads the selection from the command-line `arguments` (argument 1, the
// profile's name, first). Arguments 3 to 5 select when, trimmed, they begin
// with kBlocksKey; argument 2 and arguments after 5 never do.
BlockSelectionReading readBlockSelection(
    const std::vector<std::string>& arguments);

}  // namespace dravik

#endif  // DRAVIK_RUN_BLOCK_SELECTION_H_
