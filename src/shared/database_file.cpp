// The backup copy of the database and the carrying of its header block.
#include "shared/database_file.h"

#include "shared/io_error.h"

namespace lark {

namespace {

void readLine(TextFile& file, BoundedString<81>& line) {
  readString(file, line);
  skipLineEnd(file);
  checkIo();
}

void writeLine(TextFile& file, std::string_view text) {
  writeString(file, text);
  writeLineEnd(file);
  checkIo();
}

bool atEnd(TextFile& file) {
  bool end = atEndOfFile(file);
  checkIo();
  return end;
}

}  // namespace

void copyTextFile(std::string_view source, std::string_view destination) {
  BoundedString<81> sourcePath(source);
  BoundedString<81> destinationPath(destination);
  TextFile from;
  nameFile(from, sourcePath);
  openForReading(from);
  // A source that cannot be opened (missing, most often) is no error: the
  // destination keeps whatever it held.
  if (takeIoError() != kIoOk) return;

  TextFile to;
  nameFile(to, destinationPath);
  openForWriting(to);
  checkIo();
  BoundedString<81> line;
  while (!atEnd(from)) {
    readLine(from, line);
    writeLine(to, line);
  }
  closeFile(from);
  checkIo();
  closeFile(to);
  checkIo();
}

bool copyHeaderBlock(TextFile& backup, TextFile& newDatabase, BoundedString<81>& line) {
  nameFile(backup, kBackupName);
  openForReading(backup);
  if (takeIoError() != kIoOk) {
    writeLine(newDatabase, kStartMarker);
    return false;
  }
  // The end-of-file test comes before the marker test, and the line last
  // read is always written: a marker on the last line is written once.
  readLine(backup, line);
  while (!atEnd(backup) && findSubstring(kStartMarker, line) == 0) {
    writeLine(newDatabase, line);
    readLine(backup, line);
  }
  writeLine(newDatabase, line);
  return true;
}

}  // namespace lark
