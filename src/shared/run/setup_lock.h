// The lock that keeps two runs out of one setup: LARK-UPD and LARK-AGE
// share the files of their working directory and must never work on them
// at the same time, nor two setups on the one database they both name.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/platform/file_services.h"
#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

// How long a run waits for another run to finish before it gives up.
inline constexpr std::uint32_t kLockWaitSeconds = 60;

// The status of a run that found the setup busy and gave up: a temporary
// failure (EX_TEMPFAIL, as mail systems and cron wrappers read it), told
// apart from the 1 of a setup that cannot be used, so that a job may try
// again and alarm only when it repeats. No I/O code is 75.
inline constexpr int kSetupBusy = 75;

// Takes the lock of the setup in the current directory and of its
// database, waiting while another run holds either (the wait shared). After
// waitSeconds it writes one console line and ends the run with status 1,
// having touched nothing; a stop request ends the wait as it ends any run,
// and a failure to take the lock is an error stop with its code. On
// services that change no file (a dry run's) it only looks, and ends the
// run with status 1 at once when another run works. Once the lock is held,
// files made anew are kept as private as the database.
Stop lockSetup(Run& run, std::string_view databasePath, std::uint32_t waitSeconds = kLockWaitSeconds);

// Where another run works, as the console says it: "in this directory"
// for the working directory's part, "with " and the database for the
// database's.
TempString lockHolderPlace(SetupLockPart part, std::string_view databasePath);

// The problem of a lock file that is not used (attempt.notAFile or
// attempt.notOurs): "LARK-RUN.LCK" in this directory, or beside the
// database, is no regular file, or belongs to a user who may not change
// the database.
TempString lockFileProblem(const SetupLockAttempt& attempt, std::string_view databasePath);

}  // namespace lark
