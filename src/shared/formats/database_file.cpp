// The backup copy of the database and the carrying of its header block.
#include "shared/formats/database_file.h"

#include "shared/platform/file_services.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"

namespace lark {

Stop readHeaderLine(TextFile& database, LineString& line, bool& last) {
  LARK_TRY(readLineChecked(database, line));
  // The end-of-file test comes before the marker test: a marker on the
  // last line ends the block as the last line does.
  last = atEndChecked(database) || holdsStartMarker(line);
  return runStop(*database.run);
}

bool readEntryLine(TextFile& database, LineString& line) {
  if (atEndChecked(database)) return false;
  return !readLineChecked(database, line);
}

Stop countEntryLines(Run& run, std::string_view path, std::int32_t& count) {
  count = -1;
  TextFile file(run);
  if (!openIfPresentChecked(file, path)) return {};
  count = 0;
  LineString line;
  bool last = false;
  while (!last) LARK_TRY(readHeaderLine(file, line, last));
  if (holdsStartMarker(line)) {
    while (readEntryLine(file, line)) {
      if (count < INT32_MAX) ++count;
    }
  }
  return closeChecked(file);
}

Stop copyTextFile(Run& run, std::string_view source, std::string_view destination) {
  LineString sourcePath(source);
  LineString destinationPath(destination);
  TextFile from(run);
  // A missing source is no error: the destination keeps whatever it held.
  if (!openIfPresentChecked(from, sourcePath)) return {};

  TextFile to(run);
  LARK_TRY(openCopyForWritingChecked(to, destinationPath, from));
  // The copy took the mode of what it copies as it was opened: it is as
  // private as its source, whatever the mode it had.
  char block[kLargestTextRead];
  for (;;) {
    const int length = readBytes(from, block, kLargestTextRead);
    LARK_TRY(checkIo(run));
    if (length == 0) break;
    writeString(to, std::string_view(block, static_cast<std::size_t>(length)));
    LARK_TRY(checkIo(run));
  }
  LARK_TRY(closeChecked(from));
  return closeChecked(to);
}

Stop copyWholeLine(TextFile& from, TextFile& to, LineString& line) {
  readString(from, line);
  writeString(to, line);
  // Only a full line can go on: the rest passes in pieces of one block.
  for (bool more = line.full(); more;) {
    char piece[kTextBufferSize];
    int length = 0;
    readInto(from, piece, kTextBufferSize, &length);
    writeString(to, std::string_view(piece, static_cast<std::size_t>(length)));
    LARK_TRY(checkIo(*from.run));
    more = length == kTextBufferSize;
  }
  skipLineEnd(from);
  writeLineEnd(to);
  return checkIo(*from.run);
}

Stop copyHeaderBlock(TextFile& backup, TextFile& newDatabase, LineString& line) {
  if (!openIfPresentChecked(backup, kBackupName)) {
    return writeLineChecked(newDatabase, kStartMarker);
  }
  // Open, the backup gives its header lines, each written whole as it is
  // read. The end-of-file test comes before the marker test: a marker on
  // the last line ends the block as the last line does.
  bool last = false;
  while (!last) {
    LARK_TRY(copyWholeLine(backup, newDatabase, line));
    last = atEndChecked(backup) || holdsStartMarker(line);
  }
  LARK_TRY(runStop(*backup.run));
  // A file without a marker line is all header: the marker goes after it,
  // so that the entries written next are loaded as entries next time.
  if (!holdsStartMarker(line)) LARK_TRY(writeLineChecked(newDatabase, kStartMarker));
  return {};
}

// Both programs begin their rewrite so, and say so in the same words.
Stop backUpDatabase(Run& run, std::string_view databasePath) {
  LARK_TRY(writeConsoleLine(run, concatStrings("*** Copy old ", databasePath, " file to LARKP.OLD")));
  LARK_TRY(copyTextFile(run, databasePath, kBackupName));
  return writeConsoleLine(run, concatStrings("*** Writing New ", databasePath, " File."));
}

}  // namespace lark
