// The access lists of files on Linux, read and removed through their
// extended attribute "system.posix_acl_access": a 4-byte version, then
// 8-byte entries (tag, permissions, id), little-endian.
#include "shared/platform/posix/access_lists.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace lark {

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr std::uint32_t kListVersion = 2;
constexpr std::uint16_t kOwningGroupTag = 0x04;
constexpr std::uint16_t kWritePermission = 0x02;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 8;
// A list longer than this is not read: the group is then taken not to write.
constexpr std::size_t kListCapacity = kHeaderBytes + 64 * kEntryBytes;

std::uint32_t littleEndianAt(const unsigned char* bytes, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i) value = (value << 8U) | bytes[i - 1];
  return value;
}

bool noList(int error) { return error == ENODATA || error == ENOTSUP; }  // ENOTSUP is EOPNOTSUPP on Linux

// The tags of the entries beyond the owner's, the owning group's and the
// others': a named user, a named group, the mask.
bool isExtendedTag(std::uint32_t tag) {
  constexpr std::uint32_t kNamedUserTag = 0x02;
  constexpr std::uint32_t kNamedGroupTag = 0x08;
  constexpr std::uint32_t kMaskTag = 0x10;
  return tag == kNamedUserTag || tag == kNamedGroupTag || tag == kMaskTag;
}

}  // namespace

bool owningGroupMayWrite(const char* path, const struct stat& info) {
  const bool modeSays = (info.st_mode & S_IWGRP) != 0;
  if (!modeSays) return false;  // the mask bounds the owning group's entry too
  unsigned char list[kListCapacity];
  const ssize_t size = ::getxattr(path, kAccessList, list, sizeof list);
  if (size < 0) return noList(errno);
  const auto bytes = static_cast<std::size_t>(size);
  if (bytes < kHeaderBytes || littleEndianAt(list, 4) != kListVersion) return false;
  for (std::size_t at = kHeaderBytes; at + kEntryBytes <= bytes; at += kEntryBytes) {
    if (littleEndianAt(list + at, 2) == kOwningGroupTag) {
      return (littleEndianAt(list + at + 2, 2) & kWritePermission) != 0;
    }
  }
  return false;
}

bool carriesExtendedAccessList(int fd) {
  unsigned char list[kListCapacity];
  const ssize_t size = ::fgetxattr(fd, kAccessList, list, sizeof list);
  if (size < 0) return !noList(errno);
  const auto bytes = static_cast<std::size_t>(size);
  if (bytes < kHeaderBytes || littleEndianAt(list, 4) != kListVersion) return true;
  for (std::size_t at = kHeaderBytes; at + kEntryBytes <= bytes; at += kEntryBytes) {
    if (isExtendedTag(littleEndianAt(list + at, 2))) return true;
  }
  return false;
}

bool dropAccessList(int fd) { return ::fremovexattr(fd, kAccessList) == 0 || noList(errno); }

}  // namespace lark
