// The first line end of a text file, before any Ctrl-Z. A file whose line
// ends were turned into line feeds alone (by dos2unix or an editor) reads
// by the DOS line rules as one long line, cut at 81 characters: its first
// line end tells it apart before anything is read as lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace lark {

struct Run;

enum class FirstLineEnd : std::uint8_t {
  None,            // no line end before the end of the text
  CarriageReturn,  // CR or CR LF: a DOS text file
  LineFeedAlone,   // LF without a CR before it
  Unread,          // the file is missing or cannot be read
};

// Opens the named file and reads up to its first line end; nothing is
// checked, and no code stays pending afterwards.
FirstLineEnd firstLineEnd(Run& run, std::string_view name);

}  // namespace lark
