// Finishing an interrupted commit at the start of a run, once the journal
// is known to be one of this setup's.
#include "shared/run/commit_recovery.h"

#include "shared/formats/age_files.h"
#include "shared/formats/database_file.h"
#include "shared/formats/settings.h"
#include "shared/platform/commit_runner.h"
#include "shared/platform/file_services.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"

namespace lark {

namespace {

constexpr int kJournalNotUsable = 1;

// The working files either program commits, by their fixed names.
constexpr const char* kWorkingFiles[] = {kBackupName, "LARK-UPD.NXT", kSeenFlagsName, kAgesName, kNewAgesName};

// The spellings of the setup's own files and the steps of the journal as
// last read, in fixed storage: a run judges one journal at a time.
JournalScope gScope;
CommitPlan gPlan;

void addDatabase(CommitFiles& files, std::string_view path) {
  char dosPath[kFileNameCapacity + 1];
  std::size_t n = path.copy(dosPath, kFileNameCapacity);
  dosPath[n] = '\0';
  if (n > 0) files.addSpellings(dosPath, gScope);
}

// The database of the other program's settings: a journal of the one is
// finished by the other, as long as both name the same files.
void addBothSettingsDatabases(Run& run, CommitFiles& files) {
  for (const char* config : {kUpdateConfigName, kAgeConfigName}) {
    LineString path;
    if (readDatabaseSetting(run, config, path)) addDatabase(files, path.view());
  }
}

// The words of the system call behind a failed step on the journal, for
// the line of the stop; a step that went through forgets any.
void noteJournalWords(Run& run, IoCode code) {
  FileServices& services = run.services();
  CommitFiles* files = services.commitFiles();
  char words[96];
  const std::size_t n = files != nullptr ? files->takeFailureWords(words, sizeof words) : 0;
  if (code != kIoOk && n > 0) services.noteFailureWords(code, std::string_view(words, n));
}

// A journal that does not read back is left for the operator: it ends the
// run with status 1. One that cannot be read now (a refused open, a failing
// disk) ends it with the read's code, as any failing read does.
Stop refuseJournal(Run& run, const JournalFinding& found) {
  if (found.state == InterruptedCommit::Damaged) {
    reportSetupProblem(run, "LARK.JNL is damaged - no file was changed, see RECOVERY in the manual page");
    return endForSetupProblems(run, kJournalNotUsable);
  }
  if (found.state == InterruptedCommit::NotOurs) {
    reportSetupProblem(run, concatStrings("LARK.JNL ", journalDoubtText(found.doubt),
                                          " - no file was changed, remove it if you did not expect it"
                                          " (see RECOVERY in the manual page)"));
    return endForSetupProblems(run, kJournalNotUsable);
  }
  noteJournalWords(run, found.code);
  LARK_TRY(writeConsoleLine(run, "*** LARK.JNL cannot be read - no file was changed"));
  setIoError(run, found.code);
  noteFailedStep(run, FileStep::Read, kJournalName, found.code);
  LARK_TRY(checkIo(run));
  return endForSetupProblems(run, kJournalNotUsable);  // not reached: the code is not 0
}

}  // namespace

std::string_view journalDoubtText(JournalDoubt doubt) {
  switch (doubt) {
    case JournalDoubt::None:
      break;
    case JournalDoubt::SymbolicLink:
      return "is a symbolic link, not a journal a run made";
    case JournalDoubt::NotRegularFile:
      return "is not a regular file, not a journal a run made";
    case JournalDoubt::OtherNames:
      return "has other names (hard links), not a journal a run made";
    case JournalDoubt::ForeignOwner:
      return "belongs to another user, not to the one running";
    case JournalDoubt::OthersMayWrite:
      return "may be written by other users, not by its owner alone";
    case JournalDoubt::ForeignStep:
      return "names files that are not this setup's own";
  }
  return "is not a journal of this setup";
}

JournalFinding judgeInterruptedCommit(Run& run, std::string_view databasePath) {
  gScope.clear();
  CommitFiles* files = run.services().commitFiles();
  if (files == nullptr) return {};  // files in memory keep no journal
  for (const char* name : kWorkingFiles) files->addSpellings(name, gScope);
  addDatabase(*files, databasePath);
  JournalFinding found = findInterruptedCommit(*files, &gPlan, gScope);
  // The other program's settings are read only when they could matter: a
  // step names a file that the program's own do not (a check then shows
  // each step as a run would judge it, whatever else is wrong).
  if (found.plan == nullptr || firstForeignStep(*found.plan, gScope) < 0) return found;
  addBothSettingsDatabases(run, *files);
  return found.doubt == JournalDoubt::ForeignStep ? findInterruptedCommit(*files, &gPlan, gScope) : found;
}

bool isStepOfSetup(const CommitStep& step) { return isSetupStep(step, gScope); }

Stop completeInterruptedCommit(Run& run, std::string_view databasePath) {
  FileServices& services = run.services();
  JournalFinding found = judgeInterruptedCommit(run, databasePath);
  if (found.state == InterruptedCommit::None) return {};
  if (found.state != InterruptedCommit::Pending) return refuseJournal(run, found);
  if (!services.changesFiles()) {
    // What a run would do comes only after the commit: a dry run that
    // changes nothing cannot show it.
    reportSetupProblem(run, "LARK.JNL holds an interrupted commit - a dry run does not complete it, a run does");
    return endForSetupProblems(run, kJournalNotUsable);
  }
  // Found, so the services keep a journal.
  IoCode code = finishInterruptedCommit(*services.commitFiles(), &gPlan, gScope);
  noteJournalWords(run, code);
  if (code != kIoOk) {
    setIoError(run, code);
    noteFailedStep(run, FileStep::Complete, kJournalName, code);
  }
  LARK_TRY(checkIo(run));
  return writeConsoleLine(run, "*** Completed the interrupted commit in LARK.JNL");
}

}  // namespace lark
