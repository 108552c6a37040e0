// monthsBetween counts by month number alone, with unsigned 16-bit sums.
#include <gtest/gtest.h>

#include <cstdint>

#include "ageing/age_merge.h"

namespace lark {
namespace {

struct MonthsCase {
  std::uint16_t fromMonth;
  std::uint16_t toMonth;
  std::uint16_t elapsed;
};

TEST(MonthsBetween, CountsMonthNumbersAcrossTheYearEnd) {
  const MonthsCase cases[] = {
      {5, 5, 0},                                               // same month, possibly of another year
      {1, 1, 0},      {12, 12, 0}, {3, 4, 1},                  // last day of a month to the first of the next
      {12, 1, 1},                                              // December to January
      {11, 2, 3},     {2, 11, 9},  {1, 12, 11}, {12, 11, 11},  // eleven months on, across the year end
      {7, 6, 11},     {0, 1, 1},   // a stored month of 0 (zero-byte ages file): the current month
      {0, 12, 12},    {13, 5, 4},  // an out-of-range stored month: 12 - 13 + 5
      {65535, 1, 14},              // 12 - 65535 + 1 modulo 65536
      {5, 0, 7},                   // 12 - 5 + 0
  };
  for (const MonthsCase& c : cases) {
    std::uint16_t elapsed = 999;
    monthsBetween(c.fromMonth, c.toMonth, elapsed);
    EXPECT_EQ(elapsed, c.elapsed) << "from " << c.fromMonth << " to " << c.toMonth;
  }
}

TEST(MonthsBetween, EveryPairOfMonthsGivesTheDifferenceModuloTwelve) {
  for (int from = 1; from <= 12; ++from) {
    for (int to = 1; to <= 12; ++to) {
      std::uint16_t elapsed = 999;
      monthsBetween(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to), elapsed);
      EXPECT_EQ(elapsed, ((to - from) % 12 + 12) % 12) << "from " << from << " to " << to;
    }
  }
}

}  // namespace
}  // namespace lark
