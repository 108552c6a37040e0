// Whole console lines of LARK-AGE.
#include "ageing/console_line.h"

#include "shared/io_error.h"
#include "shared/text_file.h"

namespace lark {

void writeConsoleLine(std::string_view text, std::source_location where) {
  writeString(standardOutput(), text);
  writeLineEnd(standardOutput());
  checkIo(where);
}

}  // namespace lark
