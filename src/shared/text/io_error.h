// The I/O result code of the run, the check that turns a pending code into
// the error stop as a value, the one end of the process, and the keyboard
// break.
#pragma once

#include <cstdint>

#include "shared/platform/io_codes.h"
#include "shared/platform/process_events.h"
#include "shared/text/run_context.h"
#include "shared/text/run_stop.h"

namespace lark {

// The code of the run's latest failing step, 0 when none is pending.
inline IoCode lastIoError(const Run& run) { return run.pendingCode; }

// Stores a failing step's code, replacing any code already pending.
// REQUIRES: code != 0.
void setIoError(Run& run, IoCode code);

// Returns the pending code and clears it.
IoCode takeIoError(Run& run);

// The place of a check in the program's source: the file as the compiler
// names it and the line. A default argument takes the caller's place, so
// helpers that check on behalf of their caller pass it on.
struct CheckPlace {
  // NOLINTNEXTLINE(google-explicit-constructor): used as a default argument.
  constexpr CheckPlace(const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE())
      : file(file), line(line) {}
  const char* file;
  std::uint32_t line;
};

// checkIo's course once a code, a keyboard break or a stop is pending.
Stop checkIoPending(Run& run, CheckPlace where);

// No stop when no code is pending; otherwise the error stop with the
// pending code and this call's place. A keyboard break taken since is the
// end with 255 instead. Once the run has stopped, its stop. Every step
// of every file is checked: the course with nothing pending takes no call
// but the look at the break.
inline Stop checkIo(Run& run, CheckPlace where = CheckPlace()) {
  if (run.pendingCode == kIoOk && !run.stop && !keyboardBreakPending()) return run.stop;
  return checkIoPending(run, where);
}

// The end of a run: standard output passed on, the report line of an error
// stop, every file still open abandoned. Gives the exit status.
int finishRun(Run& run, Stop stop);

// The one end of the process, at the top of each program: finishRun, then
// the process ends with its status.
[[noreturn]] void endRun(Run& run, Stop stop);

// endRun of the error stop: passes on standard output, writes
// "Runtime error NNN at XXXX:YYYY." and ends with the code as exit status.
[[noreturn]] void errorStop(Run& run, IoCode code, std::uint16_t sourceFile, std::uint16_t line);

// endRun of the normal end: passes on standard output and ends with the status.
[[noreturn]] void endProgram(Run& run, int status);

// Puts the handling of the keyboard break, of termination requests (SIGTERM,
// SIGHUP) and of a broken pipe in place and opens the run's standard
// streams; the run starts with no code pending and no stop.
void startProgram(Run& run);
// startProgram's part for the run alone, for a process that runs the
// programs again and again and has put the handling in place once: the run
// starts as the first did, and its standard streams are opened.
void startRun(Run& run);

// Takes a keyboard break or termination request that has come: the run's
// stop is then the end with 255. True once the run has stopped.
bool noticeKeyboardBreak(Run& run);

// True once the run has stopped: a check found a code, or a keyboard break
// was taken. The stop stays with the run, every later check gives it again,
// and no file step acts any more.
inline bool runStopped(const Run& run) { return static_cast<bool>(run.stop); }

// The run's stop: none while the run goes on.
inline Stop runStop(const Run& run) { return run.stop; }

// For a check, which reports what would stop a run as a finding: takes an
// error stop back with its pending code, so that the check goes on with the
// run's own readers. Gives the code, 0 when there was no error stop. A
// keyboard break is never taken back.
IoCode takeErrorStop(Run& run);

// The end that a taken keyboard break makes.
inline constexpr int kBreakStatus = 255;

}  // namespace lark
