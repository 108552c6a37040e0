// Supplies std::source_location where the standard library has it only for
// its own compiler (older clang with libstdc++). Forced into the fuzz build
// for those compilers only; the regular builds never see it.
#pragma once

#include <cstdint>
#include <version>

#if !defined(__cpp_lib_source_location)
namespace std {  // NOLINT(cert-dcl58-cpp): stands in for the missing library type

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           uint_least32_t line = __builtin_LINE(),
                                           uint_least32_t column = __builtin_COLUMN()) noexcept {
    source_location place;
    place.file_ = file;
    place.function_ = function;
    place.line_ = line;
    place.column_ = column;
    return place;
  }
  constexpr source_location() noexcept = default;
  [[nodiscard]] constexpr uint_least32_t line() const noexcept { return line_; }
  [[nodiscard]] constexpr uint_least32_t column() const noexcept { return column_; }
  [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
  [[nodiscard]] constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  uint_least32_t line_ = 0;
  uint_least32_t column_ = 0;
};

}  // namespace std
#endif
