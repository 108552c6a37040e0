// The report of a check, and the readers that look at files the way a run reads them, with nothing checked: a
// failure is a finding, not a stop. A report line that cannot be written stops the check, and endCheck gives it.
#include "shared/run/setup_check.h"

#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/platform/file_services.h"
#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/run/setup_problems.h"
#include "shared/run/whole_files.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/line_ends.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// The problems the check has reported: with one or more, a run would not work.
std::int32_t& problems(Run& run) { return run.checkProblems; }

// The warnings of later failures or losses.
std::int32_t& hazards(Run& run) { return run.checkHazards; }

// Opens a file for a look at it, as its reader opens it; the code of the
// open, taken.
IoCode openForLook(Run& run, TextFile& file, std::string_view name, ReadUse use = ReadUse::WholeFile) {
  file.readUse = use;
  nameFile(file, BoundedString<kFileNameCapacity>(name));
  openForReading(file);
  return takeIoError(run);
}

// Ends a look: the file closed, and the code of the first failed read.
IoCode closeLook(Run& run, TextFile& file) {
  IoCode code = takeIoError(run);
  closeFile(file);
  (void)takeIoError(run);
  return code;
}

// A path of the journal as the console may show it: a byte that is no
// printable ASCII is shown as "?" (a planted journal's path may hold
// anything), and a long one is cut at the line's capacity.
TempString shownJournalPath(const char* path) {
  TempString shown("\"");
  for (const char* c = path; *c != '\0'; ++c) {
    shown.push(*c >= ' ' && *c <= '~' ? *c : '?');
  }
  shown.push('"');
  return shown;
}

std::string_view stepWord(CommitStepKind kind) {
  switch (kind) {
    case CommitStepKind::Move:
      return "MOVE ";
    case CommitStepKind::Copy:
      return "COPY ";
    case CommitStepKind::Delete:
      return "DELETE ";
  }
  return "";
}

// One line per step, in the order a run carries them out.
void showJournalSteps(Run& run, const CommitPlan& plan) {
  for (int i = 0; i < plan.count; ++i) {
    const CommitStep& step = plan.steps[i];
    TempString line = concatStrings(kJournalName, " step ", numberText(i + 1), ": ", stepWord(step.kind));
    if (step.kind != CommitStepKind::Delete) line = concatStrings(line, shownJournalPath(step.from), " to ");
    line = concatStrings(line, shownJournalPath(step.to));
    if (!isStepOfSetup(run, step)) line = concatStrings(line, " - not a step of this setup");
    checkLine(run, line);
  }
}

// What a run locks for the part, as the console names it: the database's
// lock (the lock file beside it), or the lock file of the working directory.
TempString lockFilePlace(SetupLockPart part, std::string_view databasePath) {
  if (part == SetupLockPart::Database) return concatStrings("the database ", databasePath);
  return {"LARK-RUN.LCK in this directory"};
}

// The directory part of a DOS path: empty for a name in this directory.
std::string_view directoryOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {};
  if (path[cut] == ':') return path.substr(0, cut + 1);
  return path.substr(0, cut == 0 ? 1 : cut);
}

IoCode examined(Run& run, std::string_view path, PathAccess& access) {
  char name[kFileNameCapacity + 1];
  name[path.copy(name, kFileNameCapacity)] = '\0';
  return run.services().examineAccess(name, &access);
}

// The problem of one file a run writes, if it has one.
void checkWritable(Run& run, std::string_view name, std::string_view user) {
  PathAccess file;
  if (examined(run, name, file) != kIoOk) return;
  if (file.refused) {
    // No words: no link, pipe or device was refused, but a folder on the
    // way may not be searched, and the run's open is denied.
    if (file.refusal[0] == '\0') {
      checkProblem(run,
                   concatStrings(shownFile(run, name), " cannot be opened: access denied: a run stops with code 5"));
    } else {
      checkProblem(run, concatStrings(shownFile(run, name), " is ", std::string_view(file.refusal),
                                      ": a run stops with code 5"));
    }
    return;
  }
  if (file.exists) {
    if (!file.isDirectory && !file.mayWrite) {
      checkProblem(run, concatStrings(shownFile(run, name), " is not writable for ", user,
                                      ": a run stops with code 5 when it replaces it"));
    }
    return;
  }
  const std::string_view directory = directoryOf(name);
  if (directory.empty()) return;  // this directory, judged once
  PathAccess parent;
  if (examined(run, directory, parent) != kIoOk) return;
  if (!parent.exists) {
    checkProblem(run, concatStrings(shownFile(run, name), " is not there, nor its directory: a run stops with code 3",
                                    dosPathHint(run, name)));
  } else if (!parent.mayWrite) {
    checkProblem(run, concatStrings(shownFile(run, name), " is not there, and ", user,
                                    " cannot make files in its directory: a run stops with code 5"));
  }
}

