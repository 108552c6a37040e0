// The fixed-notation text that writeReal writes for an 80-bit real: the
// value rounded to 18 significant digits, then rounded at the written place.
#pragma once

#include <cstdint>

namespace lark {

inline constexpr int kSignificantDigits = 18;
inline constexpr int kMaxDecimals = 18;

// A value laid out for writing: the kept decimal digits D (the first one
// not 0) and the power of ten E of the first one.
struct RealLayout {
  bool negative = false;
  char digits[kSignificantDigits] = {};  // '0' to '9'
  int digitCount = 0;                    // 0 to 18; digits past it read as '0'
  int exponent = 0;                      // E
  int decimals = 0;                      // 0 to 18
  const char* special = nullptr;         // the whole text for NaN and infinities
};

// The 18 significant digits of |x| rounded to nearest, an exact half to the
// even digit, and the power of ten of the first. REQUIRES: x finite.
RealLayout significantDigits(long double x);

// Keeps the E + 1 + decimals leading digits, a dropped digit of 5 or more
// rounding the kept ones up in magnitude.
void roundAtPlace(RealLayout& layout, int decimals);

// Both roundings: the layout of x written with that many decimals (a
// negative count counts as 0, one above 18 as 18).
RealLayout layoutReal(long double x, int decimals);

// The text of a layout, one character at a time, without the blanks that
// pad it to a width.
int realTextLength(const RealLayout& layout);
char realTextChar(const RealLayout& layout, int index);

}  // namespace lark
