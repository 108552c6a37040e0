// The 18 significant digits of a real for writeReal, found exactly: the
// real is an integer times a power of two, which is turned into an integer
// times a power of ten in a fixed-size big natural number.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "shared/text/real_format.h"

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

}  // namespace lark
