// The settings rules of a LARK-AGE setup.
#include "ageing/ageing_setup.h"

namespace lark {

bool ageSettingsUsable(const AgeSettings& settings, ProblemSink sink) {
  bool usable = requireDatabasePath(settings.databasePathGiven, settings.databasePath, settings.databasePathCut,
                                    kAgeConfigName, sink);
  if (!settings.maxAgeMonthsGiven) {
    // The value as read, quoted: "06" and " 6" look right at a glance.
    if (settings.ageTextGiven) {
      sink(concatStrings("AGE= in LARK-AGE.CNF is \"", settings.ageText,
                         "\": it must be a whole number of months from 0 to 12"));
    } else {
      sink("AGE= in LARK-AGE.CNF must be a whole number of months from 0 to 12");
    }
    usable = false;
  }
  return usable;
}

}  // namespace lark
