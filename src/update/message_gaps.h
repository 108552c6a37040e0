// The look-ahead past a missing message: which message numbers have a file,
// taken from the ten mail subdirectories, so that looking a thousand
// numbers ahead costs no open at all: a small directory is read whole, once
// per walk; in a large one the hundred names of the look-ahead are looked
// up, so that its cost does not grow with the archive.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/platform/io_codes.h"
#include "shared/text/bounded_string.h"
#include "update/message_sequence.h"

namespace lark {

struct Run;

// How many numbers past a missing message the walk looks for a later one.
inline constexpr std::int32_t kGapLookAhead = 1000;

enum class ListingState : std::uint8_t { NotRead, Complete, Failed };

struct MessageListing {
  ListingState state = ListingState::NotRead;
  // The number whose look-ahead read the listings: the bits hold the
  // kGapLookAhead numbers after it (and every message of a directory that
  // was read whole), so a look-ahead from another number reads them again.
  std::int32_t readFor = -1;
  bool lookedUp = false;                           // some directory was not read whole
  IoCode failure = kIoOk;                          // when Failed: the code of the listing that failed
  LineString failedDirectory;                      // and the directory it was
  std::uint8_t present[kMessageNumbers / 8] = {};  // bit n: a file of message n was listed
  // The bytes of `present` that may hold a bit, from `firstSet` up to but
  // not including `endSet`: what a clear has to empty again.
  std::int32_t firstSet = 0;
  std::int32_t endSet = 0;
};

enum class LaterMessage : std::uint8_t {
  Found,    // `later` names it, `distance` numbers after the path's
  None,     // no file within the look-ahead, or the path holds no number
  Unknown,  // a mail subdirectory could not be listed
};

// Drops what the listings showed, so that the next look-ahead reads them
// afresh: called at the start of every walk.
void clearMessageListing(MessageListing& listing);

// Looks for the first message after the one the path names, within the
// next kGapLookAhead numbers in walk order (999999 wrapping to 000000),
// whose file the listings show. The listings are read at the first call
// after clearMessageListing, and again for a look-ahead from another
// number when a directory was looked up name by name; a mail subdirectory that does not exist holds
// no message. A name counts when it is the message's own name ignoring
// case, in the subdirectory of its last digit: the walk's open would find
// that file.
LaterMessage findLaterMessage(Run& run, MessageListing& listing, std::string_view mailDir, std::string_view path,
                              LineString& later, std::int32_t& distance);

// The lowest and highest message numbers whose files the listings show,
// every subdirectory read whole (again, when a look-ahead looked names up
// in one). False when they show none, or a mail subdirectory could not be
// listed.
bool listedMessageRange(Run& run, MessageListing& listing, std::string_view mailDir, std::int32_t& lowest,
                        std::int32_t& highest);

// Whether the listings show a message among the count numbers before
// number in walk order (000000 wrapping back to 999999).
// REQUIRES: the listings are read (listing.state is Complete).
bool listedBefore(const MessageListing& listing, std::int32_t number, std::int32_t count);

// The lowest message number above `number` that the listings hold, in
// `later`; false when there is none (the numbering is not wrapped).
// REQUIRES: the listings are read (listing.state is Complete).
bool listedAfter(const MessageListing& listing, std::int32_t number, std::int32_t& later);

}  // namespace lark