// Whether checkWriteAccess names the file as refused (a link, pipe or
// device of another user at its name): the lock's and the open's failures
// on it are that refusal again, said once there in the run's words.
bool refusalNamedWithWrittenFiles(Run& run, std::string_view name) {
  PathAccess here;
  if (examined(run, ".", here) != kIoOk || !here.known || !here.exists) return false;
  PathAccess file;
  return examined(run, name, file) == kIoOk && file.refused;
}

}  // namespace

void startCheck(Run& run, std::string_view programName) {
  problems(run) = 0;
  hazards(run) = 0;
  (void)writeConsoleLine(run, concatStrings("*** Checking the setup of ", programName));
}

void checkLine(Run& run, std::string_view text) { (void)writeConsoleLine(run, text); }

void checkProblem(Run& run, std::string_view text) {
  (void)writeConsoleLine(run, concatStrings("*** ", text));
  ++problems(run);
}

void checkLongProblem(Run& run, std::string_view text) {
  if (!writePieceChecked(run.standardOutput, "*** ")) (void)writeConsoleLine(run, text);
  ++problems(run);
}

void checkWarning(Run& run, std::string_view text) {
  (void)writeConsoleLine(run, concatStrings("*** Warning: ", text));
}

void checkHazard(Run& run, std::string_view text) {
  checkWarning(run, text);
  ++hazards(run);
}

void checkHazardLine(Run& run, std::string_view text) {
  checkLine(run, text);
  ++hazards(run);
}

void checkFileProblem(Run& run, std::string_view name, std::string_view doing, IoCode code) {
  // A path left as DOS wrote it is not found here; the run's stop says why, and so does the check.
  const bool missing = code == kFileNotFound || code == kPathNotFound;
  checkProblem(run, concatStrings(name, " cannot be ", doing, ": ", reasonForCode(code), " (code ", numberText(code),
                                  ")", missing ? dosPathHint(run, name) : TempString()));
}

bool checkFoundProblems(Run& run) { return problems(run) > 0; }

Stop endCheck(Run& run) {
  if (problems(run) == 0) {
    if (hazards(run) == 0) {
      LARK_TRY(writeConsoleLine(run, "*** A run would work."));
    } else {
      LARK_TRY(writeConsoleLine(
          run, concatStrings("*** This run would work, but the ",
                             hazards(run) == 1 ? TempString("warning") : counted(hazards(run), "warning"),
                             " above would make later runs fail or lose entries.")));
    }
    return runStopped(run) ? runStop(run) : Stop::end(0);
  }
  LARK_TRY(writeConsoleLine(run, concatStrings("*** A run would not work: ", counted(problems(run), "problem"), ".")));
  return endForSetupProblems(run);
}

TempString shownSetting(std::string_view key, int width, bool given, std::string_view value) {
  TempString text(key);
  while (text.length() < width) text.push(' ');
  if (!given) return concatStrings(text, "not set");
  return concatStrings(text, "\"", value, "\"");
}

TempString shownFile(Run& run, std::string_view name) {
  char path[kFileNameCapacity + 1];
  std::size_t n = name.copy(path, kFileNameCapacity);
  path[n] = '\0';
  char shown[160];
  std::size_t length = run.services().systemPath(path, shown, sizeof shown);
  return concatStrings(name, " (", std::string_view(shown, length), ")");
}

