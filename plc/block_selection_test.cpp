// The block selection: the lists it reads, the lists it refuses, and the
// numbers it holds. Which arguments select is in run/command_line_test.cpp.
#include "plc/block_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravik {
namespace {

using Ranges = std::vector<BlockRange>;

std::string shown(const Ranges& ranges) {
  std::string text;
  for (const BlockRange& range : ranges) {
    text +=
        std::to_string(range.first) + "-" + std::to_string(range.last) + " ";
  }
  return text;
}

struct GoodListCase {
  std::string list;
  Ranges ranges;
};

TEST(BlockSelectionTest, ReadsGoodLists) {
  const GoodListCase cases[] = {
      {"1", {{1, 1}}},
      {"1-49", {{1, 49}}},
      {"50-99,200", {{50, 99}, {200, 200}}},
      {"0", {{0, 0}}},
      {"65535", {{65535, 65535}}},
      {"0-65535", {{0, 65535}}},
      {"7-7", {{7, 7}}},
      // Leading zeros, however many.
      {"007", {{7, 7}}},
      {"00-0010", {{0, 10}}},
      {std::string(1000, '0') + "1", {{1, 1}}},
      {std::string(1000, '0') + "65535", {{65535, 65535}}},
      // Any order; overlapping, touching and repeated items are one range.
      {"200,50-99", {{50, 99}, {200, 200}}},
      {"1-10,5-20", {{1, 20}}},
      {"1-10,11-20", {{1, 20}}},
      {"3,2,1", {{1, 3}}},
      {"4,4,4", {{4, 4}}},
      {"1-100,20-30", {{1, 100}}},
      {"1,3,5", {{1, 1}, {3, 3}, {5, 5}}},
  };
  for (const GoodListCase& c : cases) {
    SCOPED_TRACE(c.list.size() > 40 ? c.list.substr(c.list.size() - 40)
                                    : c.list);
    std::optional<BlockSelection> selection = BlockSelection::parse(c.list);
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->ranges(), c.ranges) << shown(selection->ranges());
  }
}

TEST(BlockSelectionTest, RefusesMalformedLists) {
  const std::string refused[] = {
      // Empty lists and empty items.
      "",
      ",",
      "1,",
      ",1",
      "1,,2",
      // Blanks inside, and other whitespace.
      " 1",
      "1 ",
      "1, 2",
      "1 -2",
      "1- 2",
      "1\t",
      // Not decimal digits.
      "+1",
      "-1",
      "1-",
      "-",
      "1--2",
      "1-2-3",
      "0x10",
      "1e3",
      "1.5",
      "DB1",
      "1;2",
      "\xd9\xa1",  // an Arabic-Indic digit one
      // Out of bounds, without overflowing.
      "65536",
      "0-65536",
      "65536-65536",
      "99999999999999999999",
      "1-" + std::string(1000, '9'),
      std::string(1000, '9'),
      "4294967297",            // wraps to 1 in 32 bits
      "18446744073709551617",  // wraps to 1 in 64 bits
      // Backwards ranges.
      "5-4",
      "65535-0",
      "1-10,20-19",
      // A second key inside the list.
      "1,Blocks=2",
  };
  for (const std::string& list : refused) {
    SCOPED_TRACE(list.size() > 40 ? list.substr(0, 40) : list);
    EXPECT_FALSE(BlockSelection::parse(list).has_value());
  }
}

TEST(BlockSelectionTest, ContainsTheNumbersOfItsRangesOnly) {
  std::optional<BlockSelection> selection =
      BlockSelection::parse("0,5-9,65535,20-21");
  ASSERT_TRUE(selection.has_value());
  const struct {
    int number;
    bool contained;
  } probes[] = {
      {-1, false}, {0, true},   {1, false},     {4, false},    {5, true},
      {7, true},   {9, true},   {10, false},    {19, false},   {20, true},
      {21, true},  {22, false}, {65534, false}, {65535, true}, {65536, false},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(selection->contains(probe.number), probe.contained)
        << probe.number;
  }
}

}  // namespace
}  // namespace dravik
