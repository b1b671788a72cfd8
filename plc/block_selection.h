// The block selection of a run: the block numbers a "Blocks=" argument
// limits the survey to, so that one PLC can be split over several sensors
// with one profile.
#ifndef DRAVIK_PLC_BLOCK_SELECTION_H_
#define DRAVIK_PLC_BLOCK_SELECTION_H_

#include <optional>
#include <string_view>
#include <vector>

namespace dravik {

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

}  // namespace dravik

#endif  // DRAVIK_PLC_BLOCK_SELECTION_H_
