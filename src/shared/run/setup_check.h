// The pieces of a check (--check): it reads the settings and the files a
// run would read, touching nothing, and reports what is in force and what
// is wrong on the console. Problems that would keep a run from working are
// "*** " lines and make the status 1; warnings do not.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shared/formats/settings.h"
#include "shared/platform/io_codes.h"
#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// The first line of a check's report.
void startCheck(Run& run, std::string_view programName);

// A line of the report: what was found.
void checkLine(Run& run, std::string_view text);

// A problem: "*** " and the text, counted. A ProblemSink.
void checkProblem(Run& run, std::string_view text);

// The same for words that may run past a TempString's room (a directory
// the operator named in them).
void checkLongProblem(Run& run, std::string_view text);

// Something a run handles, but the operator should know: "*** Warning: ".
void checkWarning(Run& run, std::string_view text);

// Something that would not keep this run from working, but would make the
// runs after it fail or lose entries: a warning, counted, after which the
// last line does not say that a run would work.
void checkHazard(Run& run, std::string_view text);

// A hazard given as a line of the run's own words, without the warning's
// prefix.
void checkHazardLine(Run& run, std::string_view text);

// The file cannot be opened or read: the problem in words.
void checkFileProblem(Run& run, std::string_view name, std::string_view doing, IoCode code);

// Whether problems were found so far.
[[nodiscard]] bool checkFoundProblems(Run& run);

// The last line, "*** A run would work.", the warnings of later failures
// or losses, or how many problems keep it from working, and the end:
// status 0 when no problem, 1 otherwise; or the stop the check met.
Stop endCheck(Run& run);

// A setting as read: KEY, blanks up to the width, and the value in double
// quotes (its blanks are part of it), or "not set".
TempString shownSetting(std::string_view key, int width, bool given, std::string_view value);

// The name and the path as the system is asked for it: "ADDRESS.TXT
// (./ADDRESS.TXT)".
TempString shownFile(Run& run, std::string_view name);

// Whether another run works in the directory or with the database now,
// and whether an earlier one left a commit for the next run to complete: a
// check neither waits for the one nor completes the other, it reports them,
// the journal's steps listed with their paths, and whether a run would
// finish it or refuse it. databasePath is the program's database setting
// (empty when it cannot be used). It only looks at the lock, creating and
// holding nothing.
void checkRunState(Run& run, std::string_view databasePath);

// Opens the settings file as a run would, and says what keeps it from
// being read as settings (missing, unreadable, line ends of LF alone, one
// of its keys after its Ctrl-Z). True when it can be read.
bool checkSettingsFile(Run& run, std::string_view name, std::span<const std::string_view> keys);

// The shape of a database file as a run reads it.
struct DatabaseShape {
  IoCode openCode = kIoOk;       // 2 when it is not there
  IoCode readCode = kIoOk;       // a read that failed
  bool marker = false;           // a line holds "#***START"
  std::int32_t headerLines = 0;  // up to and with the marker line; all lines without one
  std::int32_t entryLines = 0;   // the lines after the marker line
  bool dosText = true;           // false: line ends or a Ctrl-Z the run would misread
};
DatabaseShape inspectDatabase(Run& run, std::string_view path);

// Which program reads the database: LARK-UPD into its table, or LARK-AGE
// line by line as it prunes.
enum class DatabaseUse : std::uint8_t { Table, Pruning };

// Reports the database's shape and what a run makes of it; the line-end
// guard included. tableSlots: the entries LARK-UPD's table holds (Table use).
void checkDatabase(Run& run, std::string_view path, DatabaseShape& shape, DatabaseUse use, std::int32_t tableSlots = 0);

// A file of one number per line (the age-tracking files), read as a run
// reads it.
struct ValueFile {
  IoCode openCode = kIoOk;
  IoCode readCode = kIoOk;  // a read that failed, or 106 for a token that is no number
  std::int32_t values = 0;  // numbers up to the end or to the bad token
  std::uint16_t first = 0;  // the first value, low 16 bits
  char badToken[33] = {};   // the token that is no number
  bool oversized = false;   // larger than kLargestValueFile: read no further
  bool notAFile = false;    // a pipe, a device or a socket: not opened (openCode 5)
};
ValueFile inspectValueFile(Run& run, std::string_view name);

// The problem of a file a run reads whole when a pipe, a device or a
// socket stands at its name, which a run refuses with code 5 (or where the
// run would write it first); true when there is none.
bool checkWholeFile(Run& run, std::string_view name);

// The problem of a value file that a run would stop on; true when none.
bool checkValueFile(Run& run, std::string_view name, const ValueFile& file);

// The seen flags and the ages pair by position with the entry lines of one
// database: a hazard when the other program's settings file (otherConfig,
// when it is there and names one) names another file than databasePath.
void checkSameDatabase(Run& run, std::string_view otherConfig, std::string_view ownConfig,
                       std::string_view databasePath);

// A hazard when LARK-UPD.CNF sets AGEOK=OK without AGEKEEP=OK: each update
// run then replaces the seen flags of the runs before it, and the ageing
// run ages the BBSs that only those heard.
void checkFlagKeeping(Run& run, const UpdateSettings& settings);

// Whether the user running could make and replace every file a run of the
// program writes: this directory takes new names (the lock, the journal,
// new files, temporaries); each of the files is writable or, when it is
// not there, its directory takes new names. Says nothing where the services
// cannot tell. (A run as root in a setup of another user stops before any
// of this: root_setup.h.)
void checkWriteAccess(Run& run, std::span<const std::string_view> files);

// "N thing" or "N things".
TempString counted(std::int32_t n, std::string_view thing);

}  // namespace lark
