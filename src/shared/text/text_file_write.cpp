// Writing a TextFile: the write blocks, strings, numbers and the end of a
// write statement.
#include <cstring>

#include "shared/text/io_error.h"
#include "shared/text/real_format.h"
#include "shared/text/text_file.h"
#include "shared/text/text_file_internal.h"

namespace lark {

namespace detail {

IoCode passOn(TextFile& file) {
  if (file.count == 0) return kIoOk;
  std::size_t held = file.count;
  file.count = 0;
  return file.run->services().write(file.handle, file.buffer, held);
}

}  // namespace detail

namespace {

// The pending-code rule for writing steps: true when the step may go on.
// Text that a pending code keeps out of a file marks the file, so that its
// close does not put it in place of the old content. A run that took a
// keyboard break writes nothing more.
bool mayWrite(TextFile& file, bool hasText) {
  if (&file == &file.run->standardOutput) (void)noticeKeyboardBreak(*file.run);
  if (lastIoError(*file.run) != kIoOk || runStopped(*file.run)) {
    if (hasText && file.state == FileState::OpenForWriting) file.textDropped = true;
    return false;
  }
  if (file.state != FileState::OpenForWriting) {
    detail::fail(file, FileStep::Write, kNotOpenForWriting);
    return false;
  }
  return true;
}

// Passes on a full buffer at once. Gives false when that failed (its code
// is then set, and the file keeps its old content).
bool passOnWhenFull(TextFile& file) {
  if (file.count < file.writeBlock) return true;
  IoCode code = detail::passOn(file);
  if (code == kIoOk) return true;
  detail::fail(file, FileStep::Write, code);
  file.textDropped = true;
  return false;
}

// Puts one byte into the buffer; a full buffer is passed on at once.
bool put(TextFile& file, char c) {
  file.buffer[file.count++] = static_cast<std::uint8_t>(c);
  return passOnWhenFull(file);
}

// Puts n bytes as put would, one by one, but copied in runs that fill the
// buffer: the text of a line costs a copy, not a step per byte. fill
// gives the bytes of each run.
template <typename Fill>
bool putRun(TextFile& file, std::size_t n, Fill fill) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t room = file.writeBlock - file.count;
    const std::size_t k = n - done < room ? n - done : room;
    fill(file.buffer + file.count, done, k);
    file.count = static_cast<std::uint16_t>(file.count + k);
    done += k;
    if (!passOnWhenFull(file)) return false;
  }
  return true;
}

bool putBlanks(TextFile& file, int n) {
  if (n <= 0) return true;
  return putRun(file, static_cast<std::size_t>(n),
                [](std::uint8_t* to, std::size_t /*from*/, std::size_t k) { std::memset(to, ' ', k); });
}

void putPadded(TextFile& file, std::string_view text, std::int16_t width) {
  if (!putBlanks(file, width - static_cast<int>(text.size()))) return;
  (void)putRun(file, text.size(),
               [text](std::uint8_t* to, std::size_t from, std::size_t k) { std::memcpy(to, text.data() + from, k); });
}

void endStatement(TextFile& file) {
  if (file.delivery != Delivery::PerStatement) return;
  IoCode code = detail::passOn(file);
  if (code != kIoOk) detail::fail(file, FileStep::Write, code);
}

}  // namespace

void writeString(TextFile& file, std::string_view s, std::int16_t width) {
  if (!mayWrite(file, true)) return;
  putPadded(file, s, width);
}

void writeInteger(TextFile& file, std::int32_t value, std::int16_t width) {
  if (!mayWrite(file, true)) return;
  char text[11];  // "-2147483648"
  int start = sizeof text;
  // The magnitude in unsigned arithmetic, so the most negative value works.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--start] = '-';
  putPadded(file, std::string_view(text + start, sizeof text - static_cast<std::size_t>(start)), width);
}

void writeReal(TextFile& file, long double x, std::int16_t width, std::int16_t decimals) {
  if (!mayWrite(file, true)) return;
  RealLayout layout = layoutReal(x, decimals);
  int length = realTextLength(layout);
  if (!putBlanks(file, width - length)) return;
  for (int i = 0; i < length; ++i) {
    if (!put(file, realTextChar(layout, i))) return;
  }
}

void writeLineEnd(TextFile& file) {
  if (!mayWrite(file, true)) return;
  if (put(file, '\r') && put(file, '\n')) endStatement(file);
}

void endWrite(TextFile& file) {
  if (!mayWrite(file, false)) return;
  endStatement(file);
}

}  // namespace lark
