// The files a run reads whole (the database, its backup, the seen flags,
// the ages) must be regular files: what stands at such a name, told
// without opening it, for a check and for a file a run writes before it
// reads it back.
#pragma once

#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/checked_steps.h"

namespace lark {

struct Run;

// The words of the whole-file open's refusal ("a pipe, not a file") when a
// pipe, a device or a socket stands at name, links followed; empty when it
// is a regular file, a directory or nothing, or the services cannot tell.
TempString notAFileWords(Run& run, std::string_view name);

// Stops the run with code 5, in the words of the whole-file open's
// refusal, when notAFileWords has any: for a file the run writes before it
// reads it whole, which must not be written into a pipe or a device first.
Stop requireFileOrNothing(Run& run, std::string_view name, FileStep step, Where where = Where());

}  // namespace lark
