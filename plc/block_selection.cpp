#include "plc/block_selection.h"

#include <algorithm>

namespace dravik {
namespace {

// Reads a block number of decimal digits only, at least one. A value above
// kHighestBlockNumber stays just above it however many digits follow, so
// no digit string overflows.
bool readNumber(std::string_view digits, int& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + (c - '0'), kHighestBlockNumber + 1);
  }
  return value <= kHighestBlockNumber;
}

bool readItem(std::string_view item, BlockRange& range) {
  size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    if (!readNumber(item, range.first)) return false;
    range.last = range.first;
    return true;
  }
  return readNumber(item.substr(0, dash), range.first) &&
         readNumber(item.substr(dash + 1), range.last) &&
         range.first <= range.last;
}

}  // namespace

std::optional<BlockSelection> BlockSelection::parse(std::string_view list) {
  std::vector<BlockRange> items;
  // An empty list is one empty item, and so malformed.
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    std::string_view item = list.substr(
        start, comma == std::string_view::npos ? list.npos : comma - start);
    BlockRange range;
    if (!readItem(item, range)) return std::nullopt;
    items.push_back(range);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  std::sort(items.begin(), items.end(),
            [](const BlockRange& a, const BlockRange& b) {
              return a.first < b.first;
            });
  BlockSelection selection;
  for (const BlockRange& range : items) {
    std::vector<BlockRange>& merged = selection.ranges_;
    if (!merged.empty() && range.first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return selection;
}

bool BlockSelection::contains(int number) const {
  // The first range that ends at or after `number`.
  auto range =
      std::lower_bound(ranges_.begin(), ranges_.end(), number,
                       [](const BlockRange& r, int n) { return r.last < n; });
  return range != ranges_.end() && range->first <= number;
}

}  // namespace dravik
