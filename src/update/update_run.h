// runUpdate: the update program from its banner to its totals line.
#pragma once

namespace lark {

// Runs the whole update and ends the process: status 0 at the normal end,
// 1 when a setting or the start message is unusable, the I/O code at an
// error stop.
[[noreturn]] void runUpdate();

}  // namespace lark
