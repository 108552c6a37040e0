// What the Win32 services tell a message of a stop: lines on standard error,
// and the path as Windows is asked for it.
#include <windows.h>

#include <cstring>

#include "shared/platform/win32/win32_file_services.h"

namespace lark {

namespace {

constexpr std::size_t kLongestErrorLine = 2048;

bool isRelative(const char* path) {
  bool rooted = path[0] == '\\' || path[0] == '/';
  bool drive = path[0] != '\0' && path[1] == ':';
  return !rooted && !drive;
}

}  // namespace

void SystemFileServices::writeErrorLine(std::string_view text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  // One write per line, ended with CR LF as Windows ends lines.
  char line[kLongestErrorLine + 2];
  std::size_t n = text.size() < kLongestErrorLine ? text.size() : kLongestErrorLine;
  std::memcpy(line, text.data(), n);
  line[n++] = '\r';
  line[n++] = '\n';
  DWORD put = 0;
  (void)WriteFile(error, line, static_cast<DWORD>(n), &put, nullptr);
}

std::size_t SystemFileServices::systemPath(const char* path, char* out, std::size_t capacity) {
  // Windows finds names without regard to case itself: the path is opened
  // as it stands, relative ones in the working directory.
  std::size_t n = 0;
  if (isRelative(path)) {
    for (char c : {'.', '\\'}) {
      if (n < capacity) out[n++] = c;
    }
  }
  return n + FileServices::systemPath(path, out + n, capacity - n);
}

}  // namespace lark
