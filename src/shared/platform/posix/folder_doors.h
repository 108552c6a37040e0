// The folders a run reads its files from, each kept open once it is first
// used, so that a file in one is opened relative to it: one name looked up
// per file, not its whole path, and the folder's own checks made once.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "shared/platform/posix/posix_failed_call.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

class FolderDoors {
 public:
  constexpr FolderDoors() = default;
  FolderDoors(const FolderDoors&) = delete;
  FolderDoors& operator=(const FolderDoors&) = delete;
  ~FolderDoors() { closeAll(); }

  // The descriptor of the directory `dir` (a POSIX path as spelt on disk,
  // relative to the working directory or absolute), opened at its first
  // use, when it belongs to an owner whose folders are trusted
  // (mayTrustFolderOwner in symbolic_links.h) and no user but the trusted
  // ones may add, remove or rename a name in it (see sealedFolder); -1
  // otherwise, or when it cannot be opened. errno is kept either way.
  int sealedDoor(std::string_view dir);

  // Closes every door: the working directory changed, or a name did.
  // errno is kept.
  void closeAll();

 private:
  static constexpr int kMaxDoors = 16;  // the ten mail folders and a few more
  static constexpr std::size_t kDoorPathLength = 255;

  struct Door {
    char path[kDoorPathLength] = {};
    std::uint8_t length = 0;
    int fd = -1;  // -1: the folder is not sealed, or the place is free
    bool used = false;
  };

  Door* find(std::string_view dir);

  Door doors_[kMaxDoors] = {};
  int nextPlace_ = 0;  // the place the next folder takes, in turn
};

// Whether no one but the folder's owner, root and the user running may
// change the names in the folder whose mode this is: nobody else has write
// permission. Sealed or not, a folder of an owner the trust rules of
// symbolic_links.h do not trust is no door. With an access list, the group bits are its mask, which
// bounds every user and group the list names.
[[nodiscard]] constexpr bool sealedFolder(mode_t mode) { return (mode & (S_IWGRP | S_IWOTH)) == 0; }

// openThroughTrustedLinks with open(2), the descriptor kept from programs
// the run starts and from becoming its terminal.
int openThroughTrustedLinks(FailedCallNote& note, const PosixPath& path, int flags);

// Opens the file at `path` for reading as openThroughTrustedLinks would,
// with `flags` (O_RDONLY and the like), through the door of its folder
// when that folder is sealed: with one openat of its last name, O_NOFOLLOW
// (a link is walked by hand as before), then the fstat that judges what
// was opened by the same rules. Gives the descriptor, or -1 with errno set
// (EACCES for what the rules refuse, with the refusal noted in `note`); *regular
// tells whether that fstat found a regular file (false when the file was
// opened by its path).
int openForReadingThroughDoor(FolderDoors& doors, FailedCallNote& note, const PosixPath& path, int flags,
                              bool* regular);

}  // namespace lark
