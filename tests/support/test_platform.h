// The few things tests do to a process that differ between operating
// systems: test_platform_posix.cpp and test_platform_win32.cpp.
#pragma once

#include <string>

namespace lark::testing {

// How standard error ends its lines: as the platform ends them.
#ifdef _WIN32
inline constexpr const char* kErrorLineEnd = "\r\n";
#else
inline constexpr const char* kErrorLineEnd = "\n";
#endif

// A relative DOS path as a message shows the file opened for it: below the
// working directory, in the platform's own form (the names as they exist,
// here spelled as written).
inline std::string asOpened(std::string dosPath) {
#ifdef _WIN32
  return ".\\" + dosPath;
#else
  for (char& c : dosPath) {
    if (c == '\\') c = '/';
  }
  return "./" + dosPath;
#endif
}

// The name of the null device, a character device that swallows output.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// Points the process's standard output at the named file or device
// (created or emptied); in a death-test child, before startProgram. Ends
// the process with status 99 when it cannot.
void redirectStandardOutputTo(const char* path);

// Points standard output at a pipe whose reading end is already closed.
void redirectStandardOutputToAClosedPipe();

// Delivers a keyboard break to this process as the operating system would.
void deliverKeyboardBreak();

}  // namespace lark::testing
