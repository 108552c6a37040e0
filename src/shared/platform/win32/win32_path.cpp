// Converting the programs' byte paths to UTF-16 for the Win32 calls.
#include "shared/platform/win32/win32_path.h"

#include <windows.h>

namespace lark {

bool WidePath::appendAscii(std::string_view text) {
  if (length + text.size() >= kWidePathCapacity) return false;
  for (char c : text) chars[length++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
  chars[length] = L'\0';
  return true;
}

bool WidePath::appendNumber(unsigned long value) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char reversed[24];
  for (std::size_t i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
  return appendAscii(std::string_view(reversed, n));
}

bool widePathFromBytes(const char* path, WidePath* out) {
  out->clear();
  int written = MultiByteToWideChar(CP_OEMCP, 0, path, -1, out->chars, static_cast<int>(kWidePathCapacity));
  if (written <= 1) return false;  // too long, or nothing but the NUL
  out->length = static_cast<std::size_t>(written - 1);
  return true;
}

}  // namespace lark
