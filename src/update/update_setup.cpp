// The settings and file rules of a LARK-UPD setup.
#include "update/update_setup.h"

#include "update/message_sequence.h"

namespace lark {

bool updateSettingsUsable(const UpdateSettings& settings, ProblemSink sink) {
  bool usable = true;
  // An empty database path would name the standard streams: the backup
  // would be overwritten with whatever standard input holds.
  if (!settings.databasePathGiven) {
    sink("LARKFILE= not found in LARK-UPD.CNF");
    usable = false;
  } else if (settings.databasePath.empty()) {
    sink("LARKFILE= in LARK-UPD.CNF is empty");
    usable = false;
  }
  usable = requireWholeValue("LARKFILE=", kUpdateConfigName, settings.databasePathCut, sink) && usable;
  if (!settings.mailDirGiven) {
    sink("BBSMAILDIR= not found in LARK-UPD.CNF");
    usable = false;
  }
  return requireWholeValue("BBSMAILDIR=", kUpdateConfigName, settings.mailDirCut, sink) && usable;
}

bool updateFilesReadable(const UpdateSettings& settings, ProblemSink sink) {
  bool readable = requireDosLineEnds(settings.databasePath, sink);
  return requireDosLineEnds(kNextMessageName, sink) && readable;
}

}  // namespace lark