void checkRunState(Run& run, std::string_view databasePath) {
  FileServices& services = run.services();
  char path[kFileNameCapacity + 1];
  path[databasePath.copy(path, kFileNameCapacity)] = '\0';
  SetupLockAttempt lock;
  IoCode lockCode = services.setupLock(SetupLockUse::Look, path, &lock);
  // A database that is no file is refused by the lock too: its own line
  // (checkDatabase) says so, once.
  if (lockCode == kAccessDenied && !databasePath.empty() && !notAFileWords(run, databasePath).empty()) {
    lockCode = kIoOk;
  }
  if (lockCode != kIoOk) {
    if (lock.part != SetupLockPart::Database || !refusalNamedWithWrittenFiles(run, databasePath)) {
      checkFileProblem(run, lockFilePlace(lock.part, databasePath), "locked", lockCode);
    }
  } else if (lock.notAFile || lock.notOurs) {
    checkProblem(run, lockFileProblem(lock, databasePath));
  } else if (lock.heldElsewhere) {
    checkWarning(run, concatStrings("Another LARK run holds the lock of ", lockFilePlace(lock.part, databasePath),
                                    ": a run now waits for it, up to ",
                                    numberText(static_cast<std::int32_t>(kLockWaitSeconds)), " seconds"));
  }
  PathAccess here;
  const bool runsMakeTheirLockHere = examined(run, ".", here) == kIoOk && here.known && here.mayWrite;
  if (lockCode == kIoOk && lock.openToReaders && runsMakeTheirLockHere) {
    // Not a problem: the runs work, as long as no such reader holds it.
    // Where no run can make its lock file in this directory, the runs
    // stop before the database's lock, as the check says.
    checkWarning(run, concatStrings("runs lock the database ", databasePath,
                                    " itself, as no lock file can be made beside it: whoever may read it can hold "
                                    "the lock and keep every run out - let only its writers read it"));
  }
  const JournalFinding found = judgeInterruptedCommit(run, databasePath);
  switch (found.state) {
    case InterruptedCommit::None:
      return;
    case InterruptedCommit::Pending:
      checkLine(run, concatStrings(kJournalName,
                                   ": a commit that a stop cut short, which a run completes first;"
                                   " what follows shows the files as they are now"));
      break;
    case InterruptedCommit::Damaged:
      checkProblem(run,
                   concatStrings(kJournalName, " is damaged - a run stops there, see RECOVERY in the manual page"));
      return;
    case InterruptedCommit::Unreadable:
      checkFileProblem(run, kJournalName, "read", found.code);
      return;
    case InterruptedCommit::NotOurs:
      checkProblem(run, concatStrings(kJournalName, " ", journalDoubtText(found.doubt),
                                      " - a run stops there, remove it if you did not expect it"));
      break;
  }
  if (found.plan != nullptr) showJournalSteps(run, *found.plan);
}

bool checkSettingsFile(Run& run, std::string_view name, std::span<const std::string_view> keys) {
  TextFile file(run);
  IoCode code = openForLook(run, file, name, ReadUse::AsItComes);
  if (code != kIoOk) {
    checkFileProblem(run, name, "opened", code);
    return false;
  }
  code = closeLook(run, file);
  if (code != kIoOk) {
    checkFileProblem(run, name, "read", code);
    return false;
  }
  return requireDosSettings(run, name, keys, checkProblem);
}

DatabaseShape inspectDatabase(Run& run, std::string_view path) {
  DatabaseShape shape;
  TextFile file(run);
  shape.openCode = openForLook(run, file, path);
  if (shape.openCode != kIoOk) return shape;
  // Read with the run's own readers; what would stop the run is taken back
  // as the finding.
  LineString line;
  bool last = false;
  while (!last && !readHeaderLine(file, line, last)) ++shape.headerLines;
  shape.marker = !runStopped(run) && holdsStartMarker(line);
  while (shape.marker && readEntryLine(file, line)) ++shape.entryLines;
  shape.readCode = takeErrorStop(run);
  (void)closeLook(run, file);
  return shape;
}

void checkDatabase(Run& run, std::string_view path, DatabaseShape& shape, DatabaseUse use, std::int32_t tableSlots) {
  if (!checkWholeFile(run, path)) {
    shape = DatabaseShape{};
    shape.openCode = kAccessDenied;
    return;
  }
  shape = inspectDatabase(run, path);
  const TempString file = concatStrings("Database ", shownFile(run, path));
  if (shape.openCode == kFileNotFound) {
    // Read as the run reads it; what would stop the run is the finding.
    std::int32_t backupEntries = 0;
    (void)countEntryLines(run, kBackupName, backupEntries);
    if (const IoCode code = takeErrorStop(run); code != kIoOk) return checkFileProblem(run, kBackupName, "read", code);
    if (use == DatabaseUse::Table && backupEntries <= 0) {
      checkLine(run, concatStrings(file, ": not there; the run makes it"));
      return;
    }
    checkLine(run, concatStrings(file, ": not there"));
    checkProblem(run, missingDatabaseProblem(path, use == DatabaseUse::Table ? kUpdateConfigName : kAgeConfigName,
                                             backupEntries));
    return;
  }
  if (shape.openCode == kAccessDenied && refusalNamedWithWrittenFiles(run, path)) return;
  if (shape.openCode != kIoOk || shape.readCode != kIoOk) {
    checkFileProblem(run, path, shape.openCode != kIoOk ? "opened" : "read",
                     shape.openCode != kIoOk ? shape.openCode : shape.readCode);
    return;
  }
  if (!requireDosText(run, path, checkProblem)) {
    shape.dosText = false;
    return;
  }
  if (!shape.marker) {
    checkLine(run, concatStrings(file, ": ", counted(shape.headerLines, "line"), ", no start marker line"));
    checkWarning(run, concatStrings(path, " has no line holding ", kStartMarker, ": the run puts one after its ",
                                    counted(shape.headerLines, "line")));
    return;
  }
  checkLine(run, concatStrings(file, ": ", counted(shape.headerLines, "line"), " up to the start marker, then ",
                               counted(shape.entryLines, "entry line")));
  if (use == DatabaseUse::Table && shape.entryLines > tableSlots) {
    checkWarning(run, concatStrings("the table holds ", numberText(tableSlots), " entries: the other ",
                                    counted(shape.entryLines - tableSlots, "entry line"), " of ", path,
                                    " are kept, and get no update"));
  }
}

