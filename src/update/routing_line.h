// What one routing line ("R:" header line) of a message does to the table:
// the address is taken out of it, looked up, and the entry is updated or
// added with a console line.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"
#include "update/address_table.h"

namespace lark {

struct Run;

// Entries changed and added in this run; signed 16-bit as reported.
struct UpdateCounts {
  // As many as a run can reach: one update per routing line handled.
  std::int64_t updatedCount = 0;
  std::int64_t addedCount = 0;
};

// Takes the call (first 6 characters kept) and the route (at most 25
// characters; empty when the call does not end at a ".") from the address
// after the line's first "@" and one optional ":".
void parseRoutingLine(std::string_view line, BoundedString<kCallLength>& call, BoundedString<kRouteLength>& route);

// Changes the route of the slot (not 0) or adds the call (slot 0) and
// reports it; an empty route changes nothing, and a full table only reports.
Stop applyAddress(Run& run, AddressTable& table, UpdateCounts& counts, std::int16_t slot, std::string_view call,
                  std::string_view route);

}  // namespace lark
