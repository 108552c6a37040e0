// Waiting for the setup lock: one attempt every tenth of a second, so that
// a run that ends is followed at once, and a stop request is noticed between
// attempts.
#include "shared/run/setup_lock.h"

#include "shared/platform/file_services.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

constexpr std::uint32_t kAttemptsPerSecond = 10;
constexpr std::uint32_t kPauseMilliseconds = 1000 / kAttemptsPerSecond;

// A dry run changes nothing, so it has no need of the wait: it says so and
// ends, before reading what the other run is changing.
Stop refuseToWait(Run& run, const TempString& place) {
  reportSetupProblem(run, concatStrings("Another LARK run is working ", place, " - a dry run does not wait for it"));
  return endForSetupProblems(run, kSetupBusy);
}

Stop giveUp(Run& run, const TempString& place, std::uint32_t waitSeconds) {
  reportSetupProblem(run, concatStrings("Another LARK run is working ", place, " - gave up after waiting ",
                                        numberText(static_cast<std::int32_t>(waitSeconds)), " seconds"));
  return endForSetupProblems(run, kSetupBusy);
}

Stop refuseLockFile(Run& run, const SetupLockAttempt& attempt, std::string_view databasePath) {
  reportSetupProblem(run, lockFileProblem(attempt, databasePath));
  return endForSetupProblems(run);
}

}  // namespace

TempString lockHolderPlace(SetupLockPart part, std::string_view databasePath) {
  if (part == SetupLockPart::Database) return concatStrings("with ", databasePath);
  return {"in this directory"};
}

TempString lockFileProblem(const SetupLockAttempt& attempt, std::string_view databasePath) {
  const TempString where = attempt.part == SetupLockPart::Database ? concatStrings("beside ", databasePath)
                                                                   : TempString("in this directory");
  // A run of a user who may not change the database, holding its lock
  // file, fails itself for want of write access: no file left behind.
  if (attempt.notOurs && attempt.ownerRunning) {
    return concatStrings("LARK-RUN.LCK ", where, " is held by a run of ", std::string_view(attempt.ownerName),
                         ", who may not change ", databasePath, " - that run fails too; run again once it has ended");
  }
  // Whoever may open a lock file may hold it for ever: only a user who may
  // change the database anyway may own one, and it has no other name.
  TempString what("is not a regular file");
  if (attempt.notOurs) {
    what = concatStrings("belongs to ", std::string_view(attempt.ownerName), ", who may not change ", databasePath);
  } else if (attempt.manyNames) {
    what = TempString("has more than one name");
  } else if (attempt.notAsMade) {
    what = TempString("is not an empty lock file a run made");
  }
  return concatStrings("LARK-RUN.LCK ", where, " ", what, " - remove it, a run makes its own");
}

Stop lockSetup(Run& run, std::string_view databasePath, std::uint32_t waitSeconds) {
  FileServices& services = run.services();
  char path[kFileNameCapacity + 1];
  path[databasePath.copy(path, kFileNameCapacity)] = '\0';
  const SetupLockUse use = services.changesFiles() ? SetupLockUse::Take : SetupLockUse::Look;
  for (std::uint32_t attempt = 0;; ++attempt) {
    SetupLockAttempt found;
    IoCode code = services.setupLock(use, path, &found);
    if (code != kIoOk) {
      setIoError(run, code);
      if (found.part == SetupLockPart::Database) {
        noteFailedStep(run, FileStep::Open, databasePath, code);
      } else {
        noteFailedStep(run, FileStep::Lock, "LARK-RUN.LCK", code);
      }
    }
    LARK_TRY(checkIo(run));
    if (found.notAFile || found.notOurs) return refuseLockFile(run, found, databasePath);
    if (!found.heldElsewhere) break;
    const TempString place = lockHolderPlace(found.part, databasePath);
    if (use == SetupLockUse::Look) return refuseToWait(run, place);
    if (attempt >= waitSeconds * kAttemptsPerSecond) return giveUp(run, place, waitSeconds);
    services.pause(kPauseMilliseconds);
    if (noticeKeyboardBreak(run)) return runStop(run);
  }
  // Taken, the lock has given the run's new files the database's privacy
  // (setupLock); a look, a dry run's, leaves the privacy as it is.
  return {};
}

}  // namespace lark
