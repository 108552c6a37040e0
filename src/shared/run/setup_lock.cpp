// Waiting for the setup lock: one attempt every tenth of a second, so that
// a run that ends is followed at once, and a stop request is noticed between
// attempts.
#include "shared/run/setup_lock.h"

#include "shared/platform/file_services.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"

namespace lark {

namespace {

constexpr std::uint32_t kAttemptsPerSecond = 10;
constexpr std::uint32_t kPauseMilliseconds = 1000 / kAttemptsPerSecond;
constexpr int kLockNotTaken = 1;

// A dry run changes nothing, so it has no need of the wait: it says so and
// ends, before reading what the other run is changing.
Stop refuseToWait() {
  reportSetupProblem("Another LARK run is working in this directory - a dry run does not wait for it");
  return endForSetupProblems(kLockNotTaken);
}

Stop giveUp(std::uint32_t waitSeconds) {
  reportSetupProblem(concatStrings("Another LARK run is working in this directory - gave up after waiting ",
                                   numberText(static_cast<std::int32_t>(waitSeconds)), " seconds"));
  return endForSetupProblems(kLockNotTaken);
}

}  // namespace

Stop lockSetup(std::uint32_t waitSeconds) {
  FileServices& services = fileServices();
  for (std::uint32_t attempt = 0;; ++attempt) {
    bool heldElsewhere = false;
    IoCode code = services.tryLockSetup(&heldElsewhere);
    if (code != kIoOk) {
      setIoError(code);
      noteFailedStep(FileStep::Lock, "", code);
    }
    LARK_TRY(checkIo());
    if (!heldElsewhere) return {};
    if (!services.changesFiles()) return refuseToWait();
    if (attempt >= waitSeconds * kAttemptsPerSecond) return giveUp(waitSeconds);
    services.pause(kPauseMilliseconds);
    if (noticeKeyboardBreak()) return runStop();
  }
}

}  // namespace lark
