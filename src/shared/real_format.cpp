// The digit rules of writeReal. The 18 significant digits are found exactly:
// the real is an integer times a power of two, which is turned into an
// integer times a power of ten in a fixed-size big natural number.
#include "shared/real_format.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace lark {

namespace {

constexpr std::uint32_t kChunk = 1000000000;  // nine decimal digits
constexpr int kChunkDigits = 9;
constexpr std::uint32_t kFivePower13 = 1220703125;
constexpr int kMantissaWords = (LDBL_MANT_DIG + 31) / 32;

// The largest power of ten that divides a real's mantissa when the real is
// the smallest denormal, and room for the mantissa times 5 to that power
// (under 7/3 bits per power of five), with a margin.
constexpr int kMaxDecimalScale = -LDBL_MIN_EXP + LDBL_MANT_DIG + 32 * kMantissaWords;
constexpr int kBigWords = (kMantissaWords * 32 + kMaxDecimalScale * 7 / 3) / 32 + 4;

// A natural number in 32-bit words, least significant first.
struct BigNatural {
  std::uint32_t words[kBigWords];
  int size = 0;

  [[nodiscard]] bool isZero() const { return size == 0; }

  void trim() {
    while (size > 0 && words[size - 1] == 0) --size;
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      std::uint64_t product = std::uint64_t{words[i]} * factor + carry;
      words[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words[size++] = static_cast<std::uint32_t>(carry);
  }

  void shiftLeft(int bits) {
    int wordShift = bits / 32;
    int bitShift = bits % 32;
    words[size] = 0;
    for (int i = size; i >= 0; --i) {
      std::uint32_t high = words[i] << bitShift;
      std::uint32_t low = (bitShift != 0 && i > 0) ? words[i - 1] >> (32 - bitShift) : 0;
      words[i + wordShift] = high | low;
    }
    for (int i = 0; i < wordShift; ++i) words[i] = 0;
    size += wordShift + 1;
    trim();
  }

  // Divides in place and gives the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      std::uint64_t part = (remainder << 32) | words[i];
      words[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(remainder);
  }
};

// Splits magnitude into mantissa * 2^binaryExponent, exactly.
int loadMantissa(long double magnitude, BigNatural& n) {
  int exponent = 0;
  long double fraction = std::frexp(magnitude, &exponent);
  n.size = kMantissaWords;
  for (int i = kMantissaWords - 1; i >= 0; --i) {
    fraction = std::ldexp(fraction, 32);
    auto word = static_cast<std::uint32_t>(fraction);
    fraction -= word;
    n.words[i] = word;
  }
  n.trim();
  return exponent - 32 * kMantissaWords;
}

// The leading digits of a natural number: the top three nine-digit chunks,
// whether any digit below them is not 0, and how many digits it has.
struct LeadingDigits {
  char digits[3 * kChunkDigits];
  int count = 0;
  bool nonZeroBelow = false;
  int totalDigits = 0;
};

LeadingDigits leadingDigits(BigNatural& n) {
  std::uint32_t window[3] = {0, 0, 0};  // window[0] the most significant
  int chunks = 0;
  LeadingDigits lead;
  while (!n.isZero()) {
    if (window[2] != 0) lead.nonZeroBelow = true;
    window[2] = window[1];
    window[1] = window[0];
    window[0] = n.divide(kChunk);
    ++chunks;
  }
  int inWindow = chunks < 3 ? chunks : 3;
  for (int c = 0; c < inWindow; ++c) {
    char text[kChunkDigits];
    std::uint32_t value = window[c];
    for (int d = kChunkDigits - 1; d >= 0; --d) {
      text[d] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    int from = 0;
    if (c == 0) {
      while (from < kChunkDigits - 1 && text[from] == '0') ++from;
    }
    for (int d = from; d < kChunkDigits; ++d) lead.digits[lead.count++] = text[d];
  }
  lead.totalDigits = lead.count + kChunkDigits * (chunks - inWindow);
  return lead;
}

}  // namespace

RealLayout significantDigits(long double x) {
  RealLayout layout;
  layout.negative = x < 0;
  if (x == 0) return layout;
  BigNatural n;
  int binaryExponent = loadMantissa(std::fabs(x), n);
  int decimalScale = 0;  // the value is n / 10^decimalScale
  if (binaryExponent >= 0) {
    n.shiftLeft(binaryExponent);
  } else {
    // m / 2^k = m * 5^k / 10^k
    int k = -binaryExponent;
    decimalScale = k;
    for (; k >= 13; k -= 13) n.multiply(kFivePower13);
    std::uint32_t rest = 1;
    for (; k > 0; --k) rest *= 5;
    n.multiply(rest);
  }
  LeadingDigits lead = leadingDigits(n);
  layout.exponent = lead.totalDigits - 1 - decimalScale;
  layout.digitCount = kSignificantDigits;
  for (int i = 0; i < kSignificantDigits; ++i) layout.digits[i] = i < lead.count ? lead.digits[i] : '0';

  // Round to nearest at the 18th digit, an exact half to the even one.
  int next = lead.count > kSignificantDigits ? lead.digits[kSignificantDigits] - '0' : 0;
  bool beyond = lead.nonZeroBelow;
  for (int i = kSignificantDigits + 1; i < lead.count; ++i) beyond = beyond || lead.digits[i] != '0';
  bool lastOdd = ((layout.digits[kSignificantDigits - 1] - '0') & 1) != 0;
  if (next > 5 || (next == 5 && (beyond || lastOdd))) {
    int i = kSignificantDigits - 1;
    while (i >= 0 && layout.digits[i] == '9') layout.digits[i--] = '0';
    if (i < 0) {
      layout.digits[0] = '1';
      ++layout.exponent;
    } else {
      ++layout.digits[i];
    }
  }
  return layout;
}

void roundAtPlace(RealLayout& layout, int decimals) {
  layout.decimals = decimals;
  if (layout.digitCount == 0) return;
  int keep = layout.exponent + 1 + decimals;
  if (keep < 0) {
    layout.digitCount = 0;
    return;
  }
  if (keep >= kSignificantDigits) return;
  bool up = layout.digits[keep] >= '5';
  layout.digitCount = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && layout.digits[i] == '9') --i;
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
  roundAtPlace(layout, decimals);
  return layout;
}

namespace {

int wholeLength(const RealLayout& layout) { return layout.exponent < 0 ? 1 : layout.exponent + 1; }

// Digit i of D, the one for 10^(E - i); outside D it reads as '0'.
char digitAt(const RealLayout& layout, int i) {
  return (i < 0 || i >= layout.digitCount) ? '0' : layout.digits[i];
}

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
  return digitAt(layout, layout.exponent + index);
}

}  // namespace lark
