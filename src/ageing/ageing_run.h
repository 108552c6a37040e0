// The LARK-AGE run: its program-wide state and runAgeing, which reads the
// settings, merges the ages, prunes the database and reports the totals.
#pragma once

#include <cstdint>

#include "shared/run/command_line.h"
#include "shared/text/bounded_string.h"

namespace lark {

inline constexpr ProgramIdentity kAgeingProgram = {
    "LARK-AGE",
    "LARK Hierarchial Address Lookup AGEING V1.0",
    "Turns the seen flags that LARK-UPD left into ages in months, and deletes from\n"
    "the address database the entries not seen for longer than the AGE= of\n"
    "LARK-AGE.CNF in the working directory.\n",
};

// Whether "LARK-AGE.DAT" was there when the ages were merged. The seen
// flags are deleted only once the pruned database and the new ages are in
// place, so that a stop in between leaves them for the rerun.
enum class SeenFlagsFile : std::uint8_t { Absent, Present };

struct AgeingState {
  BoundedString<81> databasePath;  // "LARKFILE=" of "LARK-AGE.CNF"
  std::uint16_t maxAgeMonths = 0;  // "AGE=": older entries are deleted
  std::int16_t examinedCount = 0;  // entry lines read from the old database
  std::int16_t keptCount = 0;      // entry lines written back
  std::int16_t deletedCount = 0;   // entry lines dropped
  SeenFlagsFile seenFlags = SeenFlagsFile::Absent;
};

// The one state of the program, shared by mergeAges and pruneDatabase.
AgeingState& ageingState();

// The whole program; ends the process and never returns.
[[noreturn]] void runAgeing();

}  // namespace lark
