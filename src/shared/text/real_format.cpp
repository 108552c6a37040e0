// The rounding at the written place and the text of writeReal.
#include "shared/text/real_format.h"

#include <cmath>

namespace lark {

void roundAtPlace(RealLayout& layout, int decimals) {
  layout.decimals = decimals;
  if (layout.digitCount == 0) return;
  // Count of leading digits that stay: 123.456 has exponent 2, so one decimal keeps 4 digits.
  int keep = layout.exponent + 1 + decimals;
  // Below zero even the first digit lies past the rounding place, as 0.004 at one decimal (keep
  // -1), and the value becomes 0. At exactly 0 the first digit still decides: 0.06 becomes 0.1.
  if (keep < 0) {
    layout.digitCount = 0;
    return;
  }
  // Also keeps the index below inside the digits array.
  if (keep >= kSignificantDigits) return;
  bool up = layout.digits[keep] >= '5';
  layout.digitCount = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && layout.digits[i] == '9') --i;
  // 9.96 at one decimal ends here as digit 1 with exponent 1; digitAt fills in the zeros of 10.0.
  if (i < 0) {
    // The carry passed the first digit (or no digit was kept).
    layout.digits[0] = '1';
    layout.digitCount = 1;
    ++layout.exponent;
    return;
  }
  ++layout.digits[i];
  for (int j = i + 1; j < keep; ++j) layout.digits[j] = '0';
}

RealLayout layoutReal(long double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  RealLayout layout;
  if (std::isnan(x)) {
    layout.special = "NAN";
  } else if (std::isinf(x)) {
    layout.special = x < 0 ? "-INF" : "INF";
  } else {
    layout = significantDigits(x);
  }
  // A special has no digits, so this only sets its decimals.
  roundAtPlace(layout, decimals);
  return layout;
}

namespace {

int wholeLength(const RealLayout& layout) { return layout.exponent < 0 ? 1 : layout.exponent + 1; }

// Digit i of D, the one for 10^(E - i); outside D it reads as '0'.
char digitAt(const RealLayout& layout, int i) { return (i < 0 || i >= layout.digitCount) ? '0' : layout.digits[i]; }

int specialLength(const char* text) {
  int n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

int realTextLength(const RealLayout& layout) {
  if (layout.special != nullptr) return specialLength(layout.special);
  int fraction = layout.decimals > 0 ? 1 + layout.decimals : 0;
  return (layout.negative ? 1 : 0) + wholeLength(layout) + fraction;
}

// The index runs from 0 to realTextLength - 1 and is not checked.
char realTextChar(const RealLayout& layout, int index) {
  if (layout.special != nullptr) return layout.special[index];
  if (layout.negative) {
    if (index == 0) return '-';
    --index;
  }
  int whole = wholeLength(layout);
  if (index < whole) return layout.exponent < 0 ? '0' : digitAt(layout, index);
  index -= whole;
  if (index == 0) return '.';
  // The index is now 1 for the first decimal. For 0.05 (exponent -2) it gives digit -1, read as
  // '0', then digit 0, the '5'.
  return digitAt(layout, layout.exponent + index);
}

}  // namespace lark
