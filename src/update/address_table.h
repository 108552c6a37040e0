// The update program's in-memory database: a fixed table of 1850 address
// entries, loaded from the entry lines of the database file.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"
#include "update/call_index.h"

namespace lark {

struct Run;

inline constexpr std::int16_t tableCapacity = 1850;
inline constexpr int kCallLength = 6;    // the characters of a call that are kept
inline constexpr int kRouteLength = 25;  // and of a route

struct AddressEntry {
  BoundedString<kCallLength> call;    // compared whole, byte for byte
  BoundedString<kRouteLength> route;  // the designator after the call's ".", without it
  // Named by a routing line of this run, or added in it; with AGEKEEP=OK
  // also when flagged in the "LARK-AGE.DAT" of an earlier run.
  bool seen = false;
};

struct AddressTable {
  // Slots are numbered from 1; slot n lives in slots[n - 1].
  AddressEntry slots[tableCapacity];
  std::int16_t entryCount = 0;  // slots 1 to entryCount are in use
  // Entry lines of the database file that did not fit. They stay in the
  // backup and are carried from there into the rewritten database.
  std::int32_t overflowCount = 0;
  // The lowest slot of every call held. Entries enter the table only
  // through appendEntry, which keeps it up to date.
  CallIndex callIndex;

  // REQUIRES: 1 <= number <= tableCapacity.
  AddressEntry& slot(std::int16_t number) { return slots[number - 1]; }
  [[nodiscard]] const AddressEntry& slot(std::int16_t number) const { return slots[number - 1]; }
};
static_assert(tableCapacity <= CallIndex::kMaxSlot && 2 * tableCapacity <= CallIndex::kBuckets);

// Empties the table and its index.
void clearTable(AddressTable& table);

// Fills the next free slot (call cut to 6 characters, route to 25) and
// indexes its call.
// REQUIRES: table.entryCount < tableCapacity.
AddressEntry& appendEntry(AddressTable& table, std::string_view call, std::string_view route, bool seen);

// The lowest slot holding the call, marked seen; 0 when no slot holds it.
std::int16_t findEntry(AddressTable& table, std::string_view call);

// Skips the header block of the database file at path and loads every
// entry line into the table, writing the loading lines. A missing file
// leaves the table as it is and writes nothing, unless "LARKP.OLD" holds
// entry lines: then the run ends with status 1, saying how to restore it.
Stop loadDatabase(Run& run, AddressTable& table, std::string_view path);

// The call word of an entry line: the first word after the first "@", or
// from the start of the line when it holds none, leading blanks skipped.
TempString entryCallOf(std::string_view line);

// The route word of an entry line: the word right after its first ".", or
// its first word when it holds none.
TempString entryRouteOf(std::string_view line);

// The first position at or after start whose character is not a blank (32);
// at most the length of text plus 1.
std::int16_t skipBlanks(std::int16_t start, std::string_view text);

// The characters from start up to the next blank or the end of text.
TempString wordAt(std::int16_t start, std::string_view text);

}  // namespace lark
