// Scanning a whole file for its line ends and for what follows its end mark,
// through a TextFile of its own.
#include "shared/text/line_ends.h"

#include <cstring>

#include "shared/text/bounded_string.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace lark {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// What may follow an end mark without being text: what editors and copy
// tools pad a DOS file with.
bool isPadding(char c) { return c == kCtrlZ || c == '\0' || c == kCarriageReturn || c == kLineFeed || c == ' '; }

// The bytes after the end mark, of which only the last few are held: enough
// for the longest key a settings file has.
class KeyWindow {
 public:
  static constexpr std::size_t kWidth = 16;

  // Takes the next byte; gives the index of a key that ends with it, or -1.
  int take(char c, std::span<const std::string_view> keys) {
    if (held_ == kWidth) {
      std::memmove(bytes_, bytes_ + 1, kWidth - 1);
      --held_;
    }
    bytes_[held_++] = c;
    const std::string_view tail(bytes_, held_);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (tail.size() >= keys[k].size() && tail.substr(tail.size() - keys[k].size()) == keys[k]) {
        return static_cast<int>(k);
      }
    }
    return -1;
  }

 private:
  char bytes_[kWidth] = {};
  std::size_t held_ = 0;
};

// Where the byte c first is among bytes [from, end), or end.
const char* nextOf(const char* from, const char* end, char c) {
  const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return at == nullptr ? end : static_cast<const char*>(at);
}

// The scan so far. Before the end mark only CR, LF and Ctrl-Z change it,
// so the bytes between them are passed over in runs (a file is read by
// every run, and its bytes one by one would cost a step each); after the
// mark, byte by byte.
struct Scanner {
  TextScan result;
  std::int32_t line = 1;
  bool afterCarriageReturn = false;
  KeyWindow window;

  void takeAll(const char* bytes, std::size_t count, std::span<const std::string_view> keys) {
    const char* const end = bytes + count;
    const char* at = bytes;
    if (result.endMarkLine == 0) at = takeLines(at, end);
    for (; at < end; ++at) {
      // Nothing after this byte can change the result: the rest is only read.
      if (result.textAfterEndMark && (keys.empty() || result.keyAfterEndMark >= 0)) return;
      takeAfterEndMark(*at, keys);
    }
  }

  // Takes the bytes up to and with the first Ctrl-Z; gives where the rest
  // starts.
  const char* takeLines(const char* at, const char* end) {
    const char* const mark = nextOf(at, end, kCtrlZ);
    const char* nextCarriageReturn = nextOf(at, mark, kCarriageReturn);
    // Once a line feed without a CR is found, later ones tell nothing more.
    const char* nextLineFeed = result.lineFeedLine == 0 ? nextOf(at, mark, kLineFeed) : mark;
    while (at < mark) {
      const char* const special = nextCarriageReturn < nextLineFeed ? nextCarriageReturn : nextLineFeed;
      if (special != at) afterCarriageReturn = false;  // a run of other bytes comes first
      if (special == mark) break;
      if (special == nextLineFeed) {
        if (!afterCarriageReturn && result.lineFeedLine == 0) result.lineFeedLine = line;
        afterCarriageReturn = false;
        nextLineFeed = result.lineFeedLine == 0 ? nextOf(special + 1, mark, kLineFeed) : mark;
      } else {
        ++line;
        afterCarriageReturn = true;
        nextCarriageReturn = nextOf(special + 1, mark, kCarriageReturn);
      }
      at = special + 1;
    }
    if (mark == end) return end;
    result.endMarkLine = line;
    return mark + 1;
  }

  void takeAfterEndMark(char c, std::span<const std::string_view> keys) {
    if (!isPadding(c)) result.textAfterEndMark = true;
    if (result.keyAfterEndMark < 0) result.keyAfterEndMark = window.take(c, keys);
  }
};

}  // namespace

TextScan scanText(Run& run, std::string_view name, std::span<const std::string_view> keys, std::uint64_t largest,
                  ReadUse use) {
  TextFile file(run);
  file.readUse = use;
  nameFile(file, BoundedString<kFileNameCapacity>(name));
  openForReading(file);
  if (takeIoError(run) != kIoOk) return {};
  FileServices& services = run.services();
  Scanner scanner;
  bool whole = false;
  std::uint64_t scanned = 0;
  for (;;) {
    std::size_t wanted = kLargestTextRead;
    if (largest != 0 && largest + 1 - scanned < wanted) wanted = static_cast<std::size_t>(largest + 1 - scanned);
    std::size_t got = 0;
    if (services.read(file.handle, file.buffer, wanted, &got) != kIoOk) break;
    if (got == 0) {
      whole = true;
      break;
    }
    scanner.takeAll(reinterpret_cast<const char*>(file.buffer), got, keys);
    scanned += got;
    if (largest != 0 && scanned > largest) {
      scanner.result.overLargest = true;
      break;
    }
    if (noticeKeyboardBreak(run)) break;  // a file can be long
  }
  closeFile(file);
  (void)takeIoError(run);
  scanner.result.read = whole || scanner.result.overLargest;
  return scanner.result;
}

}  // namespace lark
