// Reading the ten mail subdirectories into a bit per message number, and
// the look-ahead over those bits.
#include "update/message_gaps.h"

#include <bit>
#include <cstring>
#include <limits>

#include "shared/platform/file_services.h"
#include "shared/text/run_context.h"

namespace lark {

namespace {

constexpr std::size_t kNameLength = 12;  // "M_" + six digits + ".MES"

char foldedUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// True when the name is "M_" + six digits + ".MES" ignoring case, its last
// digit being the subdirectory's.
bool messageNumberInName(std::string_view name, char digit, std::int32_t& number) {
  if (name.size() != kNameLength || foldedUpper(name[0]) != 'M' || name[1] != '_' || name[8] != '.' ||
      foldedUpper(name[9]) != 'M' || foldedUpper(name[10]) != 'E' || foldedUpper(name[11]) != 'S' || name[7] != digit) {
    return false;
  }
  number = 0;
  for (char c : name.substr(2, 6)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

bool isPresent(const MessageListing& listing, std::int32_t number) {
  return (listing.present[number / 8] & (1U << (number % 8))) != 0;
}

// The look-ahead's numbers whose last digit is the subdirectory's.
constexpr std::size_t kSoughtPerDirectory = kGapLookAhead / 10;
// Read for no look-ahead: every directory is read whole.
constexpr std::int32_t kEveryNumber = -1;

class NumberCollector final : public NameVisitor {
 public:
  // Seeks the names of the numbers after `from` within the look-ahead
  // whose last digit is `digit`; none for kEveryNumber.
  NumberCollector(MessageListing& listing, char digit, std::int32_t from)
      : listing_(listing), digit_(digit), from_(from) {}

  void visit(std::string_view name) override {
    std::int32_t number = 0;
    if (!messageNumberInName(name, digit_, number)) return;
    const std::int32_t byte = number / 8;
    listing_.present[byte] = static_cast<std::uint8_t>(listing_.present[byte] | (1U << (number % 8)));
    if (listing_.firstSet == listing_.endSet) {
      listing_.firstSet = byte;
      listing_.endSet = byte + 1;
    } else if (byte < listing_.firstSet) {
      listing_.firstSet = byte;
    } else if (byte >= listing_.endSet) {
      listing_.endSet = byte + 1;
    }
  }

  std::size_t soughtNames(std::string_view* names, std::size_t capacity) override {
    spellSoughtNames();
    std::size_t given = 0;
    for (; given < count_ && given < capacity; ++given) names[given] = std::string_view(names_[given], kNameLength);
    return given == count_ ? given : 0;  // all of them, or a whole reading
  }

  void lookingUpOnly() override { listing_.lookedUp = true; }

 private:
  // The names are spelt only when the services ask for them: most listings
  // are read whole. The numbers with this last digit are ten apart (the
  // numbering's length is a multiple of ten, so the wrap keeps the digit).
  void spellSoughtNames() {
    if (from_ == kEveryNumber || count_ != 0) return;
    const std::int32_t first = ((digit_ - '0') - (from_ + 1) % 10 + 10) % 10 + 1;
    for (std::int32_t step = first; step <= kGapLookAhead && count_ < kSoughtPerDirectory; step += 10) {
      const std::int32_t number = (from_ + step) % kMessageNumbers;
      char* name = names_[count_++];
      std::memcpy(name, "M_000000.MES", kNameLength);
      for (std::int32_t k = 7, rest = number; k >= 2; --k, rest /= 10) name[k] = static_cast<char>('0' + rest % 10);
    }
  }

  MessageListing& listing_;
  char digit_;
  std::int32_t from_;
  char names_[kSoughtPerDirectory][kNameLength] = {};
  std::size_t count_ = 0;
};

void readListings(Run& run, MessageListing& listing, std::string_view mailDir, std::int32_t from) {
  listing.readFor = from;
  for (char digit = '0'; digit <= '9'; ++digit) {
    const TempString dir = concatStrings(mailDir, "MAIL", std::string_view(&digit, 1));
    char path[kTemporaryCapacity + 1];
    dir.view().copy(path, dir.length());
    path[dir.length()] = '\0';
    NumberCollector collector(listing, digit, from);
    const IoCode code = run.services().listDirectory(path, collector);
    if (code == kIoOk || code == kPathNotFound || code == kFileNotFound) continue;
    listing.state = ListingState::Failed;
    listing.failure = code;
    listing.failedDirectory = dir;
    return;
  }
  listing.state = ListingState::Complete;
}

}  // namespace

void clearMessageListing(MessageListing& listing) {
  // Only the bytes a listing set are emptied: the rest stay in pages the
  // process has never written, and a walk over a few messages clears a few
  // bytes, not the whole numbering.
  if (listing.state == ListingState::NotRead) return;
  std::memset(listing.present + listing.firstSet, 0, static_cast<std::size_t>(listing.endSet - listing.firstSet));
  listing.firstSet = 0;
  listing.endSet = 0;
  listing.state = ListingState::NotRead;
  listing.lookedUp = false;
}

LaterMessage findLaterMessage(Run& run, MessageListing& listing, std::string_view mailDir, std::string_view path,
                              LineString& later, std::int32_t& distance) {
  std::int32_t from = 0;
  if (!messageNumberOf(path, mailDir, from)) return LaterMessage::None;
  if (listing.state != ListingState::NotRead && listing.lookedUp && listing.readFor != from) {
    clearMessageListing(listing);
  }
  if (listing.state == ListingState::NotRead) readListings(run, listing, mailDir, from);
  if (listing.state == ListingState::Failed) return LaterMessage::Unknown;
  for (std::int32_t step = 1; step <= kGapLookAhead;) {
    const std::int32_t number = (from + step) % kMessageNumbers;
    // A byte without a bit holds no message of its eight numbers: passed
    // over whole (the numbering's length is a multiple of eight, so the
    // wrap to 000000 falls between two bytes).
    if (listing.present[number / 8] == 0) {
      step += 8 - number % 8;
      continue;
    }
    if (isPresent(listing, number)) {
      messagePathOf(mailDir, number, later);
      distance = step;
      return LaterMessage::Found;
    }
    ++step;
  }
  return LaterMessage::None;
}

bool listedMessageRange(Run& run, MessageListing& listing, std::string_view mailDir, std::int32_t& lowest,
                        std::int32_t& highest) {
  // Every message counts here: listings that looked names up are read whole.
  if (listing.state != ListingState::NotRead && listing.lookedUp) clearMessageListing(listing);
  if (listing.state == ListingState::NotRead) readListings(run, listing, mailDir, kEveryNumber);
  if (listing.state != ListingState::Complete) return false;
  // Only the bytes a listing may have set are looked at, a byte at a time:
  // a million numbers one by one would cost every check a million steps.
  lowest = -1;
  for (std::int32_t byte = listing.firstSet; byte < listing.endSet; ++byte) {
    const unsigned bits = listing.present[byte];
    if (bits == 0) continue;
    if (lowest < 0) lowest = byte * 8 + std::countr_zero(bits);
    highest = byte * 8 + (std::numeric_limits<unsigned>::digits - 1 - std::countl_zero(bits));
  }
  return lowest >= 0;
}

bool listedAfter(const MessageListing& listing, std::int32_t number, std::int32_t& later) {
  const std::int32_t from = number + 1;
  if (from >= kMessageNumbers) return false;
  for (std::int32_t byte = from / 8 > listing.firstSet ? from / 8 : listing.firstSet; byte < listing.endSet; ++byte) {
    unsigned bits = listing.present[byte];
    if (byte == from / 8) bits &= ~((1U << (from % 8)) - 1U);  // the numbers below `from` in its byte
    if (bits == 0) continue;
    later = byte * 8 + std::countr_zero(bits);
    return true;
  }
  return false;
}

bool listedBefore(const MessageListing& listing, std::int32_t number, std::int32_t count) {
  for (std::int32_t step = 1; step <= count; ++step) {
    if (isPresent(listing, (number - step + kMessageNumbers) % kMessageNumbers)) return true;
  }
  return false;
}

}  // namespace lark
