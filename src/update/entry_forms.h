// Entry lines that a hand edit left in another form than the one LARK-UPD
// writes: --check names them, since the run writes them back in that form.
#pragma once

#include <string_view>

namespace lark {

struct Run;

// Lists, as warnings of the check, the entry lines of the database at path
// that are blank, hold no "@" or hold no ".", with their line numbers and
// the line the run writes in their place; the first ten, then how many
// more. A database that cannot be read lists nothing (the check says why).
void showOddEntryLines(Run& run, std::string_view path);

}  // namespace lark
