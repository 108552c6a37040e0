// Reporting the problems of a setup, and the guard of the files a run reads
// as DOS text.
#include "shared/run/setup_problems.h"

#include "shared/formats/database_file.h"
#include "shared/platform/file_services.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/line_ends.h"

namespace lark {

void reportSetupProblem(Run& run, std::string_view text) {
  if (writeConsoleLine(run, concatStrings("*** ", text))) return;
  writeErrorLine(run, text);
}

Stop endForSetupProblems(Run& run, int status) { return runStopped(run) ? runStop(run) : Stop::end(status); }

bool requireDatabasePath(Run& run, bool given, std::string_view path, ValueCut cut, std::string_view configName,
                         ProblemSink sink) {
  if (!given) {
    sink(run, concatStrings("LARKFILE= not found in ", configName));
    return false;
  }
  if (path.empty()) sink(run, concatStrings("LARKFILE= in ", configName, " is empty"));
  return requireWholeValue(run, "LARKFILE=", configName, cut, sink) && !path.empty();
}

bool requireWholeValue(Run& run, std::string_view key, std::string_view configName, ValueCut cut, ProblemSink sink) {
  switch (cut) {
    case ValueCut::Whole:
      return true;
    case ValueCut::AfterLength:
      sink(run, concatStrings(key, " in ", configName,
                              " is longer than the 50 characters a value holds: use a shorter path"));
      return false;
    case ValueCut::AtLineEnd:
      sink(run, concatStrings(key, " in ", configName, " runs past column 81 of its line: put it nearer the start"));
      return false;
  }
  return true;
}

namespace {

constexpr std::uint64_t kMebibyte = std::uint64_t{1024} * 1024;

// The file as this system writes it: a DOS path with backslashes would not
// reach it from a shell.
TempString systemPathOf(Run& run, std::string_view name) {
  char path[kFileNameCapacity + 1];
  std::size_t n = name.size() < kFileNameCapacity ? name.size() : kFileNameCapacity;
  name.copy(path, n);
  path[n] = '\0';
  char shown[200];
  std::size_t length = run.services().systemPath(path, shown, sizeof shown);
  return {std::string_view(shown, length)};
}

// The line feed problem names the first such line: the command mends them
// all, and the line shows the operator where the file went wrong.
void reportLineFeed(Run& run, std::string_view name, const TextScan& scan, ProblemSink sink) {
  sink(run, concatStrings(name, " has line ends without CR, the first in line ", numberText(scan.lineFeedLine),
                          ": convert it with unix2dos -f ", systemPathOf(run, name)));
}

// Both the end mark and what follows it were put there by hand or by a
// copy; which of the two is wrong only the operator knows.
void reportAfterEndMark(Run& run, std::string_view name, std::string_view what, const TextScan& scan,
                        ProblemSink sink) {
  sink(run, concatStrings(name, " has ", what, " after the Ctrl-Z in line ", numberText(scan.endMarkLine),
                          ", which a run never reads: delete that Ctrl-Z, or what follows it"));
}

bool reportScan(Run& run, std::string_view name, const TextScan& scan, std::string_view afterEndMark,
                ProblemSink sink) {
  if (scan.lineFeedLine != 0) reportLineFeed(run, name, scan, sink);
  if (!afterEndMark.empty()) reportAfterEndMark(run, name, afterEndMark, scan, sink);
  return scan.lineFeedLine == 0 && afterEndMark.empty();
}

}  // namespace

TempString missingDatabaseProblem(std::string_view path, std::string_view configName, std::int32_t backupEntries) {
  if (backupEntries > 0) {
    return concatStrings(path, " is not there, but ", kBackupName, " holds ", numberText(backupEntries),
                         backupEntries == 1 ? " entry line" : " entry lines", ": copy ", kBackupName, " to ", path,
                         " (or mend LARKFILE= in ", configName, "), or delete ", kBackupName, " to start afresh");
  }
  return concatStrings(path, " is not there: mend LARKFILE= in ", configName, ", or run LARK-UPD first to make it");
}

void reportOversizedFile(Run& run, std::string_view name, const SmallFileKind& kind, ProblemSink sink) {
  sink(run, concatStrings("larger than ", numberText(static_cast<std::int64_t>(kind.largest / kMebibyte)),
                          " MiB, far more than ", kind.what, ": stopped reading ", name, " (", systemPathOf(run, name),
                          ") - ", kind.remedy));
}

bool requireDosText(Run& run, std::string_view name, ProblemSink sink, const SmallFileKind* kind) {
  // Without a kind: the database, read whole.
  const TextScan scan = kind == nullptr ? scanText(run, name) : scanText(run, name, {}, kind->largest, kind->readUse);
  if (kind != nullptr && scan.overLargest) {
    reportOversizedFile(run, name, *kind, sink);
    return false;
  }
  return reportScan(run, name, scan, scan.textAfterEndMark ? "text" : "", sink);
}

bool requireDosSettings(Run& run, std::string_view name, std::span<const std::string_view> keys, ProblemSink sink) {
  const TextScan scan = scanText(run, name, keys, kSettingsFileKind.largest, kSettingsFileKind.readUse);
  if (scan.overLargest) {
    reportOversizedFile(run, name, kSettingsFileKind, sink);
    return false;
  }
  return reportScan(run, name, scan, scan.keyAfterEndMark < 0 ? std::string_view() : keys[scan.keyAfterEndMark], sink);
}

}  // namespace lark
