// The age merge and its four cases: flags and ages, flags alone (the first
// ageing run), ages alone (no update run with AGEOK=OK since the last one),
// and neither (nothing to do).
#include "ageing/age_merge.h"

#include "ageing/ageing_run.h"
#include "ageing/ageing_setup.h"
#include "shared/formats/age_files.h"
#include "shared/platform/file_services.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

// A flag of exactly 1 means that LARK-UPD saw the entry; any other value
// means it did not.
constexpr std::uint16_t kSeen = 1;

// The values read from each input, counted as they are read.
std::uint16_t readCounted(TextFile& file, std::int32_t& count) {
  if (count < INT32_MAX) ++count;
  return readAgeValue(file);
}

// The month line of "LARK-AGE.SYS" against today's month.
std::uint16_t monthsSinceLastRun(Run& run, TextFile& ages) {
  std::uint16_t lastMonth = readAgeValue(ages);
  std::uint16_t elapsed = 0;
  monthsBetween(lastMonth, run.services().currentMonth(), elapsed);
  return elapsed;
}

// Entries that have a flag but no age yet start at age 0, whatever the flag.
Stop startNewEntries(Run& run, TextFile& flags, TextFile& newAges, AgeingCounts& counts) {
  while (!atEndChecked(flags)) {
    readCounted(flags, counts.seenFlags);
    LARK_TRY(writeAgeValue(newAges, 0));
  }
  return runStop(run);
}
Stop mergeFlagsAndAges(Run& run, TextFile& flags, TextFile& ages, TextFile& newAges, AgeingCounts& counts) {
  std::uint16_t elapsed = monthsSinceLastRun(run, ages);
  while (!atEndChecked(ages)) {
    if (atEndChecked(flags)) {
      // More ages than flags: nothing is known of these entries this time,
      // so their ages pass unchanged.
      LARK_TRY(writeAgeValue(newAges, readCounted(ages, counts.ages)));
    } else {
      std::uint16_t flag = readCounted(flags, counts.seenFlags);
      std::uint16_t age = readCounted(ages, counts.ages);
      LARK_TRY(writeAgeValue(newAges, flag == kSeen ? std::uint16_t{0} : static_cast<std::uint16_t>(age + elapsed)));
    }
  }
  return startNewEntries(run, flags, newAges, counts);
}

Stop ageEveryEntry(Run& run, TextFile& ages, TextFile& newAges, AgeingCounts& counts) {
  std::uint16_t elapsed = monthsSinceLastRun(run, ages);
  while (!atEndChecked(ages)) {
    LARK_TRY(writeAgeValue(newAges, static_cast<std::uint16_t>(readCounted(ages, counts.ages) + elapsed)));
  }
  return runStop(run);
}
Stop endWithNothingToDo(Run& run, TextFile& newAges) {
  LARK_TRY(writeConsoleLine(run, "*** No Age Update Files to Process - Run LARK-UPD with AGEOK=OK first!"));
  LARK_TRY(closeChecked(newAges));
  LARK_TRY(eraseChecked(newAges));
  return Stop::end(0);
}

// An input read up to its limit is a huge file, not the ages of a setup.
bool valueFilesWhole(Run& run, const TextFile& flags, const TextFile& ages) {
  if (flags.readLimitMet) reportOversizedFile(run, kSeenFlagsName, kSeenFlagsFileKind, reportSetupProblem);
  if (ages.readLimitMet) reportOversizedFile(run, kAgesName, kAgesFileKind, reportSetupProblem);
  return !flags.readLimitMet && !ages.readLimitMet;
}

}  // namespace

void monthsBetween(std::uint16_t fromMonth, std::uint16_t toMonth, std::uint16_t& elapsed) {
  if (fromMonth < toMonth) elapsed = static_cast<std::uint16_t>(toMonth - fromMonth);
  if (toMonth < fromMonth) elapsed = static_cast<std::uint16_t>(12 - fromMonth + toMonth);
  if (fromMonth == toMonth) elapsed = 0;
}

MergeCase mergeCaseOf(bool flagsPresent, bool agesPresent) {
  if (flagsPresent) return agesPresent ? MergeCase::FlagsAndAges : MergeCase::FlagsOnly;
  return agesPresent ? MergeCase::AgesOnly : MergeCase::NothingToAge;
}

Stop mergeAges(Run& run, AgeingState& state) {
  AgeingCounts& counts = state.counts;
  TextFile newAges(run);
  LARK_TRY(openForWritingChecked(newAges, kNewAgesName));
  TextFile flags(run);
  flags.readLimit = kLargestValueFile + 1;
  bool flagsPresent = openIfPresentChecked(flags, kSeenFlagsName);
  TextFile ages(run);
  ages.readLimit = kLargestValueFile + 1;
  bool agesPresent = openIfPresentChecked(ages, kAgesName);

  counts.seenFlags = flagsPresent ? 0 : -1;
  counts.ages = agesPresent ? 0 : -1;
  switch (mergeCaseOf(flagsPresent, agesPresent)) {
    case MergeCase::NothingToAge:
      return endWithNothingToDo(run, newAges);
    case MergeCase::FlagsAndAges:
      LARK_TRY(mergeFlagsAndAges(run, flags, ages, newAges, counts));
      break;
    case MergeCase::FlagsOnly:
      LARK_TRY(startNewEntries(run, flags, newAges, counts));
      break;
    case MergeCase::AgesOnly:
      LARK_TRY(ageEveryEntry(run, ages, newAges, counts));
      break;
  }
  // Read to their ends, the inputs tell whether they can belong to the
  // database; the new ages, still pending, are then never put in place.
  if (!valueFilesWhole(run, flags, ages)) return endForSetupProblems(run);
  if (!agesBelongToDatabase(run, state.databasePath, counts, reportSetupProblem)) return endForSetupProblems(run);
  if (agesPresent) LARK_TRY(closeChecked(ages));
  if (flagsPresent) LARK_TRY(closeChecked(flags));
  LARK_TRY(closeChecked(newAges));
  state.seenFlags = flagsPresent ? SeenFlagsFile::Present : SeenFlagsFile::Absent;
  return {};
}

}  // namespace lark
