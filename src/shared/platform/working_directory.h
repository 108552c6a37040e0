// The process's working directory, where both programs find their settings
// and keep their working files. posix_working_directory.cpp and
// win32_working_directory.cpp implement it; the build picks one.
#pragma once

#include "shared/platform/io_codes.h"

namespace lark {

// Makes the directory at path (as the system writes paths, not a DOS path)
// the working directory. Gives 0, or 3 when it is missing or no directory,
// or the code of another refusal.
IoCode changeWorkingDirectory(const char* path);

}  // namespace lark
