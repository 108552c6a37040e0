// Readers of "LARK-UPD.CNF" and "LARK-AGE.CNF".
#include "shared/formats/settings.h"

#include "shared/text/checked_steps.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

constexpr std::int16_t kPathValueLength = 50;
constexpr std::int16_t kSwitchValueLength = 2;

// A line as read: its first 81 characters, and whether the rest held text.
struct ConfigLine {
  LineString text;
  bool restHoldsText = false;
};

Stop readConfigLine(TextFile& config, ConfigLine& line) {
  readString(config, line.text);
  line.restHoldsText = skipLineEndNotingText(config);
  return checkIo(*config.run);
}

// Whether what follows a value in its line (within the 81 characters, and
// past them) holds more than blanks, and where the value was cut.
ValueCut cutAfter(const ConfigLine& line, std::size_t valueEnd) {
  std::string_view after =
      line.text.view().substr(valueEnd < line.text.view().size() ? valueEnd : line.text.view().size());
  if (after.find_first_not_of(' ') != std::string_view::npos) return ValueCut::AfterLength;
  if (!line.restHoldsText) return ValueCut::Whole;
  return after.empty() ? ValueCut::AtLineEnd : ValueCut::AfterLength;
}

// When the line holds key, stores the value that follows it and says so.
template <int Capacity>
bool takeValue(const ConfigLine& line, std::string_view key, std::int16_t valueLength, BoundedString<Capacity>& value,
               ValueCut* cut = nullptr) {
  std::int16_t at = findSubstring(key, line.text);
  if (at <= 0) return false;
  auto start = static_cast<std::int16_t>(at + static_cast<std::int16_t>(key.size()));
  value = substring(line.text, start, valueLength);
  // 0-based, the first character after the value's last one.
  if (cut != nullptr)
    *cut = cutAfter(line, static_cast<std::size_t>(start - 1) + static_cast<std::size_t>(valueLength));
  return true;
}

// When the line holds key, sets the switch on exactly for the value "OK",
// keeps the value as read and says so.
bool takeSwitch(const ConfigLine& line, std::string_view key, bool& on, BoundedString<2>& value) {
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

Stop readUpdateSettings(Run& run, UpdateSettings& settings) {
  TextFile config(run);
  config.readLimit = kLargestSettingsFile + 1;
  config.readUse = ReadUse::AsItComes;  // settings may come from a pipe: they are only read
  ConfigLine line;
  LARK_TRY(openForReadingChecked(config, kUpdateConfigName));
  while (!atEndChecked(config)) {
    LARK_TRY(readConfigLine(config, line));
    if (takeValue(line, "LARKFILE=", kPathValueLength, settings.databasePath, &settings.databasePathCut)) {
      settings.databasePathGiven = true;
    }
    if (takeValue(line, "BBSMAILDIR=", kPathValueLength, settings.mailDir, &settings.mailDirCut)) {
      settings.mailDirGiven = true;
    }
    if (takeSwitch(line, "AGEOK=", settings.ageTracking, settings.ageSwitch)) settings.ageTrackingGiven = true;
    if (takeSwitch(line, "AGEKEEP=", settings.keepSeenFlags, settings.keepSwitch)) settings.keepSeenFlagsGiven = true;
    if (takeSwitch(line, "SKIPGAPS=", settings.skipGaps, settings.gapSwitch)) settings.skipGapsGiven = true;
  }
  settings.overLargest = config.readLimitMet;
  return closeChecked(config);
}

Stop readAgeSettings(Run& run, AgeSettings& settings) {
  TextFile config(run);
  config.readLimit = kLargestSettingsFile + 1;
  config.readUse = ReadUse::AsItComes;  // settings may come from a pipe: they are only read
  ConfigLine line;
  LARK_TRY(openForReadingChecked(config, kAgeConfigName));
  while (!atEndChecked(config)) {
    LARK_TRY(readConfigLine(config, line));
    if (takeValue(line, "LARKFILE=", kPathValueLength, settings.databasePath, &settings.databasePathCut)) {
      settings.databasePathGiven = true;
    }
    if (takeValue(line, "AGE=", kSwitchValueLength, settings.ageText)) settings.ageTextGiven = true;
  }
  // Only the last "AGE=" value counts, and only once the whole file is read.
  if (settings.ageTextGiven && monthsFromText(settings.ageText, settings.maxAgeMonths)) {
    settings.maxAgeMonthsGiven = true;
  }
  settings.overLargest = config.readLimitMet;
  return closeChecked(config);
}

bool readDatabaseSetting(Run& run, const char* configName, LineString& databasePath) {
  TextFile config(run);
  config.readLimit = kLargestSettingsFile + 1;
  config.readUse = ReadUse::AsItComes;  // settings may come from a pipe: they are only read
  nameFile(config, configName);
  openForReading(config);
  if (takeIoError(run) != kIoOk) return false;
  ConfigLine line;
  bool given = false;
  ValueCut cut = ValueCut::Whole;
  while (!atEndOfFile(config) && lastIoError(run) == kIoOk && !runStopped(run)) {
    readString(config, line.text);
    line.restHoldsText = skipLineEndNotingText(config);
    if (lastIoError(run) != kIoOk) break;
    if (takeValue(line, "LARKFILE=", kPathValueLength, databasePath, &cut)) given = true;
  }
  const bool whole = takeIoError(run) == kIoOk && !config.readLimitMet;
  closeFile(config);
  (void)takeIoError(run);
  return whole && given && cut == ValueCut::Whole && !databasePath.empty();
}

}  // namespace lark
