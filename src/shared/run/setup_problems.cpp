// Reporting the problems of a setup, and the line-end guard of the files a
// run reads as text.
#include "shared/run/setup_problems.h"

#include "shared/platform/file_services.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/line_ends.h"

namespace lark {

void reportSetupProblem(std::string_view text) {
  if (writeConsoleLine(concatStrings("*** ", text))) return;
  writeErrorLine(text);
}

Stop endForSetupProblems(int status) { return runStopped() ? runStop() : Stop::end(status); }

bool requireDatabasePath(bool given, std::string_view path, ValueCut cut, std::string_view configName,
                         ProblemSink sink) {
  if (!given) {
    sink(concatStrings("LARKFILE= not found in ", configName));
    return false;
  }
  if (path.empty()) sink(concatStrings("LARKFILE= in ", configName, " is empty"));
  return requireWholeValue("LARKFILE=", configName, cut, sink) && !path.empty();
}

bool requireWholeValue(std::string_view key, std::string_view configName, ValueCut cut, ProblemSink sink) {
  switch (cut) {
    case ValueCut::Whole:
      return true;
    case ValueCut::AfterLength:
      sink(concatStrings(key, " in ", configName,
                         " is longer than the 50 characters a value holds: use a shorter path"));
      return false;
    case ValueCut::AtLineEnd:
      sink(concatStrings(key, " in ", configName, " runs past column 81 of its line: put it nearer the start"));
      return false;
  }
  return true;
}

TempString lineFeedProblem(std::string_view name) {
  // The command names the file as this system writes it: a DOS path with
  // backslashes would not reach it from a shell.
  char path[kFileNameCapacity + 1];
  std::size_t n = name.size() < kFileNameCapacity ? name.size() : kFileNameCapacity;
  name.copy(path, n);
  path[n] = '\0';
  char shown[200];
  std::size_t length = currentRun().services().systemPath(path, shown, sizeof shown);
  return concatStrings(name, " has line ends without CR: convert it with unix2dos -f ",
                       std::string_view(shown, length));
}

bool requireDosLineEnds(std::string_view name, ProblemSink sink) {
  if (firstLineEnd(name) != FirstLineEnd::LineFeedAlone) return true;
  sink(lineFeedProblem(name));
  return false;
}

}  // namespace lark
