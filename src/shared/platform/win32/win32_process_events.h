// The console control handler that stands for the keyboard break on
// Windows, named so that tests can call it as the console would.
#pragma once

namespace lark {

// Called by Windows on a thread of its own for Ctrl-C, Ctrl-Break and the
// closing of the console or the system: notes a keyboard break. For the
// closing events it does not return, so that the program's next check ends
// it (Windows ends a process as soon as its handler returns). Returns
// nonzero for the events it handles; a BOOL WINAPI (DWORD) handler.
int __stdcall onConsoleEvent(unsigned long event);

}  // namespace lark
