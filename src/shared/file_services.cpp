// The process-wide FileServices: the POSIX ones, unless a test put others in.
#include "shared/file_services.h"

#include "shared/posix_file_services.h"

namespace lark {

namespace {

// Constant-initialized: usable from any static constructor, and at any stop.
constinit PosixFileServices posixServices;
FileServices* current = &posixServices;

}  // namespace

FileServices& fileServices() { return *current; }

FileServices* useFileServices(FileServices* services) {
  FileServices* previous = current;
  current = services != nullptr ? services : &posixServices;
  return previous;
}

}  // namespace lark
