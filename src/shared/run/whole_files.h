// The files a run reads whole (the database, its backup, the seen flags,
// the ages) must be regular files: what stands at such a name, for a check,
// and for a file that a run writes before it reads it back.
#pragma once

#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/checked_steps.h"

namespace lark {

struct Run;

// The words of the whole-file open's refusal ("a pipe, not a file") when a
// pipe, a device or a socket stands at name, links followed, as the
// services tell it without opening it (for a check); empty when it is a
// regular file, a directory or nothing, or the services cannot tell.
TempString notAFileWords(Run& run, std::string_view name);

// Opens the file at name as a whole-file read opens it, and closes it
// again: a file the run writes before it reads it back whole must not
// first be written into a pipe or a device. Nothing there is no stop; a
// pipe, a device, or a file the run may not read, stops the run with the
// open's code and words, before anything is written.
Stop requireWholeFileOrNothing(Run& run, std::string_view name, Where where = Where());

}  // namespace lark
