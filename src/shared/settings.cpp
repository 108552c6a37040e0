// Readers of "LARK-UPD.CNF" and "LARK-AGE.CNF".
#include "shared/settings.h"

#include "shared/checked_steps.h"
#include "shared/text_file.h"

namespace lark {

namespace {

constexpr std::int16_t kPathValueLength = 50;
constexpr std::int16_t kSwitchValueLength = 2;

// When the line holds key, stores the value that follows it and says so.
template <int Capacity>
bool takeValue(const BoundedString<81>& line, std::string_view key, std::int16_t valueLength,
               BoundedString<Capacity>& value) {
  std::int16_t at = findSubstring(key, line);
  if (at <= 0) return false;
  value = substring(line, static_cast<std::int16_t>(at + static_cast<std::int16_t>(key.size())), valueLength);
  return true;
}

// When the line holds key, sets the switch on exactly for the value "OK"
// and says so.
bool takeSwitch(const BoundedString<81>& line, std::string_view key, bool& on) {
  BoundedString<2> value;
  if (!takeValue(line, key, kSwitchValueLength, value)) return false;
  on = stringsEqual(value, "OK");
  return true;
}

// The accepted "AGE=" texts are "0" to "12"; anything else sets nothing.
bool monthsFromText(std::string_view text, std::uint16_t& months) {
  constexpr std::string_view kAccepted[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  for (std::size_t n = 0; n < std::size(kAccepted); ++n) {
    if (stringsEqual(text, kAccepted[n])) {
      months = static_cast<std::uint16_t>(n);
      return true;
    }
  }
  return false;
}

}  // namespace

void readUpdateSettings(UpdateSettings& settings) {
  TextFile config;
  BoundedString<81> line;
  openForReadingChecked(config, kUpdateConfigName);
  while (!atEndChecked(config)) {
    readLineChecked(config, line);
    if (takeValue(line, "LARKFILE=", kPathValueLength, settings.databasePath)) settings.databasePathGiven = true;
    if (takeValue(line, "BBSMAILDIR=", kPathValueLength, settings.mailDir)) settings.mailDirGiven = true;
    if (takeSwitch(line, "AGEOK=", settings.ageTracking)) settings.ageTrackingGiven = true;
    if (takeSwitch(line, "AGEKEEP=", settings.keepSeenFlags)) settings.keepSeenFlagsGiven = true;
    if (takeSwitch(line, "SKIPGAPS=", settings.skipGaps)) settings.skipGapsGiven = true;
  }
  closeChecked(config);
}

void readAgeSettings(AgeSettings& settings) {
  TextFile config;
  BoundedString<81> line;
  BoundedString<81> ageText;
  bool ageTextGiven = false;
  openForReadingChecked(config, kAgeConfigName);
  while (!atEndChecked(config)) {
    readLineChecked(config, line);
    if (takeValue(line, "LARKFILE=", kPathValueLength, settings.databasePath)) settings.databasePathGiven = true;
    if (takeValue(line, "AGE=", kSwitchValueLength, ageText)) ageTextGiven = true;
  }
  // Only the last "AGE=" value counts, and only once the whole file is read.
  if (ageTextGiven && monthsFromText(ageText, settings.maxAgeMonths)) settings.maxAgeMonthsGiven = true;
  closeChecked(config);
}

}  // namespace lark
