// The process-wide I/O result code, the error stop, the normal end and the
// keyboard break.
#include "shared/io_error.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigaction
#include <time.h>    // NOLINT(modernize-deprecated-headers): POSIX localtime_r

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "shared/file_services.h"
#include "shared/source_files.h"
#include "shared/text_file.h"

namespace lark {

namespace {

IoCode gLastIoError = kIoOk;

// Set by the handler of Ctrl-C (SIGINT) and of the termination requests of a
// service manager (SIGTERM) or a closed terminal (SIGHUP): all three end the
// program the same way, at its next check.
volatile std::sig_atomic_t gBreakPending = 0;

// Set once the program has begun to end, so that the console writes done
// while ending cannot start another end.
bool gEnding = false;

extern "C" void onKeyboardBreak(int /*signal*/) { gBreakPending = 1; }

// Passes on what the standard streams hold; the streams stay open.
void closeStandardStreams() {
  if (standardInput().state == FileState::OpenForReading) closeFile(standardInput());
  if (standardOutput().state == FileState::OpenForWriting) closeFile(standardOutput());
}

char* putDecimal(char* out, unsigned value, int minDigits) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < minDigits);
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* putHex4(char* out, unsigned value) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
  return out;
}

char* putText(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

}  // namespace

IoCode lastIoError() { return gLastIoError; }

void setIoError(IoCode code) { gLastIoError = code; }

IoCode takeIoError() {
  IoCode code = gLastIoError;
  gLastIoError = kIoOk;
  return code;
}

void checkIo(CheckPlace where) {
  noticeKeyboardBreak();
  if (gLastIoError == kIoOk) return;
  errorStop(gLastIoError, sourceFileNumber(where.file), static_cast<std::uint16_t>(where.line));
}

void errorStop(IoCode code, std::uint16_t sourceFile, std::uint16_t line) {
  gEnding = true;
  closeStandardStreams();
  // "Runtime error NNN at XXXX:YYYY." CR LF, written past the buffer so
  // that it gets out whatever state standard output was left in.
  char report[48];
  char* end = putText(report, "Runtime error ");
  end = putDecimal(end, code, 3);
  end = putText(end, " at ");
  end = putHex4(end, sourceFile);
  end = putText(end, ":");
  end = putHex4(end, line);
  end = putText(end, ".\r\n");
  FileServices& services = fileServices();
  (void)services.write(services.standardOutput(), reinterpret_cast<const std::uint8_t*>(report),
                       static_cast<std::size_t>(end - report));
  services.abandonAll();
  std::_Exit(code);
}

void endProgram(int status) {
  gEnding = true;
  closeStandardStreams();
  fileServices().abandonAll();
  std::_Exit(status);
}

void startProgram() {
  struct sigaction onBreak {};
  onBreak.sa_handler = onKeyboardBreak;
  sigemptyset(&onBreak.sa_mask);
  onBreak.sa_flags = SA_RESTART;
  sigaction(SIGINT, &onBreak, nullptr);
  sigaction(SIGTERM, &onBreak, nullptr);
  sigaction(SIGHUP, &onBreak, nullptr);
  // A closed pipe on standard output is then a failing write (code 160)
  // rather than a silent death.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  openStandardStreams();
}

void noticeKeyboardBreak() {
  if (gBreakPending == 0 || gEnding) return;
  gBreakPending = 0;
  endProgram(255);
}

std::uint16_t currentMonth() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::uint16_t>(local.tm_mon + 1);
}

}  // namespace lark
