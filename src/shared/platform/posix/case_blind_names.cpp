// Case-insensitive resolution of a path, one component at a time, with the
// directory listings the door keeps, and the calls that make them stale.
#include "shared/platform/posix/case_blind_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "shared/platform/posix/posix_calls.h"
#include "shared/platform/posix/posix_error_codes.h"

namespace lark {

namespace {

// The directory that holds the component starting at `start`.
std::string_view directoryBefore(const PosixPath& path, std::size_t start) {
  if (start == 0) return ".";
  std::string_view dir(path.chars, start);
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? std::string_view("/") : dir;
}

// A name found neither as written nor in another spelling. A name with a
// "/" after it names a directory, so its absence is a missing path.
IoCode missingCode(bool last, bool namesDirectory, PathPurpose purpose) {
  if (!last || namesDirectory) return kPathNotFound;
  return purpose == PathPurpose::ExistingFile ? kFileNotFound : kIoOk;
}

IoCode unlistableCode(int error, bool last, bool namesDirectory, PathPurpose purpose) {
  if (error == ENOENT || error == ENOTDIR) return kPathNotFound;
  // A directory that may be entered but not listed (mode 711): the name as
  // written is not there, and no other spelling can be looked for, so it
  // is missing, not refused.
  if (error == EACCES || error == EPERM) return missingCode(last, namesDirectory, purpose);
  // A new file can still be made in a directory we may not read.
  if (last && purpose == PathPurpose::ExistingOrNewFile) return kIoOk;
  return ioCodeForErrno(error);
}

}  // namespace

IoCode CaseBlindNames::spellOnDisk(PosixPath* path, PathPurpose purpose) {
  std::size_t pos = 0;
  std::size_t length = path->length;
  while (pos < length && path->chars[pos] == '/') ++pos;
  while (pos < length) {
    std::size_t start = pos;
    while (pos < length && path->chars[pos] != '/') ++pos;
    std::size_t end = pos;
    while (pos < length && path->chars[pos] == '/') ++pos;
    bool last = pos == length;
    bool namesDirectory = end < length;
    std::string_view component(path->chars + start, end - start);
    if (component == "." || component == "..") continue;
    int error = 0;
    switch (listings_.findName(directoryBefore(*path, start), path->chars + start, end - start, &error)) {
      case NameLookup::AsWritten:
      case NameLookup::Matched:
        break;
      case NameLookup::Missing:
        return missingCode(last, namesDirectory, purpose);
      case NameLookup::Unlistable:
        return unlistableCode(error, last, namesDirectory, purpose);
    }
  }
  return kIoOk;
}

bool CaseBlindNames::spellFromListings(PosixPath* path) {
  DirectoryCache& listings = listings_;
  if (listings.holdsNoListing()) return false;  // a tree whose names are all as written
  PosixPath& resolved = *path;                  // spellings change in place, the length stays
  char original[kPathCapacity];
  std::memcpy(original, resolved.chars, resolved.length);
  auto giveUp = [&] {
    std::memcpy(resolved.chars, original, resolved.length);
    return false;
  };
  DirectorySpelling found;
  std::size_t pos = 0;
  std::size_t length = resolved.length;
  // The directory part, up to the last "/", as matched for an earlier path:
  // then only the last name is looked up, in the listing kept with it.
  const std::string_view asked(original, std::string_view(original, length).rfind('/') + 1);
  std::string_view directoryPart = asked;  // as directoryBefore gives it for the last name
  while (!directoryPart.empty() && directoryPart.back() == '/') directoryPart.remove_suffix(1);
  bool kept = !directoryPart.empty() && listings.recallSpelling(directoryPart, resolved.chars, &found);
  if (kept) pos = asked.size();
  while (pos < length && resolved.chars[pos] == '/') ++pos;
  while (pos < length) {
    std::size_t start = pos;
    bool inKeptDirectory = !directoryPart.empty() && start >= asked.size();
    if (inKeptDirectory && !kept) {
      listings.keepSpelling(directoryPart, std::string_view(resolved.chars, directoryPart.size()), &found);
      kept = true;
    }
    while (pos < length && resolved.chars[pos] != '/') ++pos;
    std::size_t end = pos;
    while (pos < length && resolved.chars[pos] == '/') ++pos;
    std::string_view component(resolved.chars + start, end - start);
    if (component == "." || component == "..") continue;
    char* name = resolved.chars + start;
    NameLookup lookup = inKeptDirectory ? listings.findNameInListing(found.listing, name, end - start)
                                        : listings.findNameInListing(
                                              listings.listingOf(directoryBefore(resolved, start)), name, end - start);
    switch (lookup) {
      // A directory with no listing (the "/srv" of "/srv/bbs/mail5") is
      // taken as written once a listing of a directory below it turns up:
      // that listing was read through a path that holds it as written.
      case NameLookup::AsWritten:
        found.unconfirmed = false;
        break;
      case NameLookup::Matched:
        found.unconfirmed = false;
        found.changed = true;
        break;
      case NameLookup::Unlistable:
        found.unconfirmed = true;
        break;
      case NameLookup::Missing:
        return giveUp();
    }
  }
  return (found.changed && !found.unconfirmed) || giveUp();
}

// Each drops the listings and the kept folders after the call, whatever it
// gave: a failed call may still have changed a name. Dropping them leaves
// errno as the call set it.
int CaseBlindNames::rename(const char* from, const char* to) {
  int result = ::rename(from, to);
  forget();
  return result;
}

int CaseBlindNames::unlink(const char* path) {
  int result = ::unlink(path);
  forget();
  return result;
}

int CaseBlindNames::openCreating(const char* path, int flags, mode_t mode) {
  int fd = retryOnSignal([&] { return ::open(path, flags | O_CREAT, mode); });
  forget();
  return fd;
}

int CaseBlindNames::changeDirectory(const char* path) {
  int result = retryOnSignal([&] { return ::chdir(path); });
  forget();  // listings of "." were read in the directory left behind
  return result;
}

}  // namespace lark
