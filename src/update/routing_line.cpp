// Routing-line scanning: splitting the address out of an "R:" line, finding
// its entry, and updating or adding the entry.
#include "update/routing_line.h"

#include <cstdint>

#include "shared/text/checked_steps.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

constexpr std::size_t kRouteLimit = kRouteLength;

Stop reportUpdate(Run& run, std::string_view call, std::string_view oldRoute, std::string_view newRoute) {
  TextFile& console = run.standardOutput;
  LARK_TRY(writePieceChecked(console, concatStrings(call, ".", oldRoute)));
  return writeLineChecked(console, concatStrings("  Updated to: ", call, ".", newRoute));
}

Stop reportAdded(Run& run, std::string_view call, std::string_view route) {
  TextFile& console = run.standardOutput;
  LARK_TRY(writePieceChecked(console, concatStrings(call, ".", route)));
  return writeLineChecked(console, " Added to Database.");
}

}  // namespace

void parseRoutingLine(std::string_view line, BoundedString<kCallLength>& call, BoundedString<kRouteLength>& route) {
  // The line is only read, so the caller's characters serve as the copy.
  const std::string_view text = line.substr(0, kLineLength);
  const std::size_t length = text.size();

  // 0-based: just after the first "@", or the start of a line without one.
  const std::size_t at = text.find('@');
  std::size_t p = at == std::string_view::npos ? 0 : at + 1;
  if (p < length && text[p] == ':') ++p;

  // The whole word is read; the call keeps its first 6 characters. A line
  // feed inside the line ends a word as a blank does: written into the
  // database it would make a line end without CR, which the next run
  // refuses, so one bad message would stop every later run.
  std::size_t end = p;
  while (end < length && text[end] != '.' && text[end] != ' ' && text[end] != '\n') ++end;
  call.assign(text.substr(p, end - p));
  route.clear();
  if (end >= length || text[end] != '.') return;

  // The route: up to the next blank, line feed or the end of the line, at
  // most 25: the blank found first, then a line feed before it. Two
  // searches of a few words each; find_first_of would search the two stops
  // anew for every character.
  std::string_view rest = text.substr(end + 1, kRouteLimit);
  rest = rest.substr(0, rest.find(' '));
  route.assign(rest.substr(0, rest.find('\n')));
}

// The route a routing line gives replaces the entry's route only when it
// differs, so that an unchanged address is neither reported nor counted. A
// line without a route has marked its entry seen (findEntry) and changes
// nothing else: a call alone is no address to add. A full table cannot
// take the call; the line that says so is all, and the entries already
// held still get their updates. The counts are those of the totals line.
// The slot is 0 when the table holds no entry for the call: the call is
// then added as seen, since a routing line of this run has just named it,
// and the flag it gets in "LARK-AGE.DAT" says so.
Stop applyAddress(Run& run, AddressTable& table, UpdateCounts& counts, std::int16_t slot, std::string_view call,
                  std::string_view route) {
  if (route.empty()) return {};
  if (slot != 0) {
    AddressEntry& entry = table.slot(slot);
    if (stringsEqual(entry.route, route)) return {};
    LARK_TRY(reportUpdate(run, call, entry.route, route));
    ++counts.updatedCount;
    entry.route = route;
    return {};
  }
  if (table.entryCount >= tableCapacity) {
    return writeConsoleLine(run, concatStrings("*** Database Full - Cant add ", call, ".", route));
  }
  // A free slot: the call is added, seen in this run.
  appendEntry(table, call, route, true);
  LARK_TRY(reportAdded(run, call, route));
  ++counts.addedCount;
  return {};
}

}  // namespace lark
