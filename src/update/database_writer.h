// The end of an update run: the backup "LARKP.OLD", the database rewritten
// from the table behind its carried-over header block, with age tracking
// the seen flags in "LARK-AGE.DAT", and the next run's start message.
#pragma once

#include <string_view>

#include "shared/formats/settings.h"
#include "update/address_table.h"

namespace lark {

struct Run;

// Writes the two console lines, backs the database up, rewrites it from
// the table and, when ageTracking is on, writes one flag per entry line.
// Entry lines that did not fit in the table at load are carried over from
// the backup after the table's entries, each with the flag 0. Then
// "LARK-UPD.NXT" is made to hold nextMessage: with age tracking in the same
// commit as the database and the flags, else right after the database.
// Either way the start message moves on only once the database holds
// what the run's messages taught.
Stop writeDatabase(Run& run, const UpdateSettings& settings, const AddressTable& table, std::string_view nextMessage);

}  // namespace lark
