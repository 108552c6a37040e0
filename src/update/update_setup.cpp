// The settings and file rules of a LARK-UPD setup.
#include "update/update_setup.h"

#include "shared/text/checked_steps.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "update/message_sequence.h"

namespace lark {

bool updateSettingsUsable(const UpdateSettings& settings, ProblemSink sink) {
  bool usable = requireDatabasePath(settings.databasePathGiven, settings.databasePath, settings.databasePathCut,
                                    kUpdateConfigName, sink);
  if (!settings.mailDirGiven) {
    sink("BBSMAILDIR= not found in LARK-UPD.CNF");
    usable = false;
  }
  return requireWholeValue("BBSMAILDIR=", kUpdateConfigName, settings.mailDirCut, sink) && usable;
}

Stop readUsableUpdateSettings(UpdateSettings& settings) {
  if (!requireDosSettings(kUpdateConfigName, kUpdateKeys, reportSetupProblem)) return endForSetupProblems();
  LARK_TRY(readUpdateSettings(settings));
  // A stop on one of these paths names the setting to mend.
  notePathOrigin(settings.databasePath.view(), "LARKFILE= in LARK-UPD.CNF");
  notePathOrigin(settings.mailDir.view(), "BBSMAILDIR= in LARK-UPD.CNF", true);
  return updateSettingsUsable(settings, reportSetupProblem) ? runStop() : endForSetupProblems();
}

bool updateFilesReadable(const UpdateSettings& settings, ProblemSink sink) {
  bool readable = requireDosText(settings.databasePath, sink);
  return requireDosText(kNextMessageName, sink) && readable;
}

}  // namespace lark
