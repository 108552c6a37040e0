// The keyboard break as the interrupt signal (and the termination signals
// alike), and the signals that would kill a program whose output is gone or
// too large; and whether the program was started under a borrowed identity.
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction
#include <unistd.h>

#include <csignal>

#include "shared/platform/process_events.h"

namespace lark {

namespace {

// Set by the handler of Ctrl-C (SIGINT) and of the termination requests of a
// service manager (SIGTERM) or a closed terminal (SIGHUP): all three end the
// program the same way, at its next check. gStopRequested stays set.
volatile std::sig_atomic_t gBreakPending = 0;
volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onKeyboardBreak(int /*signal*/) {
  gBreakPending = 1;
  gStopRequested = 1;
}

void ignoreSignal(int signal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal, &ignore, nullptr);
}

}  // namespace

void watchProcessEvents() {
  struct sigaction onBreak {};
  onBreak.sa_handler = onKeyboardBreak;
  sigemptyset(&onBreak.sa_mask);
  // No SA_RESTART: a call that waits (an open of a pipe, a write to a full
  // one, a read of a slow device) comes back with EINTR, and the program
  // ends instead of waiting on.
  onBreak.sa_flags = 0;
  sigaction(SIGINT, &onBreak, nullptr);
  sigaction(SIGTERM, &onBreak, nullptr);
  sigaction(SIGHUP, &onBreak, nullptr);
  // A closed pipe on standard output is then a failing write (code 160)
  // rather than a silent death, and a file-size limit (ulimit -f) a full
  // disk (code 101) rather than a kill that leaves a temporary behind.
  ignoreSignal(SIGPIPE);
  ignoreSignal(SIGXFSZ);
}

bool takeKeyboardBreak() {
  if (gBreakPending == 0) return false;
  gBreakPending = 0;
  return true;
}

bool keyboardBreakPending() { return gBreakPending != 0; }

bool runsUnderBorrowedIdentity() { return ::getuid() != ::geteuid() || ::getgid() != ::getegid(); }

bool runsAsSuperuser() { return ::geteuid() == 0; }

bool stopRequested() { return gStopRequested != 0; }

}  // namespace lark
