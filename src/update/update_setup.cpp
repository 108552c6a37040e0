// The settings and file rules of a LARK-UPD setup.
#include "update/update_setup.h"

#include "shared/run/root_setup.h"
#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "update/message_sequence.h"

namespace lark {

// Checks the settings, files and paths of an update run, handing the single tests to shared
// helpers. The two functions that take a sink let the caller choose where problems go, while
// reading the settings fixes it to reportSetupProblem. Settings marked overLargest are reported as
// that one problem, with no check of their values.
bool updateSettingsUsable(Run& run, const UpdateSettings& settings, ProblemSink sink) {
  if (settings.overLargest) {
    reportOversizedFile(run, kUpdateConfigName, kSettingsFileKind, sink);
    return false;
  }
  bool usable = requireDatabasePath(run, settings.databasePathGiven, settings.databasePath, settings.databasePathCut,
                                    kUpdateConfigName, sink);
  if (!settings.mailDirGiven) {
    sink(run, "BBSMAILDIR= not found in LARK-UPD.CNF");
    usable = false;
  }
  // The call stands left of && so that a cut mail path is reported even after an earlier problem;
  // the other way round, a false usable would skip it.
  return requireWholeValue(run, "BBSMAILDIR=", kUpdateConfigName, settings.mailDirCut, sink) && usable;
}

Stop readUsableUpdateSettings(Run& run, UpdateSettings& settings) {
  if (!requireDosSettings(run, kUpdateConfigName, kUpdateKeys, reportSetupProblem)) return endForSetupProblems(run);
  LARK_TRY(readUpdateSettings(run, settings));
  // A stop on one of these paths names the setting to mend.
  notePathOrigin(run, settings.databasePath.view(), "LARKFILE= in LARK-UPD.CNF");
  notePathOrigin(run, settings.mailDir.view(), "BBSMAILDIR= in LARK-UPD.CNF", true);
  return updateSettingsUsable(run, settings, reportSetupProblem) ? runStop(run) : endForSetupProblems(run);
}

bool updateFilesReadable(Run& run, const UpdateSettings& settings, ProblemSink sink) {
  bool readable = requireDosText(run, settings.databasePath, sink);
  // Here too the call comes first, so a failed database does not keep the next-message file from
  // being examined.
  return requireDosText(run, kNextMessageName, sink, &kNextMessageFileKind) && readable;
}

Stop refuseRootOnOpenUpdatePaths(Run& run, const UpdateSettings& settings) {
  const SettingPath paths[] = {{.key = "LARKFILE=", .value = settings.databasePath.view(), .below = {}},
                               {.key = "BBSMAILDIR=", .value = settings.mailDir.view(), .below = {}}};
  return refuseRootOnOpenPaths(run, paths);
}

}  // namespace lark
