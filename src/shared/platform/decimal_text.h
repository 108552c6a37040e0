// A number's decimal digits in fixed storage, as the journal and the names
// of temporary files write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lark {

struct DecimalText {
  char digits[20] = {};  // the longest 64-bit number
  std::size_t length = 0;

  [[nodiscard]] std::string_view view() const { return {digits, length}; }
};

constexpr DecimalText decimalText(std::uint64_t value) {
  char reversed[20] = {};
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  DecimalText text;
  for (std::size_t i = 0; i < n; ++i) text.digits[i] = reversed[n - 1 - i];
  text.length = n;
  return text;
}

}  // namespace lark
