// LARK-UPD --check: reads the settings and the files a run would read, and
// reports what is in force and what is wrong, touching nothing.
#pragma once

namespace lark {

// Writes the report and ends the process: status 0 when a run would work,
// 1 otherwise.
[[noreturn]] void checkUpdateSetup();

}  // namespace lark
