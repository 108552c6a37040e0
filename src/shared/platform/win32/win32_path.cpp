// Converting the programs' byte paths to UTF-16 for the Win32 calls.
#include "shared/platform/win32/win32_path.h"

#include <windows.h>

#include "shared/platform/decimal_text.h"

namespace lark {

bool WidePath::appendAscii(std::string_view text) {
  if (length + text.size() >= kWidePathCapacity) return false;
  for (char c : text) chars[length++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
  chars[length] = L'\0';
  return true;
}

bool WidePath::appendNumber(unsigned long value) { return appendAscii(decimalText(value).view()); }

bool widePathFromBytes(const char* path, WidePath* out) {
  out->clear();
  int written = MultiByteToWideChar(CP_OEMCP, 0, path, -1, out->chars, static_cast<int>(kWidePathCapacity));
  if (written <= 1) return false;  // too long, or nothing but the NUL
  out->length = static_cast<std::size_t>(written - 1);
  return true;
}

}  // namespace lark
