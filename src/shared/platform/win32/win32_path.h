// Paths for the wide-character Win32 calls, held inline. The programs'
// paths are bytes (from the settings and their own message names); they
// are read in the OEM code page, the one the console shows them in, so the
// file opened is the one the report line names.
#pragma once

#include <cstddef>
#include <string_view>

namespace lark {

// A TextFile name (79 bytes at most) and the temporary's marker, process id
// and attempt number after it, with room to spare; Windows itself takes 259.
inline constexpr std::size_t kWidePathCapacity = 300;

struct WidePath {
  wchar_t chars[kWidePathCapacity] = {};
  std::size_t length = 0;

  [[nodiscard]] const wchar_t* c_str() const { return chars; }
  void clear() {
    length = 0;
    chars[0] = L'\0';
  }
  // Appends ASCII text; false (and the path unchanged) when it does not fit.
  bool appendAscii(std::string_view text);
  bool appendNumber(unsigned long value);
};

// The path as Windows takes it: backslashes, drive letters and the case of
// names are Windows's own business, so only the characters are converted.
// False when it does not fit or does not convert.
bool widePathFromBytes(const char* path, WidePath* out);

// The path as the journal holds it: UTF-8, NUL-terminated. False when it
// does not fit.
bool journalPathOf(const WidePath& path, char* out, std::size_t capacity);

}  // namespace lark
