// What the operating system tells a running program from outside: the
// keyboard break and the termination requests, the local date, and the
// identity it was started under.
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

// Whether the program runs with a user or group its file gave it (a
// set-user-ID or set-group-ID install): its real and effective user, or
// group, differ. Such a program would act for whoever starts it with the
// rights of another, so it stops before it reads anything.
bool runsUnderBorrowedIdentity();

// Whether the program runs as the superuser (effective user 0 where the
// system has one). Asked before anything that looks up users, so that
// every other run pays nothing for the rules of a run as root.
bool runsAsSuperuser();

}  // namespace lark
