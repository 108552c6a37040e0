// Starts one of the real programs without waiting for it, so that a test
// can signal it while it waits, and collects its exit later.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lark::testing {

// How the child is started besides its directory.
// The empty braces keep g++'s -Wmissing-field-initializers quiet where a
// designated initializer leaves the member out.
// NOLINTBEGIN(readability-redundant-member-init)
struct BackgroundStart {
  std::vector<std::string> environment{};  // "NAME=value" entries added to the inherited ones
  std::vector<std::string> arguments{};    // after the program's name
  // Standard output to a pipe that the test holds open and never reads, in
  // place of the file "console"; its reading end is given back here.
  int* unreadOutput = nullptr;
  long fileSizeLimit = -1;    // bytes, as `ulimit -f` sets it; -1 for none
  bool errorsToFile = false;  // standard error to the file "errors" in dir, not the test's own
  // A process group of its own, led by the child, so that a test can stop
  // the child and all it starts as timeout(1) or a service manager does:
  // kill(-child, signal).
  bool ownProcessGroup = false;
};
// NOLINTEND(readability-redundant-member-init)

// Runs the binary in dir with standard input from /dev/null and standard
// output to the file "console" in dir. Gives the child's process id.
pid_t startInBackground(const std::string& binary, const std::string& dir, const BackgroundStart& how = {});

// Waits for the child: its exit status, or -1 when a signal ended it.
int exitStatusOf(pid_t child);

// Waits at most `milliseconds` for the child: its exit status, -1 when a
// signal ended it, or -2 when it was still running (it is then killed).
int exitStatusWithin(pid_t child, int milliseconds);

// Sends the signal, and again every few milliseconds until the child ends
// (a signal that came just before the child began to wait is then followed
// by one that finds it waiting), at most `milliseconds` from the first:
// the child's exit status, -1 when a signal ended it, -2 when it was still
// running (it is then killed).
int signalUntilExit(pid_t child, int signal, int milliseconds);

// Waits until the file exists, at most `milliseconds`; false when it never
// came.
bool waitForFile(const std::string& path, int milliseconds);

// A job started in a process group of its own, once the file `mark` shows
// that its program waits: SIGTERM to the whole group, as a time limit or a
// service manager stops a job. Gives the job's exit status as
// exitStatusWithin does within 10 s, or -3 when the mark never came.
int statusOfAJobStoppedAtMark(pid_t job, const std::string& mark);

}  // namespace lark::testing
