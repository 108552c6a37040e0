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
// Passes on what the standard streams hold; the streams stay open.
void closeStandardStreams(Run& run) {
  if (run.standardInput.state == FileState::OpenForReading) closeFile(run.standardInput);
  if (run.standardOutput.state == FileState::OpenForWriting) closeFile(run.standardOutput);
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
void writeReportLine(Run& run, IoCode code, std::uint16_t sourceFile, std::uint16_t line) {
  char report[48];
  char* end = putText(report, "Runtime error ");
  end = putDecimal(end, code, 3);
  end = putText(end, " at ");
  end = putHex4(end, sourceFile);
  end = putText(end, ":");
  end = putHex4(end, line);
  end = putText(end, ".\r\n");
  FileServices& services = run.services();
  (void)services.write(FileServices::standardOutput(), reinterpret_cast<const std::uint8_t*>(report),
                       static_cast<std::size_t>(end - report));
  reportErrorStop(run, code);
}

}  // namespace

void setIoError(Run& run, IoCode code) { run.pendingCode = code; }

IoCode takeIoError(Run& run) {
  IoCode& pending = run.pendingCode;
  IoCode code = pending;
  pending = kIoOk;
  return code;
}

Stop checkIoPending(Run& run, CheckPlace where) {
  if (!noticeKeyboardBreak(run) && run.pendingCode != kIoOk) {
    run.stop = Stop::error(run.pendingCode, sourceFileNumber(where.file), static_cast<std::uint16_t>(where.line));
  }
  return run.stop;
}

int finishRun(Run& run, Stop stop) {
  run.ending = true;
  closeStandardStreams(run);
  FileServices& services = run.services();
  if (stop.kind() == Stop::Kind::Error) {
    writeReportLine(run, static_cast<IoCode>(stop.status()), stop.sourceFile(), stop.line());
  }
  run.openWriters.abandonAll(services);
  // Last: the temporaries are gone while the lock still holds.
  services.setupLock(SetupLockUse::Release, nullptr, nullptr);
  return stop.status();
}

void endRun(Run& run, Stop stop) { std::_Exit(finishRun(run, stop)); }

void errorStop(Run& run, IoCode code, std::uint16_t sourceFile, std::uint16_t line) {
  endRun(run, Stop::error(code, sourceFile, line));
}

void endProgram(Run& run, int status) { endRun(run, Stop::end(status)); }

void startProgram(Run& run) {
  watchProcessEvents();
  startRun(run);
}

void startRun(Run& run) {
  // A run that starts again (the cycle fuzzer's, in static storage) starts
  // as the first did: not ending, no code pending, nothing noted.
  run.ending = false;
  run.stop = Stop();
  run.pendingCode = kIoOk;
  run.note = FailureNote{};
  run.reasonCode = kIoOk;
  run.checkProblems = 0;
  for (PathOrigin& origin : run.pathOrigins) origin = PathOrigin{};
  openStandardStreams(run);
}

bool noticeKeyboardBreak(Run& run) {
  // A stopped run answers at once and takes no break: one that comes then
  // stays pending.
  if (runStopped(run)) return true;
  if (run.ending || !takeKeyboardBreak()) return false;
  run.stop = Stop::end(kBreakStatus);
  return true;
}

IoCode takeErrorStop(Run& run) {
  Stop& stop = run.stop;
  if (stop.kind() != Stop::Kind::Error) return kIoOk;
  const auto code = static_cast<IoCode>(stop.status());
  stop = Stop();
  (void)takeIoError(run);
  return code;
}

}  // namespace lark
