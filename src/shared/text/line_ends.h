// What a whole text file holds around its lines, read before anything is
// read as lines: every line end (a line feed without a CR before it would
// join two lines into one, and the next entry with it), and what stands
// after the Ctrl-Z end mark (text there is never read, so a run would
// drop it).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shared/platform/file_services.h"

namespace lark {

struct Run;

struct TextScan {
  bool read = false;  // false: the file is missing or cannot be read
  // The line (from 1) of the first line feed without a CR right before
  // it, before the end mark; 0 when there is none.
  std::int32_t lineFeedLine = 0;
  // The line of the first Ctrl-Z; 0 when there is none.
  std::int32_t endMarkLine = 0;
  // After the first Ctrl-Z: something other than padding (further Ctrl-Z,
  // NUL, CR, LF, blanks), and the first of the keys asked for that occurs
  // there (-1 for none).
  bool textAfterEndMark = false;
  int keyAfterEndMark = -1;
  // More bytes than the largest asked for: the scan stopped there, and the
  // rest of the result is of those bytes only.
  bool overLargest = false;
};

// Opens the named file and reads it to its physical end, looking after the
// end mark for the given keys; nothing is checked, and no code stays
// pending afterwards. With largest (not 0), no more than one byte past
// that many is read: a file that is small by nature may still be a huge
// sparse one, which would keep the scan reading for minutes. The file is
// opened as its reader opens it (use): a file read whole must be a
// regular file, and is not read otherwise.
TextScan scanText(Run& run, std::string_view name, std::span<const std::string_view> keys = {},
                  std::uint64_t largest = 0, ReadUse use = ReadUse::WholeFile);

}  // namespace lark
