// The process-wide FileServices: the POSIX ones, unless a test put others in.
#include "shared/file_services.h"

#include "shared/posix_file_services.h"

namespace lark {

namespace {

// Constant-initialized: usable from any static constructor, and at any stop.
constinit PosixFileServices posixServices;
FileServices* current = &posixServices;

}  // namespace

IoCode FileServices::closeTogether(FileHandle first, FileHandle second) {
  IoCode code = sync(first);
  if (code == kIoOk) code = sync(second);
  if (code != kIoOk) {
    abandon(first);
    abandon(second);
    return code;
  }
  code = close(first);
  if (code != kIoOk) {
    abandon(second);
    return code;
  }
  return close(second);
}

FileServices& fileServices() { return *current; }

FileServices* useFileServices(FileServices* services) {
  FileServices* previous = current;
  current = services != nullptr ? services : &posixServices;
  return previous;
}

}  // namespace lark
