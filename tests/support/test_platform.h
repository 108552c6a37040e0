// The few things tests do to a process that differ between operating
// systems: test_platform_posix.cpp and test_platform_win32.cpp.
#pragma once

namespace lark::testing {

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
