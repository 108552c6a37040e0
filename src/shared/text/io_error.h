// The process-wide I/O result code, the check that turns a pending code into
// the error stop, the normal end, and the keyboard break.
#pragma once

#include <cstdint>

#include "shared/platform/io_codes.h"

namespace lark {

// The code of the latest failing step, 0 when none is pending.
IoCode lastIoError();

// Stores a failing step's code, replacing any code already pending.
// REQUIRES: code != 0.
void setIoError(IoCode code);

// Returns the pending code and clears it.
IoCode takeIoError();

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

// Returns when no code is pending; otherwise stops the program with the
// report line naming this call's place. Also where a keyboard break ends
// the program.
void checkIo(CheckPlace where = CheckPlace());

// The error stop: passes on standard output, writes
// "Runtime error NNN at XXXX:YYYY." and ends with the code as exit status.
[[noreturn]] void errorStop(IoCode code, std::uint16_t sourceFile, std::uint16_t line);

// The normal end: passes on standard output and ends with the status.
[[noreturn]] void endProgram(int status);

// Puts the handling of the keyboard break, of termination requests (SIGTERM,
// SIGHUP) and of a broken pipe in place and opens the standard streams.
// Called first by each program's main.
void startProgram();

// Ends the program as endProgram(255) when a keyboard break or a
// termination request has come.
void noticeKeyboardBreak();

}  // namespace lark
