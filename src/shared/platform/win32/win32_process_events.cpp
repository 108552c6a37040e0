// The keyboard break as the console's control events.
#include "shared/platform/win32/win32_process_events.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "shared/platform/process_events.h"

namespace lark {

namespace {

// Set by the console control handler, which runs on a thread of its own;
// the program reacts at its next check.
std::atomic<bool> gBreakPending{false};
std::atomic<bool> gStopRequested{false};

// The program's own thread, whose waiting call (a write to a full pipe, a
// read of a slow device) a stop request cancels.
HANDLE gProgramThread = nullptr;

void requestStop() {
  gStopRequested.store(true);
  gBreakPending.store(true);
  if (gProgramThread != nullptr) CancelSynchronousIo(gProgramThread);
}

}  // namespace

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      requestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process as soon as this returns: wait instead, so
      // that the program's next check ends it as a break, removing its
      // temporaries. Windows gives up waiting after a few seconds.
      requestStop();
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

void watchProcessEvents() {
  // A device failure fails the call with its code instead of asking the
  // operator to retry.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gProgramThread, THREAD_TERMINATE,
                  FALSE, 0);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool takeKeyboardBreak() { return gBreakPending.exchange(false); }

bool keyboardBreakPending() { return gBreakPending.load(); }

// A Windows program file gives no identity of its own.
bool runsUnderBorrowedIdentity() { return false; }

bool runsAsSuperuser() { return false; }

bool stopRequested() { return gStopRequested.load(); }

}  // namespace lark
