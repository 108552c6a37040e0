// What the operating system tells a running program from outside: the
// keyboard break and the termination requests, and the local date.
// posix_process_events.cpp and win32_process_events.cpp implement it; the
// build picks one.
#pragma once

namespace lark {

// Puts the keyboard-break handling in place, and whatever else the
// platform needs so that a failing console write or a file-size limit is a
// code, not a death.
void watchProcessEvents();

// True once for each keyboard break that has come since the last call.
bool takeKeyboardBreak();
// Whether a keyboard break has come that takeKeyboardBreak has not given
// yet; it stays to be taken.
bool keyboardBreakPending();

// True from the first keyboard break or termination request on, until the
// process ends (a stop always ends it). A system call the request
// interrupted is then not made again, and the last console text of the stop
// is passed on only where that cannot block.
bool stopRequested();

}  // namespace lark
