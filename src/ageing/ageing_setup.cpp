// The settings rules of a LARK-AGE setup.
#include "ageing/ageing_setup.h"

namespace lark {

bool ageSettingsUsable(Run& run, const AgeSettings& settings, ProblemSink sink) {
  bool usable = requireDatabasePath(run, settings.databasePathGiven, settings.databasePath, settings.databasePathCut,
                                    kAgeConfigName, sink);
  if (!settings.maxAgeMonthsGiven) {
    sink(run, "AGE= in LARK-AGE.CNF must be a whole number of months from 0 to 12");
    usable = false;
  }
  return usable;
}

}  // namespace lark
