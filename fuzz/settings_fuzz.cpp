// Fuzzes both settings readers against the key rules as written down: lines
// cut to 81 characters, each key found at its first place in a line, a fixed
// number of characters taken after it, the last line holding a key decides,
// and "AGE=" takes effect only for one of "0" to "12". And the guards that
// keep such a file from being misread: a path value cut short with more
// than blanks cut off, and a first line ended by a line feed alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file.h"
#include "shared/formats/settings.h"
#include "shared/text/io_error.h"
#include "shared/text/line_ends.h"
#include "shared/text/text_file.h"

namespace {

using namespace lark;
using fuzzing::MemoryFile;
using fuzzing::require;

// The lines as the line rules read them: up to a CR (and one LF after it),
// nothing after a Ctrl-Z; whole here, cut to 81 characters where read.
std::vector<std::string_view> linesOf(std::string_view text) {
  text = text.substr(0, text.find(static_cast<char>(kCtrlZ)));
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\r', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end < text.size() ? end + 1 : end;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

// The value after the last line's key, cut to `width`, and how it was cut:
// with more than blanks after it in the whole line, after the width when
// that ends before column 81, otherwise at column 81. Nothing when no line
// holds the key.
struct Value {
  std::string_view text;
  ValueCut cut = ValueCut::Whole;
};

std::optional<Value> lastValue(const std::vector<std::string_view>& lines, std::string_view key, std::size_t width) {
  std::optional<Value> value;
  for (std::string_view whole : lines) {
    std::string_view line = whole.substr(0, 81);
    std::size_t p = line.find(key);
    if (p == std::string_view::npos) continue;
    std::size_t start = p + key.size();
    Value found{line.substr(start).substr(0, width)};
    std::string_view cutOff = whole.substr(start + found.text.size());
    if (cutOff.find_first_not_of(' ') != std::string_view::npos) {
      found.cut = start + width < line.size() ? ValueCut::AfterLength : ValueCut::AtLineEnd;
    }
    value = found;
  }
  return value;
}

bool same(const std::optional<Value>& value, bool given, std::string_view text, ValueCut cut) {
  return given == value.has_value() && (!value || (text == value->text && cut == value->cut));
}

void checkUpdateSettings(Run& run, const std::vector<std::string_view>& lines) {
  UpdateSettings settings;
  require(!readUpdateSettings(run, settings));
  require(takeIoError(run) == kIoOk);
  auto path = lastValue(lines, "LARKFILE=", 50);
  require(same(path, settings.databasePathGiven, settings.databasePath, settings.databasePathCut));
  auto mail = lastValue(lines, "BBSMAILDIR=", 50);
  require(same(mail, settings.mailDirGiven, settings.mailDir, settings.mailDirCut));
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
    require(s.given == value.has_value() && s.on == (value && value->text == "OK"));
  }
}

void checkAgeSettings(Run& run, const std::vector<std::string_view>& lines) {
  AgeSettings settings;
  require(!readAgeSettings(run, settings));
  require(takeIoError(run) == kIoOk);
  auto path = lastValue(lines, "LARKFILE=", 50);
  require(same(path, settings.databasePathGiven, settings.databasePath, settings.databasePathCut));
  auto age = lastValue(lines, "AGE=", 2);
  std::optional<int> months;
  for (int n = 0; n <= 12 && age; ++n) {
    if (age->text == std::to_string(n)) months = n;
  }
  require(settings.maxAgeMonthsGiven == months.has_value() && (!months || settings.maxAgeMonths == *months));
}

// The scan of the whole file: the line of the first LF without a CR before
// it, and what follows the first Ctrl-Z, counted here byte by byte.
void checkTextScan(Run& run, std::string_view text) {
  std::int32_t line = 1;
  std::int32_t lineFeedLine = 0;
  std::int32_t endMarkLine = 0;
  bool textAfter = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (endMarkLine != 0) {
      textAfter = textAfter || (c != '\x1a' && c != '\0' && c != '\r' && c != '\n' && c != ' ');
      continue;
    }
    if (c == static_cast<char>(kCtrlZ)) endMarkLine = line;
    if (c == '\n' && (i == 0 || text[i - 1] != '\r') && lineFeedLine == 0) lineFeedLine = line;
    if (c == '\r') ++line;
  }
  const TextScan scan = scanText(run, "ANY.CNF", kUpdateKeys, 0, ReadUse::AsItComes);
  require(scan.read && scan.lineFeedLine == lineFeedLine && scan.endMarkLine == endMarkLine &&
          scan.textAfterEndMark == textAfter);
  const std::string_view after = endMarkLine == 0 ? std::string_view() : text.substr(text.find('\x1a'));
  bool key = false;
  for (std::string_view k : kUpdateKeys) key = key || after.find(k) != std::string_view::npos;
  require((scan.keyAfterEndMark >= 0) == key);
  require(lastIoError(run) == kIoOk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile memory;
  memory.data = data;
  memory.size = size;
  Run run{memory};
  const auto lines = linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
  checkUpdateSettings(run, lines);
  checkAgeSettings(run, lines);
  checkTextScan(run, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
