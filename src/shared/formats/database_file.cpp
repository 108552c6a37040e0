// The backup copy of the database and the carrying of its header block.
#include "shared/formats/database_file.h"

#include "shared/platform/file_services.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"

namespace lark {

void copyTextFile(std::string_view source, std::string_view destination) {
  BoundedString<81> sourcePath(source);
  BoundedString<81> destinationPath(destination);
  TextFile from;
  // A missing source is no error: the destination keeps whatever it held.
  if (!openIfPresentChecked(from, sourcePath)) return;

  TextFile to;
  openForWritingChecked(to, destinationPath);
  // A copy is as private as what it copies, whatever the mode it had.
  fileServices().giveModeOf(from.handle, to.handle);
  BoundedString<81> line;
  while (!atEndChecked(from)) {
    readLineChecked(from, line);
    writeLineChecked(to, line);
  }
  closeChecked(from);
  closeChecked(to);
}

bool copyHeaderBlock(TextFile& backup, TextFile& newDatabase, BoundedString<81>& line) {
  if (!openIfPresentChecked(backup, kBackupName)) {
    writeLineChecked(newDatabase, kStartMarker);
    return false;
  }
  // The end-of-file test comes before the marker test, and the line last
  // read is always written: a marker on the last line is written once.
  readLineChecked(backup, line);
  while (!atEndChecked(backup) && findSubstring(kStartMarker, line) == 0) {
    writeLineChecked(newDatabase, line);
    readLineChecked(backup, line);
  }
  writeLineChecked(newDatabase, line);
  // A file without a marker line is all header: the marker goes after it,
  // so that the entries written next are loaded as entries next time.
  if (findSubstring(kStartMarker, line) == 0) writeLineChecked(newDatabase, kStartMarker);
  return true;
}

// Both programs begin their rewrite so, and say so in the same words.
void backUpDatabase(std::string_view databasePath) {
  writeConsoleLine(concatStrings("*** Copy old ", databasePath, " file to LARKP.OLD"));
  copyTextFile(databasePath, kBackupName);
  writeConsoleLine(concatStrings("*** Writing New ", databasePath, " File."));
}

}  // namespace lark
