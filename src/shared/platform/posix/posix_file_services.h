// The file services on a POSIX system: DOS paths looked up without regard
// to case, errno turned into I/O codes, and rewrites that replace a file
// only once its new content is complete and on the disk.
#pragma once

#include <cstdint>

#include "shared/platform/system_file_services.h"

namespace lark {

using PosixFileServices = SystemFileServices;

// How many times a directory has been read from the disk for a lookup.
[[nodiscard]] inline std::uint64_t directoryListings(const PosixFileServices& services) {
  return services.state().names.listingsRead();
}

}  // namespace lark
