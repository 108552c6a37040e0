// The address database file: its backup "LARKP.OLD" and the carrying of its
// header block (everything up to the start marker line) into a rewrite.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"
#include "shared/text/text_file.h"

namespace lark {

inline constexpr const char* kBackupName = "LARKP.OLD";
inline constexpr const char* kStartMarker = "#***START";

// The header block ends with the first line that holds the start marker
// anywhere in it; every later line is an entry line.
inline bool holdsStartMarker(std::string_view line) { return findSubstring(kStartMarker, line) != 0; }

// Reads the next line of the header block; last is set when the line ends
// the block: it holds the start marker, or it is the file's last line. The
// load of LARK-UPD, the copy of the header block and --check read the
// block through this one reader.
// REQUIRES: database is open for reading.
Stop readHeaderLine(TextFile& database, LineString& line, bool& last);

// Reads the next entry line, after the header block. False at the end of
// the file, and once the run has stopped (the stop stays with the run for
// the caller's next checked step).
[[nodiscard]] bool readEntryLine(TextFile& database, LineString& line);

// Counts the entry lines of the database-shaped file at path (the
// database, or its backup): the lines after its first marker line, none
// when it has none; -1 when no file of that name exists. Every step is
// checked: a file that is there but cannot be read is the error stop.
Stop countEntryLines(Run& run, std::string_view path, std::int32_t& count);

// Copies the next line of from to to whole, however long, with CR LF
// after it; line holds its first 81 characters, those that count (the
// start marker is looked for in them). A long line goes through in pieces.
Stop copyWholeLine(TextFile& from, TextFile& to, LineString& line);

// Makes destination a copy of source byte for byte, whatever its line ends
// and whatever follows its Ctrl-Z: the backup keeps the database as it
// was. When the source does not
// exist, nothing happens and the destination is not touched; any other
// failure to open it stops the run before anything is written.
Stop copyTextFile(Run& run, std::string_view source, std::string_view destination);

// The first step of every rewrite of the database: "*** Copy old ... file
// to LARKP.OLD" on the console, the copy, then "*** Writing New ... File.".
Stop backUpDatabase(Run& run, std::string_view databasePath);

// Writes the lines of "LARKP.OLD" up to and including the first line that
// contains the start marker into newDatabase (all of them and the marker
// line after them when none does), leaving backup open for reading at the
// first entry line (backupAtEntries). When "LARKP.OLD" does not exist,
// writes the lone marker line; any other failure to open it stops the run.
// REQUIRES: newDatabase is open for writing; backup is not open.
Stop copyHeaderBlock(TextFile& backup, TextFile& newDatabase, LineString& line);

// After copyHeaderBlock: true when the backup was there, and is open at its
// first entry line.
inline bool backupAtEntries(const TextFile& backup) { return backup.state == FileState::OpenForReading; }

}  // namespace lark