bool checkWholeFile(Run& run, std::string_view name) {
  const TempString words = notAFileWords(run, name);
  if (words.empty()) return true;
  checkProblem(run, concatStrings(shownFile(run, name), " is ", words, ": a run stops with code 5"));
  return false;
}

ValueFile inspectValueFile(Run& run, std::string_view name) {
  ValueFile values;
  if (!notAFileWords(run, name).empty()) {
    values.openCode = kAccessDenied;
    values.notAFile = true;
    return values;
  }
  TextFile file(run);
  file.readLimit = kLargestValueFile + 1;
  values.openCode = openForLook(run, file, name);
  if (values.openCode != kIoOk) return values;
  // Read with the run's own reader; what would stop the run is taken back
  // as the finding.
  while (!atEndChecked(file)) {
    const std::uint16_t value = readAgeValue(file);
    if (runStopped(run)) break;
    if (values.values == 0) values.first = value;
    ++values.values;
  }
  if (lastIoError(run) == kInvalidNumber) {
    std::string_view token = invalidNumberToken(run);
    std::size_t n = token.copy(values.badToken, sizeof values.badToken - 1);
    values.badToken[n] = '\0';
  }
  values.readCode = takeErrorStop(run);
  values.oversized = file.readLimitMet;
  (void)closeLook(run, file);
  return values;
}

bool checkValueFile(Run& run, std::string_view name, const ValueFile& file) {
  if (file.notAFile) return checkWholeFile(run, name);
  if (file.openCode != kIoOk && file.openCode != kFileNotFound) {
    checkFileProblem(run, name, "opened", file.openCode);
    return false;
  }
  if (file.oversized) {
    reportOversizedFile(run, name, name == kSeenFlagsName ? kSeenFlagsFileKind : kAgesFileKind, checkProblem);
    return false;
  }
  if (file.readCode == kInvalidNumber) {
    checkProblem(run, concatStrings(name, " holds \"", file.badToken,
                                    "\", which is not a number: the run would stop with code 106"));
    return false;
  }
  if (file.readCode != kIoOk) {
    checkFileProblem(run, name, "read", file.readCode);
    return false;
  }
  return true;
}

void checkSameDatabase(Run& run, std::string_view otherConfig, std::string_view ownConfig,
                       std::string_view databasePath) {
  char config[kFileNameCapacity + 1];
  config[otherConfig.copy(config, kFileNameCapacity)] = '\0';
  LineString other;
  if (!readDatabaseSetting(run, config, other)) return;
  // Two spellings of one file (a DOS path, a leading "./") are one database.
  const TempString ours = shownFile(run, databasePath);
  const TempString theirs = shownFile(run, other);
  const auto opened = [](const TempString& shown) {
    std::string_view text = shown.view();
    text = text.substr(text.find(" (") + 2);
    while (text.substr(0, 2) == "./" || text.substr(0, 2) == ".\\") text.remove_prefix(2);
    return text;
  };
  if (opened(ours) == opened(theirs)) return;
  checkHazard(run, concatStrings(otherConfig, " names the database ", other, ", ", ownConfig, " names ", databasePath,
                                 ": the seen flags and the ages would pair with the entries of another file"));
}

void checkFlagKeeping(Run& run, const UpdateSettings& settings) {
  if (!settings.ageTracking || settings.keepSeenFlags) return;
  checkHazard(
      run,
      "AGEOK=OK without AGEKEEP=OK: each update run replaces the seen flags of the runs before it, so the ageing "
      "run ages the BBSs heard earlier in the month - add AGEKEEP=OK to LARK-UPD.CNF");
}

void checkWriteAccess(Run& run, std::span<const std::string_view> files) {
  PathAccess here;
  if (examined(run, ".", here) != kIoOk || !here.known || !here.exists) return;
  const TempString user(here.userName[0] != '\0' ? std::string_view(here.userName) : "the user running");
  if (!here.mayWrite) {
    checkProblem(run, concatStrings(user, " cannot make or remove files in this directory: a run stops with code 5"));
  }
  for (std::string_view name : files) checkWritable(run, name, user);
}

TempString counted(std::int32_t n, std::string_view thing) {
  return concatStrings(numberText(n), " ", thing, n == 1 ? "" : "s");
}

}  // namespace lark
