// Reading a TextFile: the character source, the line rules and numbers.
#include <cstdint>
#include <cstring>

#include "shared/text/io_error.h"
#include "shared/text/text_file.h"
#include "shared/text/text_file_internal.h"

namespace lark {

namespace {

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndMark = kCtrlZ;
constexpr int kTokenLength = 32;

// The next character without consuming it; Ctrl-Z when no byte is left.
// An empty buffer is refilled with the next readSize bytes of the file
// (headReadSize at first, where set), or fewer where its read limit ends
// sooner. Every refill looks for a stop
// request: a file with no line end (a device that never ends) keeps the
// line loops reading, and must not keep a stop out.
int peek(TextFile& file) {
  if (file.position < file.count) return file.buffer[file.position];
  if (noticeKeyboardBreak(*file.run)) return kEndMark;
  file.position = 0;
  file.count = 0;
  std::size_t wanted = file.bytesRead == 0 && file.headReadSize != 0 ? file.headReadSize : file.readSize;
  if (file.readLimit != 0) {
    const std::uint32_t left = file.readLimit - file.bytesRead;
    if (left == 0) {
      file.readLimitMet = true;
      return kEndMark;
    }
    if (wanted > left) wanted = left;
  }
  std::size_t got = 0;
  IoCode code = file.run->services().read(file.handle, file.buffer, wanted, &got);
  if (code != kIoOk) {
    detail::fail(file, FileStep::Read, code);
    return kEndMark;
  }
  if (got == 0) return kEndMark;
  file.bytesRead += static_cast<std::uint32_t>(got);
  file.count = static_cast<std::uint16_t>(got);
  return file.buffer[0];
}

// How many of the n bytes come before the first byte c (n when none is c).
int runBefore(const std::uint8_t* bytes, int n, int c) {
  const void* at = std::memchr(bytes, c, static_cast<std::size_t>(n));
  return at == nullptr ? n : static_cast<int>(static_cast<const std::uint8_t*>(at) - bytes);
}

// Consumes the character that peek gave; a Ctrl-Z is never consumed.
void consume(TextFile& file, int c) {
  if (c != kEndMark) ++file.position;
}

// The pending-code rule for reading steps: true when the step may go on.
// A run that took a keyboard break reads nothing more.
bool mayRead(TextFile& file) {
  if (lastIoError(*file.run) != kIoOk || runStopped(*file.run)) return false;
  if (file.state != FileState::OpenForReading) {
    detail::fail(file, FileStep::Read, kNotOpenForReading);
    return false;
  }
  return true;
}

bool separates(int c) { return c <= ' '; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Converts a token: optional sign, then decimal digits or "$" and hex
// digits. Gives false when the token is not such a number.
bool convert(const char* token, int length, std::int32_t* value) {
  int i = 0;
  bool negative = false;
  if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  bool hex = i < length && token[i] == '$';
  if (hex) ++i;
  if (i == length) return false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : 2147483647u;
  for (; i < length; ++i) {
    int digit = hex ? hexValue(token[i]) : (token[i] >= '0' && token[i] <= '9' ? token[i] - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16u : 10u) + static_cast<std::uint64_t>(digit);
    if (magnitude > limit) return false;
  }
  // A hexadecimal value is a 32-bit pattern read as signed; negation is
  // done on the pattern so that $80000000 and its negation both fit.
  auto pattern = static_cast<std::uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  *value = static_cast<std::int32_t>(pattern);
  return true;
}

}  // namespace

bool atEndOfFile(TextFile& file) {
  if (!mayRead(file)) return false;
  return peek(file) == kEndMark;
}

void readInto(TextFile& file, char* dest, int capacity, int* length) {
  *length = 0;
  if (!mayRead(file)) return;
  while (*length < capacity) {
    int c = peek(file);  // refills an empty buffer
    if (c == kCarriageReturn || c == kEndMark) return;
    // Takes the run of text characters the buffer holds in one go: the
    // same characters, one by one, as peek and consume would take them,
    // up to the first CR or Ctrl-Z.
    const std::uint8_t* held = file.buffer + file.position;
    int n = file.count - file.position;
    if (n > capacity - *length) n = capacity - *length;
    int k = runBefore(held, n, kCarriageReturn);
    k = runBefore(held, k, kEndMark);
    std::memcpy(dest + *length, held, static_cast<std::size_t>(k));
    *length += k;
    file.position = static_cast<std::uint16_t>(file.position + k);
  }
}

std::string_view readLineStart(TextFile& file, char* dest, int capacity) {
  if (!mayRead(file)) return {};
  const std::uint8_t* held = file.buffer + file.position;
  const int n = file.count - file.position;
  int k = runBefore(held, n < capacity ? n : capacity, kCarriageReturn);
  k = runBefore(held, k, kEndMark);
  // A CR or Ctrl-Z held before the capacity, or the capacity reached within
  // the held bytes: readInto would copy just these, with no refill.
  if (k < n || k == capacity) {
    file.position = static_cast<std::uint16_t>(file.position + k);
    return {reinterpret_cast<const char*>(held), static_cast<std::size_t>(k)};
  }
  int length = 0;
  readInto(file, dest, capacity, &length);
  return {dest, static_cast<std::size_t>(length)};
}

int readBytes(TextFile& file, char* dest, int capacity) {
  if (!mayRead(file)) return 0;
  (void)peek(file);  // refills an empty buffer
  int n = file.count - file.position;
  if (n > capacity) n = capacity;
  std::memcpy(dest, file.buffer + file.position, static_cast<std::size_t>(n));
  file.position = static_cast<std::uint16_t>(file.position + n);
  return n;
}

void skipLineEnd(TextFile& file) {
  if (!mayRead(file)) return;
  // The usual case, a CR LF that the buffer holds where the line's start
  // was read up to: both taken at once.
  if (file.count - file.position >= 2 && file.buffer[file.position] == kCarriageReturn &&
      file.buffer[file.position + 1] == kLineFeed) {
    file.position = static_cast<std::uint16_t>(file.position + 2);
    return;
  }
  for (;;) {
    int c = peek(file);
    if (c == kEndMark) return;
    consume(file, c);
    if (c == kCarriageReturn) break;
  }
  int next = peek(file);
  if (next == kLineFeed) consume(file, next);
}

bool skipLineEndNotingText(TextFile& file) {
  if (!mayRead(file)) return false;
  bool text = false;
  for (;;) {
    int c = peek(file);
    if (c == kEndMark) return text;
    consume(file, c);
    if (c == kCarriageReturn) break;
    text = text || c != ' ';
  }
  int next = peek(file);
  if (next == kLineFeed) consume(file, next);
  return text;
}

std::int32_t readInteger(TextFile& file) {
  if (!mayRead(file)) return 0;
  int c = peek(file);
  while (separates(c) && c != kEndMark) {
    consume(file, c);
    c = peek(file);
  }
  if (c == kEndMark) return 0;
  char token[kTokenLength];
  int length = 0;
  while (!separates(c)) {
    if (length < kTokenLength) token[length++] = static_cast<char>(c);
    consume(file, c);
    c = peek(file);
  }
  // A read that failed inside the token leaves its own code.
  if (lastIoError(*file.run) != kIoOk || runStopped(*file.run)) return 0;
  std::int32_t value = 0;
  if (!convert(token, length, &value)) {
    setIoError(*file.run, kInvalidNumber);
    noteInvalidNumber(file, std::string_view(token, static_cast<std::size_t>(length)));
    return 0;
  }
  return value;
}

}  // namespace lark
