// String operations of BoundedString: substring, search, equality.
#include "shared/text/bounded_string.h"

namespace lark {

TempString substring(std::string_view s, std::int16_t start, std::int16_t count) {
  int from = start < 1 ? 1 : start;
  int length = static_cast<int>(s.size());
  TempString result;
  // A start past the end gives an empty string, and substr below never gets an offset it would
  // throw on.
  if (from > length) return result;
  int taken = count < 0 ? 0 : count;
  // With 12 characters and a start of 10, 3 are left, so a count of 50 takes 3.
  int available = length - from + 1;
  if (taken > available) taken = available;
  result.assign(s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(taken)));
  return result;
}

std::int16_t findSubstring(std::string_view pattern, std::string_view s) {
  if (pattern.size() > s.size()) return 0;
  if (pattern.empty()) return 1;
  std::size_t at = s.find(pattern);
  if (at == std::string_view::npos) return 0;
  return static_cast<std::int16_t>(at + 1);
}

TempString numberText(std::int64_t n) {
  // Room for any 64-bit magnitude; the sign goes straight into the text.
  char digits[20];
  int length = 0;
  // In unsigned arithmetic, so that the most negative value works too.
  const auto value = static_cast<std::uint64_t>(n);
  std::uint64_t magnitude = n < 0 ? 0u - value : value;
  // Stores the lowest digit first, 120 as 0, 2, 1, so the digits are pushed in reverse; testing
  // last lets 0 give "0".
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  TempString text(n < 0 ? "-" : "");
  while (length > 0) text.push(digits[--length]);
  return text;
}

}  // namespace lark
