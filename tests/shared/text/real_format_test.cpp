// The fixed-notation text of writeReal: 18 significant digits rounded to
// nearest (half to even), then rounded half up at the written place.
#include "shared/text/real_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace lark {
namespace {

std::string text(long double x, int decimals) {
  RealLayout layout = layoutReal(x, decimals);
  std::string result;
  for (int i = 0; i < realTextLength(layout); ++i) result += realTextChar(layout, i);
  return result;
}

struct RealCase {
  long double x;
  int decimals;
  const char* text;
};

void expectTexts(const RealCase* begin, const RealCase* end) {
  for (const RealCase* c = begin; c != end; ++c) {
    EXPECT_EQ(text(c->x, c->decimals), c->text)
        << "x = " << static_cast<double>(c->x) << ", " << c->decimals << " decimals";
  }
}

TEST(RealText, WholeNumbersRoundHalfUp) {
  const RealCase cases[] = {
      {0.0L, 0, "0"},
      {0.4L, 0, "0"},
      {0.5L, 0, "1"},
      {12.5L, 0, "13"},
      {33.33L, 0, "33"},
      {66.67L, 0, "67"},
      {99.5L, 0, "100"},
      {100.0L, 0, "100"},
      {1234.0L, 0, "1234"},
      {1.5L, 0, "2"},
      {2.5L, 0, "3"},
      {0.49999L, 0, "0"},
      {0.96L, 0, "1"},
      {123.456L, 0, "123"},
      {-12.5L, 0, "-13"},
      {-0.4L, 0, "-0"},
      {-0.0L, 0, "0"},
      // The reduction percentage as the ageing program computes it.
      {100.0L * (1.0L / 8.0L), 0, "13"},
      {100.0L * (1.0L / 3.0L), 0, "33"},
      {100.0L * (2.0L / 3.0L), 0, "67"},
      {100.0L * (8.0L / 8.0L), 0, "100"},  // NOLINT(misc-redundant-expression): all of them
  };
  expectTexts(std::begin(cases), std::end(cases));
}

TEST(RealText, DecimalsRoundHalfUpAtTheWrittenPlace) {
  const RealCase cases[] = {
      {2.25L, 1, "2.3"},
      {-2.25L, 1, "-2.3"},
      {3.14159L, 2, "3.14"},
      {0.001L, 2, "0.00"},
      {0.0049L, 2, "0.00"},
      {0.05L, 1, "0.1"},
      {9.96L, 1, "10.0"},
      {0.95L, 1, "1.0"},
      {0.000123L, 5, "0.00012"},
      {0.0L, 3, "0.000"},
      {12.5L, 2, "12.50"},
      {7.0L, 1, "7.0"},
      // Decimal values that lie just below the half in binary still round
      // up: the 18-digit rounding comes first.
      {0.285L, 2, "0.29"},
      {1.005L, 2, "1.01"},
      {0.005L, 2, "0.01"},
      // Beyond the 18 digits everything reads as 0.
      {1.0L / 3.0L, 18, "0.333333333333333333"},
      {2.0L / 3.0L, 18, "0.666666666666666667"},
      {0.5L, 20, "0.500000000000000000"},  // more than 18 decimals count as 18
  };
  expectTexts(std::begin(cases), std::end(cases));
}

TEST(RealText, TinyAndHugeMagnitudes) {
  const RealCase cases[] = {
      {1e-30L, 18, "0.000000000000000000"}, {5e-19L, 18, "0.000000000000000001"},
      {4e-19L, 18, "0.000000000000000000"}, {LDBL_TRUE_MIN, 0, "0"},
      {1e20L, 0, "100000000000000000000"},
  };
  expectTexts(std::begin(cases), std::end(cases));

  std::string max = text(LDBL_MAX, 0);
  ASSERT_EQ(max.size(), 4933u);
  // 1.18973149535723176502...e4932: the 19th digit is a 5 with more after it.
  EXPECT_EQ(max.substr(0, 18), "118973149535723177");
  EXPECT_EQ(max.find_first_not_of('0', 18), std::string::npos);
}

// Integers of 19 and 20 digits are exact in the 64-bit mantissa of the
// 80-bit type, so they show the rounding to 18 digits itself.
TEST(RealText, EighteenDigitsRoundToNearestAndHalfToEven) {
  if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "needs the 80-bit extended type";
  const RealCase cases[] = {
      {1000000000000000005.0L, 0, "1000000000000000000"},  // half, 0 is even: down
      {1000000000000000015.0L, 0, "1000000000000000020"},  // half, 1 is odd: up
      {1000000000000000025.0L, 0, "1000000000000000020"},     {1000000000000000026.0L, 0, "1000000000000000030"},
      {9999999999999999995.0L, 0, "10000000000000000000"},     // the carry adds a digit
      {123456789012345678901.0L, 0, "123456789012345679000"},  // stored as ...904
      {1000000000000000005.0L, 2, "1000000000000000000.00"},
  };
  expectTexts(std::begin(cases), std::end(cases));
}

TEST(RealText, SignificantDigitsAndExponent) {
  struct DigitsCase {
    long double x;
    const char* digits;
    int exponent;
  };
  const DigitsCase cases[] = {
      {12.5L, "125000000000000000", 1}, {0.5L, "500000000000000000", -1},      {-0.5L, "500000000000000000", -1},
      {1.0L, "100000000000000000", 0},  {0.000123L, "123000000000000000", -4}, {1.0L / 3.0L, "333333333333333333", -1},
  };
  for (const DigitsCase& c : cases) {
    RealLayout layout = significantDigits(c.x);
    EXPECT_EQ(std::string(layout.digits, static_cast<std::size_t>(layout.digitCount)), c.digits);
    EXPECT_EQ(layout.exponent, c.exponent);
    EXPECT_EQ(layout.negative, c.x < 0);
  }
  RealLayout zero = significantDigits(0.0L);
  EXPECT_EQ(zero.digitCount, 0);
  EXPECT_EQ(zero.exponent, 0);
}

}  // namespace
}  // namespace lark
