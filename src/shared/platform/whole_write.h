// The loop of a write, the same on every system: the system's call takes
// what it takes and is called again for the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/platform/io_codes.h"

namespace lark {

// Hands bytes to put(bytes, count, &taken), which gives an I/O code and how
// many it took, until all are taken or it fails. A call that takes none
// means a full disk (101) for a file; a device (isDevice()) that takes
// less has taken what it takes, and the write counts as done.
template <typename Put, typename IsDevice>
IoCode writeWhole(const std::uint8_t* bytes, std::size_t count, Put put, IsDevice isDevice) {
  for (std::size_t done = 0; done < count;) {
    std::size_t taken = 0;
    IoCode code = put(bytes + done, count - done, &taken);
    if (code != kIoOk) return code;
    if (taken > 0) {
      done += taken;
    } else {
      return isDevice() ? kIoOk : kDiskWriteError;
    }
  }
  return kIoOk;
}

}  // namespace lark
