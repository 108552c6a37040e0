// The settings and file rules of a LARK-UPD setup.
#include "update/update_setup.h"

#include "update/message_sequence.h"

namespace lark {

bool updateSettingsUsable(Run& run, const UpdateSettings& settings, ProblemSink sink) {
  bool usable = requireDatabasePath(run, settings.databasePathGiven, settings.databasePath, settings.databasePathCut,
                                    kUpdateConfigName, sink);
  if (!settings.mailDirGiven) {
    sink(run, "BBSMAILDIR= not found in LARK-UPD.CNF");
    usable = false;
  }
  return requireWholeValue(run, "BBSMAILDIR=", kUpdateConfigName, settings.mailDirCut, sink) && usable;
}

bool updateFilesReadable(Run& run, const UpdateSettings& settings, ProblemSink sink) {
  bool readable = requireDosLineEnds(run, settings.databasePath, sink);
  return requireDosLineEnds(run, kNextMessageName, sink) && readable;
}

}  // namespace lark
