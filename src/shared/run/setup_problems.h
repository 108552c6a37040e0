// Problems of the setup that keep a run from starting: a setting that
// cannot be used, a file whose form would be misread. Each is one "*** "
// line on the console and the same words on standard error; the run then
// ends with status 1 before it has touched any file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shared/formats/age_files.h"
#include "shared/formats/settings.h"
#include "shared/platform/file_services.h"
#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

inline constexpr int kUnusableSetup = 1;

// A file that is small by nature (kLargestSettingsFile in settings.h,
// kLargestValueFile in age_files.h), what it is, and what the operator
// does about one larger than that.
struct SmallFileKind {
  std::uint64_t largest;  // in bytes
  const char* what;       // after "far more than ": "a settings file holds"
  const char* remedy;     // what the operator does about it
  ReadUse readUse;        // as its reader opens it
};

inline constexpr SmallFileKind kSettingsFileKind{kLargestSettingsFile, "a settings file holds",
                                                 "put back the settings from a copy", ReadUse::AsItComes};
inline constexpr SmallFileKind kNextMessageFileKind{kLargestSettingsFile, "the one line of LARK-UPD.NXT",
                                                    "set the next message with LARK-UPD --start-at=N",
                                                    ReadUse::AsItComes};
inline constexpr SmallFileKind kSeenFlagsFileKind{kLargestValueFile, "a file of seen flags holds",
                                                  "delete it to start the month's flags afresh", ReadUse::WholeFile};
inline constexpr SmallFileKind kAgesFileKind{kLargestValueFile, "a file of ages holds",
                                             "delete it to start the ages afresh", ReadUse::WholeFile};

// Where the rules of a setup send the problems they find: a run reports
// and stops, a check reports and goes on.
using ProblemSink = void (*)(Run& run, std::string_view text);

// The sink of a run: the console line and the standard-error line. A
// console line that cannot be written stops the run; the stop stays with
// the run for endForSetupProblems.
void reportSetupProblem(Run& run, std::string_view text);

// The end of a run whose setup has problems: the status (1), no report
// line; or the stop that reporting them met.
Stop endForSetupProblems(Run& run, int status = kUnusableSetup);

// The database path of either program: given, not empty (an empty one
// would name the standard streams, and back standard input up over
// "LARKP.OLD"), and not cut short. Gives every problem to the sink; true
// when there is none.
bool requireDatabasePath(Run& run, bool given, std::string_view path, ValueCut cut, std::string_view configName,
                         ProblemSink sink);

// Gives the problem of a path setting (key such as "LARKFILE=") that the
// settings rules cut short to the sink; true when it is whole.
bool requireWholeValue(Run& run, std::string_view key, std::string_view configName, ValueCut cut, ProblemSink sink);

// Gives the problems of a file that a run would misread as DOS text to the
// sink: a line end without CR anywhere before its end mark (it would join
// two lines, see line_ends.h), and text after its end mark, which no run
// reads. For a settings file (keys given) only one of its keys after the
// end mark counts: other text there is read by no one and lost by no one.
// True when there is none (also for a file that is missing or cannot be
// read, whose own step says so).
// With a kind, a file larger than its largest is a problem too, and is
// read no further.
bool requireDosText(Run& run, std::string_view name, ProblemSink sink, const SmallFileKind* kind = nullptr);
bool requireDosSettings(Run& run, std::string_view name, std::span<const std::string_view> keys, ProblemSink sink);

// The problem of a file of a kind that is small by nature, read up to its
// largest and found to go on: a huge (sparse) file planted or written
// there by mistake, never read whole.
void reportOversizedFile(Run& run, std::string_view name, const SmallFileKind& kind, ProblemSink sink);

// The database named by LARKFILE= of configName is not there. With entry
// lines in LARKP.OLD (backupEntries, -1 when it is not there) that is no
// first run but a database moved away or misnamed: the words for it, with
// how to restore it or to start afresh. Without them, the words for a
// program that cannot make a database (LARK-AGE).
TempString missingDatabaseProblem(std::string_view path, std::string_view configName, std::int32_t backupEntries);

}  // namespace lark
