// The program-wide state of one update run. One instance exists, in static
// storage, for the whole run.
#pragma once

#include <cstdint>

#include "shared/formats/settings.h"
#include "shared/text/bounded_string.h"
#include "shared/text/text_file.h"
#include "update/address_table.h"
#include "update/routing_line.h"

namespace lark {

struct UpdateState {
  constexpr explicit UpdateState(Run& run) : messageFile(run) {}

  UpdateSettings settings;  // databasePath, mailDir, ageTracking
  AddressTable table;
  UpdateCounts counts;
  LineString currentMessage;  // being scanned, or to be scanned next
  bool messageFound = false;
  // Where the walk stopped but a later message exists that it did not go
  // on to; empty when there is none.
  LineString laterMessage;
  TextFile messageFile;  // the message being scanned
};

}  // namespace lark
