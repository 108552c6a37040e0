// What the operating system tells a running program from outside: the
// keyboard break, and the local date. posix_process_events.cpp and
// win32_process_events.cpp implement it; the build picks one.
#pragma once

namespace lark {

// Puts the keyboard-break handling in place, and whatever else the
// platform needs so that a failing console write is a code, not a death.
void watchProcessEvents();

// True once for each keyboard break that has come since the last call.
bool takeKeyboardBreak();

}  // namespace lark
