// What the Win32 services tell a message of a stop: the path as Windows is
// asked for it.
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

namespace {

bool isRelative(const char* path) {
  bool rooted = path[0] == '\\' || path[0] == '/';
  bool drive = path[0] != '\0' && path[1] == ':';
  return !rooted && !drive;
}

}  // namespace

std::size_t SystemFileServices::pathForSystem(const char* path, char* out, std::size_t capacity) {
  // Windows finds names without regard to case itself: the path is opened
  // as it stands, relative ones in the working directory.
  std::size_t n = 0;
  if (isRelative(path)) {
    for (char c : {'.', '\\'}) {
      if (n < capacity) out[n++] = c;
    }
  }
  return n + pathAsWritten(path, out + n, capacity - n);
}

}  // namespace lark
