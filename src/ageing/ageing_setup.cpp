// The settings rules of a LARK-AGE setup.
#include "ageing/ageing_setup.h"

namespace lark {

bool ageSettingsUsable(const AgeSettings& settings, ProblemSink sink) {
  bool usable = true;
  // An empty path would name the standard streams and back standard input
  // up over "LARKP.OLD".
  if (!settings.databasePathGiven) {
    sink("LARKFILE= not found in LARK-AGE.CNF");
    usable = false;
  } else if (settings.databasePath.empty()) {
    sink("LARKFILE= in LARK-AGE.CNF is empty");
    usable = false;
  }
  usable = requireWholeValue("LARKFILE=", kAgeConfigName, settings.databasePathCut, sink) && usable;
  if (!settings.maxAgeMonthsGiven) {
    sink("AGE= in LARK-AGE.CNF must be a whole number of months from 0 to 12");
    usable = false;
  }
  return usable;
}

}  // namespace lark
