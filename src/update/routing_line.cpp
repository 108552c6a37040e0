// Routing-line scanning: splitting the address out of an "R:" line, finding
// its entry, and updating or adding the entry.
#include "update/routing_line.h"

#include "shared/checked_steps.h"
#include "shared/text_file.h"

namespace lark {

namespace {

constexpr int kRouteLimit = 25;

void reportUpdate(std::string_view call, std::string_view oldRoute, std::string_view newRoute) {
  TextFile& console = standardOutput();
  writePieceChecked(console, concatStrings(call, ".", oldRoute));
  writeLineChecked(console, concatStrings("  Updated to: ", call, ".", newRoute));
}

void reportAdded(std::string_view call, std::string_view route) {
  TextFile& console = standardOutput();
  writePieceChecked(console, concatStrings(call, ".", route));
  writeLineChecked(console, " Added to Database.");
}

}  // namespace

void parseRoutingLine(std::string_view line, BoundedString<6>& call, BoundedString<25>& route) {
  const BoundedString<81> copy(line);
  const std::string_view text = copy;
  const int length = static_cast<int>(text.size());
  auto charAt = [&](int position) { return text[static_cast<std::size_t>(position - 1)]; };

  int p = findSubstring("@", text) + 1;
  if (p <= length && charAt(p) == ':') ++p;

  // The whole word is read; the call keeps its first 6 characters.
  call.clear();
  while (p <= length && charAt(p) != '.' && charAt(p) != ' ') {
    call.push(charAt(p));
    ++p;
  }
  route.clear();
  if (p > length || charAt(p) != '.') return;

  ++p;
  for (int taken = 0; p <= length && charAt(p) != ' ' && taken < kRouteLimit; ++p, ++taken) {
    route.push(charAt(p));
  }
}

void findEntry(AddressTable& table, std::string_view call, bool& found, std::int16_t& index) {
  found = false;
  for (std::int16_t i = 1; !found && i <= table.entryCount; ++i) {
    // stringsEqual's test, written inline: the search makes up to 1850
    // comparisons per routing line, and a library call per slot made it half
    // again as slow. Calls of one area share their prefix and differ most in
    // their last letter, so that letter is compared first.
    std::string_view held = table.slot(i).call.view();
    if (held.size() == call.size() && (call.empty() || held.back() == call.back()) && held == call) {
      index = i;
      table.slot(i).seen = true;
      found = true;
    }
  }
}

void applyAddress(AddressTable& table, UpdateCounts& counts, std::int16_t index, std::string_view call,
                  std::string_view route, bool found) {
  if (route.empty()) return;
  if (found) {
    AddressEntry& entry = table.slot(index);
    if (stringsEqual(entry.route, route)) return;
    reportUpdate(call, entry.route, route);
    counts.updatedCount = static_cast<std::int16_t>(counts.updatedCount + 1);
    entry.route = route;
    return;
  }
  if (table.entryCount >= tableCapacity) {
    writeConsoleLine(concatStrings("*** Database Full - Cant add ", call, ".", route));
    return;
  }
  table.entryCount = static_cast<std::int16_t>(table.entryCount + 1);
  AddressEntry& added = table.slot(table.entryCount);
  added.call = call;
  added.route = route;
  added.seen = true;
  reportAdded(call, route);
  counts.addedCount = static_cast<std::int16_t>(counts.addedCount + 1);
}

}  // namespace lark
