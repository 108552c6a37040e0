// Fuzzes both settings readers against the key rules as written down: lines
// cut to 81 characters, each key found at its first place in a line, a fixed
// number of characters taken after it, the last line holding a key decides,
// and "AGE=" takes effect only for one of "0" to "12".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file.h"
#include "shared/io_error.h"
#include "shared/settings.h"
#include "shared/text_file.h"

namespace {

using namespace lark;
using fuzzing::MemoryFile;
using fuzzing::require;

// The lines as the line rules read them: up to a CR (and one LF after it),
// each cut to 81 characters, nothing after a Ctrl-Z.
std::vector<std::string_view> linesOf(std::string_view text) {
  text = text.substr(0, text.find(static_cast<char>(kCtrlZ)));
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\r', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at).substr(0, 81));
    at = end < text.size() ? end + 1 : end;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

// The value after the last line's key, cut to `width`; nothing when no line
// holds the key.
std::optional<std::string_view> lastValue(const std::vector<std::string_view>& lines, std::string_view key,
                                          std::size_t width) {
  std::optional<std::string_view> value;
  for (std::string_view line : lines) {
    std::size_t p = line.find(key);
    if (p != std::string_view::npos) value = line.substr(p + key.size()).substr(0, width);
  }
  return value;
}

void checkUpdateSettings(const std::vector<std::string_view>& lines) {
  UpdateSettings settings;
  readUpdateSettings(settings);
  require(takeIoError() == kIoOk);
  auto path = lastValue(lines, "LARKFILE=", 50);
  require(settings.databasePathGiven == path.has_value() && (!path || settings.databasePath.view() == *path));
  auto mail = lastValue(lines, "BBSMAILDIR=", 50);
  require(settings.mailDirGiven == mail.has_value() && (!mail || settings.mailDir.view() == *mail));
  // The switches: on exactly when the last value is "OK".
  const struct {
    std::string_view key;
    bool on;
    bool given;
  } switches[] = {{"AGEOK=", settings.ageTracking, settings.ageTrackingGiven},
                  {"AGEKEEP=", settings.keepSeenFlags, settings.keepSeenFlagsGiven},
                  {"SKIPGAPS=", settings.skipGaps, settings.skipGapsGiven}};
  for (const auto& s : switches) {
    auto value = lastValue(lines, s.key, 2);
    require(s.given == value.has_value() && s.on == (value && *value == "OK"));
  }
}

void checkAgeSettings(const std::vector<std::string_view>& lines) {
  AgeSettings settings;
  readAgeSettings(settings);
  require(takeIoError() == kIoOk);
  auto path = lastValue(lines, "LARKFILE=", 50);
  require(settings.databasePathGiven == path.has_value() && (!path || settings.databasePath.view() == *path));
  auto age = lastValue(lines, "AGE=", 2);
  std::optional<int> months;
  for (int n = 0; n <= 12 && age; ++n) {
    if (*age == std::to_string(n)) months = n;
  }
  require(settings.maxAgeMonthsGiven == months.has_value() && (!months || settings.maxAgeMonths == *months));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile memory;
  memory.data = data;
  memory.size = size;
  FileServices* previous = useFileServices(&memory);
  (void)takeIoError();
  const auto lines = linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
  checkUpdateSettings(lines);
  checkAgeSettings(lines);
  useFileServices(previous);
  return 0;
}
