// BoundedString: the one string type of both programs, a fixed capacity of
// 1 to 255 characters held inline; values that do not fit are cut silently.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace lark {

// Results of substring and concatStrings hold at most this many.
inline constexpr int kTemporaryCapacity = 255;

template <int Capacity>
class BoundedString {
  static_assert(Capacity >= 1 && Capacity <= 255, "capacity is 1 to 255");

 public:
  static constexpr int capacity = Capacity;

  BoundedString() = default;
  // Implicit on purpose: a literal or another string stores as assign() does.
  BoundedString(std::string_view value) { assign(value); }  // NOLINT(google-explicit-constructor)

  BoundedString& operator=(std::string_view value) {
    assign(value);
    return *this;
  }

  // Keeps the first min(L, C) characters of the value.
  void assign(std::string_view value) {
    std::size_t n = value.size() < std::size_t{Capacity} ? value.size() : std::size_t{Capacity};
    if (n > 0) std::memmove(chars_, value.data(), n);
    length_ = static_cast<std::uint8_t>(n);
  }

  // Appends as far as the capacity allows.
  void append(std::string_view value) {
    std::size_t room = std::size_t{Capacity} - length_;
    std::size_t n = value.size() < room ? value.size() : room;
    if (n > 0) std::memmove(chars_ + length_, value.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }

  void push(char c) {
    if (length_ < Capacity) chars_[length_++] = c;
  }

  void clear() { length_ = 0; }

  [[nodiscard]] int length() const { return length_; }
  [[nodiscard]] bool empty() const { return length_ == 0; }
  [[nodiscard]] bool full() const { return length_ == Capacity; }
  [[nodiscard]] const char* data() const { return chars_; }
  // REQUIRES: 1 <= position <= length().
  [[nodiscard]] char at(int position) const { return chars_[position - 1]; }
  [[nodiscard]] std::string_view view() const { return {chars_, length_}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)

 private:
  char chars_[Capacity] = {};
  std::uint8_t length_ = 0;
};

using TempString = BoundedString<kTemporaryCapacity>;

// The characters of a line that count: every line of a file is read into a
// string of this capacity, so no file the programs rewrite keeps a longer one.
inline constexpr int kLineLength = 81;
using LineString = BoundedString<kLineLength>;

// 1-based start; a start of 0 or less counts as 1, a negative count as 0.
TempString substring(std::string_view s, std::int16_t start, std::int16_t count);

// 1-based position of the first occurrence of pattern in s, 0 when none;
// an empty pattern gives 1 (unless it is longer than s, which it cannot be).
std::int16_t findSubstring(std::string_view pattern, std::string_view s);

// Same length and same bytes; upper and lower case distinct.
inline bool stringsEqual(std::string_view a, std::string_view b) { return a == b; }

// The number in decimal digits, with a "-" before a negative one.
TempString numberText(std::int64_t n);

// Joins left to right as far as 255 characters hold; the rest is dropped.
template <typename... Parts>
TempString concatStrings(std::string_view first, const Parts&... rest) {
  TempString result(first);
  (result.append(std::string_view(rest)), ...);
  return result;
}

}  // namespace lark
