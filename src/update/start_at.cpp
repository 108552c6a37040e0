// Writing "LARK-UPD.NXT" for a message number given on the command line.
#include "update/start_at.h"

#include "shared/run/commit_recovery.h"
#include "shared/run/setup_lock.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "update/message_sequence.h"
#include "update/update_setup.h"

namespace lark {

namespace {

// Whether the message is there, opened as the walk opens it: the operator
// learns now what the next run will find at its start.
TempString messageState(Run& run, std::string_view path) {
  TextFile message(run);
  const IoCode code = openMessage(message, path);
  if (code == kIoOk) {
    closeFile(message);
    (void)takeIoError(run);
    return {"there"};
  }
  if (code == kFileNotFound) return {"not there yet, so a run scans no message until it arrives"};
  return concatStrings("cannot be opened: ", reasonForCode(code), " (code ", numberText(code),
                       "), so a run stops there with code 104");
}

}  // namespace

Stop startAtMessage(UpdateRun& update, std::int32_t number) {
  Run& run = update.run;
  UpdateState& state = update.state;
  state.settings = UpdateSettings{};
  LARK_TRY(writeConsoleLine(run, "*** Read Config File."));
  LARK_TRY(readUsableUpdateSettings(run, state.settings));
  // The same lock as a run's: no run is between its read of the start
  // message and its save of the next one while the file is replaced, and
  // a commit left half done (which may hold the start message) is
  // finished first, so that it cannot put an older one back.
  LARK_TRY(lockSetup(run, state.settings.databasePath));
  LARK_TRY(completeInterruptedCommit(run, state.settings.databasePath.view()));

  messagePathOf(state.settings.mailDir, number, state.currentMessage);
  const std::string_view path = state.currentMessage;
  LARK_TRY(writeConsoleLine(
      run, concatStrings("*** Start message ", path, " (number ", messageNumberText(path, state.settings.mailDir),
                         "): ", messageState(run, path))));
  LARK_TRY(saveNextMessage(run, path));
  LARK_TRY(
      writeConsoleLine(run, concatStrings("*** ", kNextMessageName, " holds ", path, ": the next run starts there")));
  return Stop::end(0);
}

}  // namespace lark
