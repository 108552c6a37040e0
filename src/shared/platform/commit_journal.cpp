// The journal's format: "LARK-JNL 1", then "MOVE", "COPY" or "DELETE" lines
// whose paths are written as <length>:<bytes> (so that any byte may stand in
// a path), then "END" and the CRC-32 of every byte before that line.
#include "shared/platform/commit_journal.h"

#include <cstring>

#include "shared/platform/decimal_text.h"

namespace lark {

namespace {

// Turns a commit plan into the journal's bytes and back. Encoding sends each step through a
// Writer, whose fits flag stays false after the first piece that finds no room, so one check at
// the end is enough. Decoding proves the closing checksum before a Reader parses a single step,
// and a failed take() likewise stops what follows. Writer and Reader must change together, since
// they share the separators and the length prefix.
constexpr std::string_view kFirstLine = "LARK-JNL 1\n";
constexpr std::string_view kEndWord = "END ";
constexpr std::size_t kCrcDigits = 8;

// Bit by bit, lowest bit first, without a table: 0 - (crc & 1) is all ones when the low bit is set
// and zero otherwise, so the polynomial is mixed in only then. "123456789" gives cbf43926.
std::uint32_t crc32(const char* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

std::string_view kindWord(CommitStepKind kind) {
  switch (kind) {
    case CommitStepKind::Move:
      return "MOVE";
    case CommitStepKind::Copy:
      return "COPY";
    case CommitStepKind::Delete:
      return "DELETE";
  }
  return "";
}

// Appends to a fixed buffer; remembers when anything did not fit.
struct Writer {
  char* out;
  std::size_t capacity;
  std::size_t used = 0;
  bool fits = true;

  void text(std::string_view s) {
    // used never passes capacity, so the subtraction cannot wrap. Once a piece is refused, shorter
    // ones are too, or the text would have a gap.
    if (!fits || s.size() > capacity - used) {
      fits = false;
      return;
    }
    std::memcpy(out + used, s.data(), s.size());
    used += s.size();
  }
  void number(std::size_t value) { text(decimalText(value).view()); }
  void path(const char* p) {
    std::string_view s(p);
    number(s.size());
    text(":");
    text(s);
  }
};

// Reads the same shapes back; any mismatch makes the journal damaged.
struct Reader {
  std::string_view rest;
  bool ok = true;

  // Takes the text when it comes next; false, and nothing taken, otherwise.
  bool takeIf(std::string_view expected) {
    if (!ok || rest.substr(0, expected.size()) != expected) return false;
    rest.remove_prefix(expected.size());
    return true;
  }
  bool take(std::string_view expected) { return takeIf(expected) || (ok = false); }
  std::size_t number() {
    std::size_t value = 0;
    std::size_t digits = 0;
    // Eight digits at most keep the value below 100,000,000, so it cannot overflow; a ninth stays
    // in rest and fails the take(":") in path().
    while (ok && digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 8) {
      value = value * 10 + static_cast<std::size_t>(rest[digits] - '0');
      ++digits;
    }
    if (digits == 0) ok = false;
    rest.remove_prefix(ok ? digits : 0);
    return value;
  }
  bool path(char (&into)[kJournalPathCapacity]) {
    std::size_t length = number();
    // The length comes from the journal, so it is checked against both the buffer, with room for
    // the NUL, and the bytes left before anything is copied.
    if (!take(":") || length >= kJournalPathCapacity || length > rest.size() || length == 0) return ok = false;
    std::memcpy(into, rest.data(), length);
    into[length] = '\0';
    // A NUL inside the path would make the C string end before its stated length and name another
    // file.
    if (std::memchr(into, '\0', length) != nullptr) return ok = false;
    rest.remove_prefix(length);
    return true;
  }
};

bool stepFrom(Reader& in, CommitStep* step) {
  if (in.takeIf("DELETE ")) {
    step->kind = CommitStepKind::Delete;
    step->from[0] = '\0';
    return in.path(step->to) && in.take("\n");
  }
  if (in.takeIf("MOVE ")) {
    step->kind = CommitStepKind::Move;
  } else if (in.takeIf("COPY ")) {
    step->kind = CommitStepKind::Copy;
  } else {
    return false;
  }
  return in.path(step->from) && in.take(" ") && in.path(step->to) && in.take("\n");
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool CommitPlan::add(CommitStepKind kind, std::string_view from, std::string_view to) {
  // Checked before count moves, so a refused step leaves the plan unchanged; >= keeps a byte for
  // the NUL.
  if (count == kMaxCommitSteps || from.size() >= kJournalPathCapacity || to.size() >= kJournalPathCapacity) {
    return false;
  }
  CommitStep& step = steps[count++];
  step.kind = kind;
  std::memcpy(step.from, from.data(), from.size());
  step.from[from.size()] = '\0';
  std::memcpy(step.to, to.data(), to.size());
  step.to[to.size()] = '\0';
  return true;
}

std::size_t encodeJournal(const CommitPlan& plan, char* out, std::size_t capacity) {
  Writer w{out, capacity};
  w.text(kFirstLine);
  for (int i = 0; i < plan.count; ++i) {
    const CommitStep& step = plan.steps[i];
    w.text(kindWord(step.kind));
    w.text(" ");
    if (step.kind != CommitStepKind::Delete) {
      w.path(step.from);
      w.text(" ");
    }
    w.path(step.to);
    w.text("\n");
  }
  // Taken before the END line is appended, because decodeJournal() sums only the bytes ahead of
  // it.
  const std::uint32_t crc = crc32(out, w.fits ? w.used : 0);
  w.text(kEndWord);
  constexpr char kHex[] = "0123456789abcdef";
  // Highest four bits first: shifts 28 down to 0 give the eight digits of kCrcDigits, leading
  // zeros included.
  for (int shift = 28; shift >= 0; shift -= 4) w.text(std::string_view(&kHex[(crc >> shift) & 0xFU], 1));
  w.text("\n");
  return w.fits ? w.used : 0;
}

bool decodeJournal(const char* bytes, std::size_t length, CommitPlan* plan) {
  const std::string_view all(bytes, length);
  // Searched from the back, since a path may itself contain "END ". Exactly 13 bytes must remain
  // from there: the word's 4, 8 digits and the newline.
  const std::size_t endLine = all.rfind(kEndWord);
  if (endLine == std::string_view::npos || length != endLine + kEndWord.size() + kCrcDigits + 1 || all.back() != '\n') {
    return false;
  }
  std::uint32_t stored = 0;
  for (std::size_t i = 0; i < kCrcDigits; ++i) {
    int digit = hexValue(all[endLine + kEndWord.size() + i]);
    if (digit < 0) return false;
    stored = (stored << 4) | static_cast<std::uint32_t>(digit);
  }
  if (stored != crc32(bytes, endLine)) return false;
  Reader in{all.substr(0, endLine)};
  if (!in.take(kFirstLine)) return false;
  plan->count = 0;
  while (!in.rest.empty()) {
    // Each step is read straight into its slot and counted only once whole. After false the plan
    // may hold part of a journal and must not be used.
    if (plan->count == kMaxCommitSteps || !stepFrom(in, &plan->steps[plan->count])) return false;
    ++plan->count;
  }
  return plan->count > 0;
}

}  // namespace lark
