// Spelling a name in every case of its letters, and looking each spelling
// up relative to an open directory.
#include "shared/platform/posix/case_spellings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lark {

namespace {

// ASCII letters only, the same ones the listing cache folds, so that looking up spellings and
// reading a directory agree on which names match.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool CaseSpellings::spell(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxSpeltLength ||
      name.find('/') != std::string_view::npos) {
    return false;
  }
  letters_ = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!isLetter(name[i])) continue;
    // Keeps every mask below 64, the size callers give their found arrays. The letter places are
    // already partly overwritten here, so after false the object must be spelt anew before use.
    if (letters_ == kMaxSpeltLetters) return false;
    places_[letters_++] = i;
  }
  std::memcpy(spelling_, name.data(), name.size());
  spelling_[name.size()] = '\0';
  length_ = name.size();
  return true;
}

const char* CaseSpellings::spelling(unsigned mask) {
  // Each letter is set afresh from the mask, whatever case the last call left it in, so masks may
  // come in any order: for "a1b", mask 2 gives "A1b".
  for (std::size_t k = 0; k < letters_; ++k) {
    char& c = spelling_[places_[k]];
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    c = (mask & (1U << k)) != 0 ? static_cast<char>(upper + ('a' - 'A')) : upper;
  }
  return spelling_;
}

SpellingsFound lookUpSpellings(int dir, CaseSpellings& spellings, bool* found, bool stopAtFirst) {
  bool any = false;
  for (unsigned mask = 0; mask < spellings.count(); ++mask) {
    struct stat entry {};
    if (::fstatat(dir, spellings.spelling(mask), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      found[mask] = true;
      any = true;
      if (stopAtFirst) break;
    } else if (errno != ENOENT) {
      // Entries found before the failure stay set in found.
      return SpellingsFound::Unknown;  // what a lookup cannot tell, a reading may
    }
  }
  return any ? SpellingsFound::Some : SpellingsFound::None;
}

}  // namespace lark
