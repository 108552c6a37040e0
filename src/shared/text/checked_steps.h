// The file steps of both programs, each followed by its checkIo. The check
// reports the caller's place, so a stop names the step that failed.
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
void readLineChecked(TextFile& file, BoundedString<Capacity>& line, Where where = Where()) {
  readString(file, line);
  skipLineEnd(file);
  checkIo(where);
}

inline bool atEndChecked(TextFile& file, Where where = Where()) {
  bool atEnd = atEndOfFile(file);
  checkIo(where);
  return atEnd;
}

// Writes text and CR LF as one statement.
inline void writeLineChecked(TextFile& file, std::string_view text, Where where = Where()) {
  writeString(file, text);
  writeLineEnd(file);
  checkIo(where);
}

// Writes a number (width 0) and CR LF as one statement.
inline void writeNumberLineChecked(TextFile& file, std::int32_t value, Where where = Where()) {
  writeInteger(file, value);
  writeLineEnd(file);
  checkIo(where);
}

// Writes text as a statement of its own, without a line end.
inline void writePieceChecked(TextFile& file, std::string_view text, Where where = Where()) {
  writeString(file, text);
  endWrite(file);
  checkIo(where);
}

inline void writeNumberPieceChecked(TextFile& file, std::int32_t value, Where where = Where()) {
  writeInteger(file, value);
  endWrite(file);
  checkIo(where);
}

inline void openForWritingChecked(TextFile& file, std::string_view name, Where where = Where()) {
  nameFile(file, name);
  openForWriting(file);
  checkIo(where);
}

inline void openForReadingChecked(TextFile& file, std::string_view name, Where where = Where()) {
  nameFile(file, name);
  openForReading(file);
  checkIo(where);
}

// The unchecked open, for files whose absence is an expected case: gives
// the code of the open (and clears it) for the caller to judge.
[[nodiscard]] inline IoCode openForReadingUnchecked(TextFile& file, std::string_view name) {
  nameFile(file, name);
  openForReading(file);
  return takeIoError();
}

// The open of a file whose absence is an expected case: false when no file
// of that name exists (code 2). A file that is there but cannot be read now
// (no permission, too many open files, a failing disk) stops the program
// with its code, so that a passing fault is never taken for a missing file.
[[nodiscard]] inline bool openIfPresentChecked(TextFile& file, std::string_view name, Where where = Where()) {
  IoCode code = openForReadingUnchecked(file, name);
  if (code == kFileNotFound) return false;
  setIoError(code);
  checkIo(where);
  return true;
}

inline void closeChecked(TextFile& file, Where where = Where()) {
  closeFile(file);
  checkIo(where);
}

inline void closeTogetherChecked(TextFile& first, TextFile& second, TextFile* consumed, Where where = Where()) {
  closeFilesTogether(first, second, consumed);
  checkIo(where);
}

inline void eraseChecked(TextFile& file, Where where = Where()) {
  eraseFile(file);
  checkIo(where);
}

// Console lines: every line of the report goes to standard output.
inline void writeConsoleLine(std::string_view text, Where where = Where()) {
  writeLineChecked(standardOutput(), text, where);
}

}  // namespace lark
