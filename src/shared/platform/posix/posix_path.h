// A file-system path in POSIX form, held inline, as the file services build
// it from a DOS path.
#pragma once

#include <cstddef>
#include <string_view>

namespace lark {

inline constexpr std::size_t kPathCapacity = 4096;  // PATH_MAX on Linux, NUL included

struct PosixPath {
  char chars[kPathCapacity] = {};
  std::size_t length = 0;

  [[nodiscard]] const char* c_str() const { return chars; }
  [[nodiscard]] std::string_view view() const { return {chars, length}; }
  void clear() {
    length = 0;
    chars[0] = '\0';
  }
  // False (and the path unchanged) when the text does not fit.
  bool append(std::string_view text);
  bool assign(std::string_view text) {
    clear();
    return append(text);
  }
  // Cuts the path back to its first `newLength` characters.
  void truncate(std::size_t newLength) {
    length = newLength;
    chars[length] = '\0';
  }
};

// The path with every backslash read as "/". False when it does not fit.
bool posixFromDos(const char* dosPath, PosixPath* out);

// Where the last component starts (0 when the path has no "/").
std::size_t lastComponentStart(std::string_view path);

// The directory part as a path of its own: "." for a bare name, "/" for a
// name in the root. False when it does not fit.
bool directoryOf(std::string_view path, PosixPath* out);

// The path as the journal holds it, NUL-terminated. False when it does not
// fit.
bool journalPathOf(const PosixPath& path, char* out, std::size_t capacity);

}  // namespace lark
