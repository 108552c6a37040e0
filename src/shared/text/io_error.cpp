// The I/O result code of the run, the error stop, the normal end and the
// keyboard break.
#include "shared/text/io_error.h"

#include <cstdlib>

#include "shared/platform/file_services.h"
#include "shared/platform/process_events.h"
#include "shared/text/error_report.h"
#include "shared/text/source_files.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

IoCode gLastIoError = kIoOk;

// Set once the program has begun to end, so that the console writes done
// while ending cannot start another end.
bool gEnding = false;

// The run's stop, once a check or a keyboard break has made it.
Stop gRunStop;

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

// "Runtime error NNN at XXXX:YYYY." CR LF, written past the buffer so that
// it gets out whatever state standard output was left in, and the same stop
// in words on standard error.
void writeReportLine(IoCode code, std::uint16_t sourceFile, std::uint16_t line) {
  char report[48];
  char* end = putText(report, "Runtime error ");
  end = putDecimal(end, code, 3);
  end = putText(end, " at ");
  end = putHex4(end, sourceFile);
  end = putText(end, ":");
  end = putHex4(end, line);
  end = putText(end, ".\r\n");
  FileServices& services = fileServices();
  (void)services.write(FileServices::standardOutput(), reinterpret_cast<const std::uint8_t*>(report),
                       static_cast<std::size_t>(end - report));
  reportErrorStop(code);
}

}  // namespace

IoCode lastIoError() { return gLastIoError; }

void setIoError(IoCode code) { gLastIoError = code; }

IoCode takeIoError() {
  IoCode code = gLastIoError;
  gLastIoError = kIoOk;
  return code;
}

Stop checkIo(CheckPlace where) {
  if (!noticeKeyboardBreak() && gLastIoError != kIoOk) {
    gRunStop = Stop::error(gLastIoError, sourceFileNumber(where.file), static_cast<std::uint16_t>(where.line));
  }
  return gRunStop;
}

int finishRun(Stop stop) {
  gEnding = true;
  closeStandardStreams();
  FileServices& services = fileServices();
  if (stop.kind() == Stop::Kind::Error) {
    writeReportLine(static_cast<IoCode>(stop.status()), stop.sourceFile(), stop.line());
  }
  services.abandonAll();
  return stop.status();
}

void endRun(Stop stop) { std::_Exit(finishRun(stop)); }

void errorStop(IoCode code, std::uint16_t sourceFile, std::uint16_t line) {
  endRun(Stop::error(code, sourceFile, line));
}

void endProgram(int status) { endRun(Stop::end(status)); }

void startProgram() {
  // A run in the same process as an earlier one (the cycle fuzzer's) starts
  // as the first did: not ending, no code pending.
  gEnding = false;
  gRunStop = Stop();
  gLastIoError = kIoOk;
  watchProcessEvents();
  openStandardStreams();
}

bool noticeKeyboardBreak() {
  if (!gEnding && !runStopped() && takeKeyboardBreak()) gRunStop = Stop::end(kBreakStatus);
  return runStopped();
}

bool runStopped() { return static_cast<bool>(gRunStop); }

Stop runStop() { return gRunStop; }

IoCode takeErrorStop() {
  if (gRunStop.kind() != Stop::Kind::Error) return kIoOk;
  const auto code = static_cast<IoCode>(gRunStop.status());
  gRunStop = Stop();
  (void)takeIoError();
  return code;
}

}  // namespace lark
