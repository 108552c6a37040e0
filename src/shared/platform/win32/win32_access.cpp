// What the user running may do at a path, for --check: Windows judges a
// write by access lists that a look at the path does not answer, and has
// no superuser whose files others then lack, so these services cannot tell.
#include "shared/platform/win32/win32_file_services.h"

namespace lark {

IoCode SystemFileServices::examinePath(const char* path, PathAccess* access) {
  return FileServices::examine(kNoHandle, path, access);
}

}  // namespace lark
