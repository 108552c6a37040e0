// CaseBlindNames: the one door through which the POSIX services find the
// file a DOS path names, as DOS would find it, without regard to case. It
// owns the listings kept in memory and drops them whenever a name changes.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/directory_cache.h"
#include "shared/platform/posix/folder_doors.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

enum class PathPurpose : std::uint8_t {
  ExistingFile,       // reading, deleting: the file itself must be there
  ExistingOrNewFile,  // writing: only its directories must be there
};

class CaseBlindNames {
 public:
  constexpr CaseBlindNames() = default;

  // Makes attempt(path), a system call on a POSIX path that gives 0 or an
  // errno, on the file dosPath names: under the spelling the listings in
  // memory give, then as written, then under the spelling found on the
  // disk; the first try that fails otherwise than with ENOENT ends it.
  // Gives 0 with the last try's errno in *error, or the code of a path
  // whose file cannot be found (as spellOnDisk gives it) with *error 0.
  template <typename Attempt>
  IoCode reach(const char* dosPath, PathPurpose purpose, PosixPath* path, Attempt attempt, int* error);

  // Gives every component of `path` that does not exist as written the
  // spelling of the first entry in byte order that matches it ignoring
  // case. Gives 0; 2 when the last component is missing and the file must
  // exist (a new file keeps the last name as written); 3 when a directory
  // of the path is missing or is no directory (a path that ends in "/"
  // names a directory); or the code of a directory that cannot be read. A
  // name missing as written from a directory that may be entered but not
  // listed counts as missing.
  IoCode spellOnDisk(PosixPath* path, PathPurpose purpose);

  // The spelling spellOnDisk would find, from the listings in memory alone:
  // true when every component is found there (and one spelling changed),
  // false with the path as it was otherwise.
  bool spellFromListings(PosixPath* path);

  // Every entry of the directory at `dir` (a POSIX path, spelt as on the
  // disk): from memory when a listing is sure to hold them all. Gives 0 or
  // the errno of the reading.
  int listEntries(const char* dir, NameVisitor& visitor) { return listings_.listEntries(dir, visitor); }

  // The system calls that add or remove names, or change what a relative
  // name means; each drops the listings and the folders kept open. They give what the call gives,
  // with errno kept.
  int rename(const char* from, const char* to);
  int unlink(const char* path);
  int openCreating(const char* path, int flags, mode_t mode);
  int changeDirectory(const char* path);

  // Drops the listings and closes the folders kept open: for a change made
  // other than through this door.
  void forget() {
    listings_.forget();
    doors_.closeAll();
  }

  // The folders kept open for reading the files in them (folder_doors.h).
  FolderDoors& doors() { return doors_; }

  // The listings themselves, for tests that look into them.
  DirectoryCache& listings() { return listings_; }

  // How many times a directory has been read from the disk for a lookup.
  [[nodiscard]] std::uint64_t listingsRead() const { return listings_.listingsRead(); }

 private:
  DirectoryCache listings_;
  FolderDoors doors_;
};

template <typename Attempt>
IoCode CaseBlindNames::reach(const char* dosPath, PathPurpose purpose, PosixPath* path, Attempt attempt, int* error) {
  *error = 0;
  if (!posixFromDos(dosPath, path)) return kPathNotFound;
  // A name an earlier lookup found in another case is tried under that
  // spelling at once; should the file be gone, the listings are out of
  // date: dropped, and the name looked up afresh.
  if (spellFromListings(path)) {
    *error = attempt(*path);
    if (*error != ENOENT) return kIoOk;
    forget();
    posixFromDos(dosPath, path);
  }
  *error = attempt(*path);
  if (*error != ENOENT) return kIoOk;
  IoCode code = spellOnDisk(path, purpose);
  if (code != kIoOk) {
    *error = 0;
    return code;
  }
  *error = attempt(*path);
  return kIoOk;
}

}  // namespace lark
