// Routing-line scanning: splitting the address out of an "R:" line, finding
// its entry, and updating or adding the entry.
#include "update/routing_line.h"

#include <cstdint>
#include <cstring>

#include "shared/checked_steps.h"
#include "shared/text_file.h"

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

// The six characters a call slot holds, whatever its length, as one word
// (two loads into registers; a 6-byte copy into a word would go through
// memory and stall the search).
std::uint64_t callWord(const char* chars) {
  std::uint32_t low = 0;
  std::uint16_t high = 0;
  std::memcpy(&low, chars, 4);
  std::memcpy(&high, chars + 4, 2);
  return low | (std::uint64_t{high} << 32);
}

// stringsEqual's test, written for the search: it makes up to 1850
// comparisons per routing line, so a slot is told apart with one length
// test and one masked comparison of its characters, with no library call.
class CallMatcher {
 public:
  explicit CallMatcher(std::string_view call) : length_(call.size()) {
    char chars[6] = {};
    std::memcpy(chars, call.data(), call.size() < 6 ? call.size() : 6);
    wanted_ = callWord(chars);  // once per search
    mask_ = length_ >= 6 ? ~std::uint64_t{0} >> 16 : (std::uint64_t{1} << (8 * length_)) - 1;
    last_ = length_ == 0 ? '\0' : call[length_ - 1];
  }
  // A quick first test: the slot's character where the call's last one
  // stands (calls of one area share their prefix and differ most at the
  // end). Only a slot that passes is compared whole.
  [[nodiscard]] bool mayMatch(const BoundedString<6>& held) const {
    return length_ == 0 || length_ > 6 || held.data()[length_ - 1] == last_;
  }
  [[nodiscard]] bool matches(const BoundedString<6>& held) const {
    // The bytes beyond a call's length are masked off, so what a longer
    // call left there does not count.
    return static_cast<std::size_t>(held.length()) == length_ && ((callWord(held.data()) ^ wanted_) & mask_) == 0;
  }

 private:
  std::size_t length_;
  std::uint64_t wanted_ = 0;
  std::uint64_t mask_ = 0;
  char last_ = '\0';
};

}  // namespace

void parseRoutingLine(std::string_view line, BoundedString<6>& call, BoundedString<25>& route) {
  // The line is only read, so the caller's characters serve as the copy.
  const std::string_view text = line.substr(0, 81);
  const std::size_t length = text.size();

  auto p = static_cast<std::size_t>(findSubstring("@", text));  // 0-based: just after the "@"
  if (p < length && text[p] == ':') ++p;

  // The whole word is read; the call keeps its first 6 characters.
  std::size_t end = p;
  while (end < length && text[end] != '.' && text[end] != ' ') ++end;
  call.assign(text.substr(p, end - p));
  route.clear();
  if (end >= length || text[end] != '.') return;

  // The route: up to the next blank or the end of the line, at most 25.
  std::size_t start = end + 1;
  std::size_t stop = start;
  while (stop < length && text[stop] != ' ' && stop - start < kRouteLimit) ++stop;
  route.assign(text.substr(start, stop - start));
}

void findEntry(AddressTable& table, std::string_view call, bool& found, std::int16_t& index) {
  found = false;
  const CallMatcher matcher(call);
  const int count = table.entryCount;
  for (int i = 0; i < count; ++i) {  // slot i + 1
    AddressEntry& entry = table.slots[i];
    if (matcher.mayMatch(entry.call) && matcher.matches(entry.call)) {
      index = static_cast<std::int16_t>(i + 1);
      entry.seen = true;
      found = true;
      return;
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
