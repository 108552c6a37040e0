// The spellings of a name that differ from it in the case of its letters,
// and looking them up in a directory: where a directory is large, that
// tells what a reading of it would tell of the name, for fewer calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lark {

// The longest name and the most letters that are looked up by spelling:
// six letters are 64 spellings; more make too many, and the directory is
// read instead.
inline constexpr std::size_t kMaxSpeltLength = 32;
inline constexpr std::size_t kMaxSpeltLetters = 6;

class CaseSpellings {
 public:
  // False when the name cannot be looked up so: empty, "." or "..", longer
  // than kMaxSpeltLength, holding a "/", or of more than kMaxSpeltLetters
  // letters.
  bool spell(std::string_view name);

  // How many spellings there are: 2 to the number of letters.
  [[nodiscard]] unsigned count() const { return 1U << letters_; }

  // Spelling `mask`: letter k in lower case where bit k is set, in upper
  // case where it is clear, every other character as given. NUL-terminated;
  // holds until the next call.
  const char* spelling(unsigned mask);

  [[nodiscard]] std::string_view name() const { return {spelling_, length_}; }

 private:
  char spelling_[kMaxSpeltLength + 1] = {};
  std::size_t places_[kMaxSpeltLetters] = {};
  std::size_t letters_ = 0;
  std::size_t length_ = 0;
};

// What a lookup costs, in bytes of directory (st_size) that reading costs
// as much. On ext4 (Linux 6.18), once per process as a run makes them, a
// lookup of a name that is not there took 0.85 us (1,600 of them 1.36 ms)
// and reading a folder of 10,000 messages 0.33 us an entry of 27 bytes
// (3.3 ms): a lookup is worth some 70 bytes of reading. In a loop that
// repeats them, both cost less and the lookups most (0.25 against 0.18
// us): what they cost in a run is the cost of the kernel's caches missed.
inline constexpr std::int64_t kDirectoryBytesPerLookUp = 80;

// True when looking `lookUps` spellings up costs less than reading a
// directory of that size.
inline bool lookUpsCostLess(std::int64_t lookUps, off_t directoryBytes) {
  return static_cast<std::int64_t>(directoryBytes) > lookUps * kDirectoryBytesPerLookUp;
}

// What the lookups of a name's spellings in a directory gave.
enum class SpellingsFound : std::uint8_t {
  None,     // no spelling is there: a reading would find no entry matching it ignoring case
  Some,     // some spelling is there (found[mask] tells which, up to the first when asked to stop there)
  Unknown,  // a lookup failed otherwise than with "no such name" (a folder that may not be searched)
};

// Looks every spelling of `spellings` up in the directory open as `dir`,
// without following a link (a link is an entry as any other), setting
// found[mask] for each that is there. With stopAtFirst it stops at the
// first that is.
// REQUIRES: found holds spellings.count() entries, all false.
SpellingsFound lookUpSpellings(int dir, CaseSpellings& spellings, bool* found, bool stopAtFirst);

}  // namespace lark
