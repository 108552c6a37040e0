// The file steps of both programs, each followed by its checkIo. The check
// names the caller's place, so a stop names the step that failed; the stop
// is given back for the caller to hand up (LARK_TRY).
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

using Where = CheckPlace;

// Reads one line (cut to the capacity, the rest of it skipped).
template <int Capacity>
Stop readLineChecked(TextFile& file, BoundedString<Capacity>& line, Where where = Where()) {
  readString(file, line);
  skipLineEnd(file);
  return checkIo(*file.run, where);
}

// True at the end of the file, and also once the run has stopped (the stop
// stays with the run, and the caller's next checked step gives it).
[[nodiscard]] inline bool atEndChecked(TextFile& file, Where where = Where()) {
  bool atEnd = atEndOfFile(file);
  return static_cast<bool>(checkIo(*file.run, where)) || atEnd;
}

// Writes text and CR LF as one statement.
inline Stop writeLineChecked(TextFile& file, std::string_view text, Where where = Where()) {
  writeString(file, text);
  writeLineEnd(file);
  return checkIo(*file.run, where);
}

// Writes a number (width 0) and CR LF as one statement.
inline Stop writeNumberLineChecked(TextFile& file, std::int32_t value, Where where = Where()) {
  writeInteger(file, value);
  writeLineEnd(file);
  return checkIo(*file.run, where);
}

// Writes text as a statement of its own, without a line end.
inline Stop writePieceChecked(TextFile& file, std::string_view text, Where where = Where()) {
  writeString(file, text);
  endWrite(file);
  return checkIo(*file.run, where);
}

inline Stop writeNumberPieceChecked(TextFile& file, std::int32_t value, Where where = Where()) {
  writeInteger(file, value);
  endWrite(file);
  return checkIo(*file.run, where);
}

inline Stop openForWritingChecked(TextFile& file, std::string_view name, Where where = Where()) {
  nameFile(file, name);
  openForWriting(file);
  return checkIo(*file.run, where);
}

inline Stop openCopyForWritingChecked(TextFile& file, std::string_view name, const TextFile& source,
                                      Where where = Where()) {
  nameFile(file, name);
  openCopyForWriting(file, source);
  return checkIo(*file.run, where);
}

inline Stop openForReadingChecked(TextFile& file, std::string_view name, Where where = Where()) {
  nameFile(file, name);
  openForReading(file);
  return checkIo(*file.run, where);
}

// The unchecked open, for files whose absence is an expected case: gives
// the code of the open (and clears it) for the caller to judge.
[[nodiscard]] inline IoCode openForReadingUnchecked(TextFile& file, std::string_view name) {
  nameFile(file, name);
  openForReading(file);
  return takeIoError(*file.run);
}

// The open of a file whose absence is an expected case: false when no file
// of that name exists (code 2). A file that is there but cannot be read now
// (no permission, too many open files, a failing disk) stops the program
// with its code, so that a passing fault is never taken for a missing file.
// Once the run has stopped it gives true, so that the caller's next checked
// step, a read, gives the stop.
[[nodiscard]] inline bool openIfPresentChecked(TextFile& file, std::string_view name, Where where = Where()) {
  IoCode code = openForReadingUnchecked(file, name);
  if (code == kFileNotFound && !runStopped(*file.run)) return false;
  if (code != kIoOk) setIoError(*file.run, code);
  (void)checkIo(*file.run, where);
  return true;
}

inline Stop closeChecked(TextFile& file, Where where = Where()) {
  closeFile(file);
  return checkIo(*file.run, where);
}

inline Stop closeTogetherChecked(TextFile& first, TextFile& second, TextFile* consumed, Where where = Where()) {
  closeFilesTogether(first, second, consumed);
  return checkIo(*first.run, where);
}

inline Stop closeTogetherChecked(std::span<TextFile* const> files, TextFile* consumed, Where where = Where()) {
  closeFilesTogether(files, consumed);
  return checkIo(*files.front()->run, where);
}

inline Stop eraseChecked(TextFile& file, Where where = Where()) {
  eraseFile(file);
  return checkIo(*file.run, where);
}

// Console lines: every line of the report goes to the run's standard output.
inline Stop writeConsoleLine(Run& run, std::string_view text, Where where = Where()) {
  return writeLineChecked(run.standardOutput, text, where);
}

}  // namespace lark
