// Writing one whole console line of LARK-AGE, checked at the caller's place.
#pragma once

#include <source_location>
#include <string_view>

namespace lark {

// writeString, writeLineEnd and checkIo on standard output. The check
// reports the place of the call, so a stop names the line being written.
void writeConsoleLine(std::string_view text, std::source_location where = std::source_location::current());

}  // namespace lark
