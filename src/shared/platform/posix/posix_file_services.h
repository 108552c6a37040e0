// The file services on a POSIX system: DOS paths looked up without regard
// to case, errno turned into I/O codes, and rewrites that replace a file
// only once its new content is complete and on the disk.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "shared/platform/file_description.h"
#include "shared/platform/system_file_services.h"

namespace lark {

using PosixFileServices = SystemFileServices;

// How many times a directory has been read from the disk for a lookup.
[[nodiscard]] inline std::uint64_t directoryListings(const PosixFileServices& services) {
  return services.state().names.listingsRead();
}

// What a file of the mode st_mode gives is, in the terms of the trust
// checks: for an open file, and for a path as stat (following links) or
// lstat finds it.
inline FileKind fileKindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  return S_ISCHR(mode) ? FileKind::CharacterDevice : FileKind::Other;
}

// Notes for the message of a stop the words of an access refused (code 5)
// beyond its code, as the calls through `names` left them: a link, pipe or device of another user that a
// judgement of symbolic_links.h refused, or a directory (error EISDIR) in
// place of a file.
void noteRefusal(FileServices& services, SystemNames& names, IoCode code, int error);

}  // namespace lark
