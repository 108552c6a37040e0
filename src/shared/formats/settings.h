// Readers of the two configuration files: a key is found anywhere in a line,
// its value is a fixed number of characters right after it, untrimmed.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"

namespace lark {

struct Run;

inline constexpr const char* kUpdateConfigName = "LARK-UPD.CNF";
inline constexpr const char* kAgeConfigName = "LARK-AGE.CNF";

// The keys each file is read for. One of them after the file's Ctrl-Z
// would be a setting no run reads.
inline constexpr std::string_view kUpdateKeys[] = {"LARKFILE=", "BBSMAILDIR=", "AGEOK=", "AGEKEEP=", "SKIPGAPS="};
inline constexpr std::string_view kAgeKeys[] = {"LARKFILE=", "AGE="};

// Settings and "LARK-UPD.NXT" hold a few short lines: a file larger than
// this, a huge sparse one at the name, is never read whole. The readers
// below read no further; the runs' guard refuses such a file first.
inline constexpr std::uint32_t kLargestSettingsFile = 1024 * 1024;

// How a path setting's value fared against the settings rules: whole, or
// cut short where the part cut off holds more than blanks, either after the
// 50 characters a value holds or at column 81, where a line is cut.
enum class ValueCut : std::uint8_t { Whole, AfterLength, AtLineEnd };

// What "LARK-UPD.CNF" gave. A setting whose key occurs in no line keeps the
// value it had and its "given" flag stays false.
struct UpdateSettings {
  LineString databasePath;   // "LARKFILE=", up to 50 characters
  LineString mailDir;        // "BBSMAILDIR=", up to 50 characters
  bool ageTracking = false;  // "AGEOK=", on exactly for "OK"
  // "AGEKEEP=", on exactly for "OK": with ageTracking, the flags of the
  // "LARK-AGE.DAT" in place are kept, ORed with this run's.
  bool keepSeenFlags = false;
  // "SKIPGAPS=", on exactly for "OK": the walk goes on past a missing
  // message when a later one exists within the look-ahead.
  bool skipGaps = false;
  bool databasePathGiven = false;
  bool mailDirGiven = false;
  bool ageTrackingGiven = false;
  bool keepSeenFlagsGiven = false;
  bool skipGapsGiven = false;
  // The characters the switches gave, as read.
  BoundedString<2> ageSwitch;
  BoundedString<2> keepSwitch;
  BoundedString<2> gapSwitch;
  ValueCut databasePathCut = ValueCut::Whole;
  ValueCut mailDirCut = ValueCut::Whole;
  // The file went on past kLargestSettingsFile: it was read no further
  // (grown, or swapped for another, since the run's capped scan), and a
  // run uses none of what it gave.
  bool overLargest = false;
};

// What "LARK-AGE.CNF" gave. maxAgeMonthsGiven is true only when the last
// "AGE=" value was one of "0" to "12".
struct AgeSettings {
  LineString databasePath;         // "LARKFILE=", up to 50 characters
  std::uint16_t maxAgeMonths = 0;  // "AGE=", 2 characters
  bool databasePathGiven = false;
  bool maxAgeMonthsGiven = false;
  BoundedString<2> ageText;  // the characters the last "AGE=" gave, as read
  bool ageTextGiven = false;
  ValueCut databasePathCut = ValueCut::Whole;
  // The file went on past kLargestSettingsFile: it was read no further
  // (grown, or swapped for another, since the run's capped scan), and a
  // run uses none of what it gave.
  bool overLargest = false;
};

// Read the file in the current directory; every step is checked, so a
// missing file is the error stop with code 2. Nothing goes to the console.
Stop readUpdateSettings(Run& run, UpdateSettings& settings);
Stop readAgeSettings(Run& run, AgeSettings& settings);

// The "LARKFILE=" value of either configuration file, read without a stop:
// false when the file is missing, cannot be read to its end, or gives no
// whole, non-empty value (a file larger than kLargestSettingsFile gives
// none). For the files a journal may name.
bool readDatabaseSetting(Run& run, const char* configName, LineString& databasePath);

}  // namespace lark
