// Routing-line scanning: splitting the address out of an "R:" line, finding
// its entry, and updating or adding the entry.
#include "update/routing_line.h"

#include <cstdint>

#include "shared/text/checked_steps.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

constexpr std::size_t kRouteLimit = 25;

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
  // The line is only read, so the caller's characters serve as the copy.
  const std::string_view text = line.substr(0, 81);
  const std::size_t length = text.size();

  // 0-based: just after the first "@", or the start of a line without one.
  const std::size_t at = text.find('@');
  std::size_t p = at == std::string_view::npos ? 0 : at + 1;
  if (p < length && text[p] == ':') ++p;

  // The whole word is read; the call keeps its first 6 characters.
  std::size_t end = p;
  while (end < length && text[end] != '.' && text[end] != ' ') ++end;
  call.assign(text.substr(p, end - p));
  route.clear();
  if (end >= length || text[end] != '.') return;

  // The route: up to the next blank or the end of the line, at most 25.
  const std::string_view rest = text.substr(end + 1, kRouteLimit);
  route.assign(rest.substr(0, rest.find(' ')));
}

void findEntry(AddressTable& table, std::string_view call, bool& found, std::int16_t& index) {
  // The index gives what a search from slot 1 upwards would find first.
  const std::int16_t slot = table.callIndex.find(call);
  found = slot != 0;
  if (!found) return;
  index = slot;
  table.slot(slot).seen = true;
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
  appendEntry(table, call, route, true);
  reportAdded(call, route);
  counts.addedCount = static_cast<std::int16_t>(counts.addedCount + 1);
}

}  // namespace lark
