// The lock that keeps two runs out of one setup: LARK-UPD and LARK-AGE
// share the files of their working directory and must never work on them
// at the same time.
#pragma once

#include <cstdint>

#include "shared/text/run_stop.h"

namespace lark {

// How long a run waits for another run to finish before it gives up.
inline constexpr std::uint32_t kLockWaitSeconds = 60;

// Takes the lock of the setup in the current directory, waiting while
// another run holds it. After waitSeconds it writes one console line and
// ends the run with status 1, having touched nothing; a stop request
// ends the wait as it ends any run, and a failure to take the lock is an
// error stop with its code.
Stop lockSetup(std::uint32_t waitSeconds = kLockWaitSeconds);

}  // namespace lark
