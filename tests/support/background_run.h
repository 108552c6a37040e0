// Starts one of the real programs without waiting for it, so that a test
// can signal it while it waits on a pipe, and collects its exit later.
#pragma once

#include <sys/types.h>

#include <string>

namespace lark::testing {

// Runs the binary in dir with standard input from /dev/null and standard
// output to the file "console" in dir. Gives the child's process id.
pid_t startInBackground(const std::string& binary, const std::string& dir);

// Waits for the child: its exit status, or -1 when a signal ended it.
int exitStatusOf(pid_t child);

}  // namespace lark::testing
