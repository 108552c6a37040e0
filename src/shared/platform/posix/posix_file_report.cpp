// What the POSIX services tell a message of a stop: the path a DOS path
// becomes once its case has been looked up.
#include "shared/platform/posix/posix_file_services.h"

namespace lark {

std::size_t SystemFileServices::pathForSystem(const char* path, char* out, std::size_t capacity) {
  PosixPath shown;
  if (!posixFromDos(path, &shown)) return pathAsWritten(path, out, capacity);
  // The directories as found ignoring case; a missing last name as written.
  (void)state_.names.spellOnDisk(&shown, PathPurpose::ExistingOrNewFile);
  std::string_view prefix = shown.view().starts_with('/') ? "" : "./";
  std::size_t n = 0;
  for (std::string_view part : {prefix, shown.view()}) {
    for (char c : part) {
      if (n < capacity) out[n++] = c;
    }
  }
  return n;
}

}  // namespace lark
