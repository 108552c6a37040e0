// Finding the first line end of a file through a TextFile of its own.
#include "shared/text/line_ends.h"

#include <cstring>

#include "shared/text/bounded_string.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

FirstLineEnd firstLineEnd(Run& run, std::string_view name) {
  TextFile file(run);
  nameFile(file, BoundedString<kFileNameCapacity>(name));
  openForReading(file);
  if (takeIoError(run) != kIoOk) return FirstLineEnd::Unread;
  // readInto stops at a CR or a Ctrl-Z, never at a line feed: a line feed
  // among the characters of the first line comes before any CR.
  FirstLineEnd result = FirstLineEnd::None;
  for (;;) {
    char chunk[kTextBufferSize];
    int length = 0;
    readInto(file, chunk, kTextBufferSize, &length);
    if (std::memchr(chunk, '\n', static_cast<std::size_t>(length)) != nullptr) {
      result = FirstLineEnd::LineFeedAlone;
      break;
    }
    if (length < kTextBufferSize) {
      if (lastIoError(run) != kIoOk) {
        result = FirstLineEnd::Unread;
      } else if (!atEndOfFile(file)) {
        result = FirstLineEnd::CarriageReturn;
      }
      break;
    }
    if (noticeKeyboardBreak(run)) break;  // a file without any line end can be long
  }
  closeFile(file);
  (void)takeIoError(run);
  return result;
}

}  // namespace lark
