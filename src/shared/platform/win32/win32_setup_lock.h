// A Win32 lock object of the setup lock: the path of a lock file
// "LARK-RUN.LCK" and the handle that holds it while a run keeps it.
#pragma once

#include "shared/platform/win32/win32_path.h"

namespace lark {

struct Win32LockObject {
  WidePath path;
  void* handle = nullptr;      // the Win32 HANDLE that holds the lock file; none when not held
  bool inDatabaseDir = false;  // the database's part, in the database's own directory
};

using SystemLockObject = Win32LockObject;

}  // namespace lark
