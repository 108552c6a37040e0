// FileDescription: what the system tells of an open file, in the terms of
// the programs' trust checks, the same on every system.
#pragma once

#include <cstdint>

namespace lark {

enum class FileKind : std::uint8_t { Regular, Directory, SymbolicLink, CharacterDevice, Other };

struct FileDescription {
  FileKind kind = FileKind::Other;
  // Owned by the user running, or by root. Windows leaves access to a
  // file's ACL, which the programs do not read: always true there.
  bool ownedByRunner = true;
  bool othersMayWrite = false;  // its group or everyone may write it; never said on Windows
  std::uint32_t links = 1;      // the names the file has
};

}  // namespace lark
