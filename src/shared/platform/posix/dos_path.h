// DOS paths on a POSIX file system: names that do not exist as written are
// found again ignoring ASCII case, as DOS would find them.
#pragma once

#include <cstdint>

#include "shared/platform/io_codes.h"
#include "shared/platform/posix/directory_cache.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

enum class PathPurpose : std::uint8_t {
  ExistingFile,       // reading, deleting: the file itself must be there
  ExistingOrNewFile,  // writing: only its directories must be there
};

// Gives every component of `path` (POSIX form) that does not exist as
// written the spelling of the first entry in byte order that matches it
// ignoring case. Gives 0; 2 when the last component is missing and the file
// must exist (a new file keeps the last name as written); 3 when a directory
// of the path is missing or is no directory (a path that ends in "/" names
// a directory); or the code of a directory that cannot be read. A name
// missing as written from a directory that may be entered but not listed
// counts as missing. The listings read on the way are kept in `listings`.
IoCode resolveCase(DirectoryCache& listings, PosixPath* path, PathPurpose purpose);

// The same spelling as resolveCase would find, taken from the directory
// listings already in memory, with no call to the disk: true when every
// component is found in them (and at least one spelling changed), false
// with the path as it was otherwise. A walk over a lower-case mail tree
// thus opens each file once, under its right name, with nothing before.
bool resolveCaseFromListings(DirectoryCache& listings, PosixPath* path);

}  // namespace lark
