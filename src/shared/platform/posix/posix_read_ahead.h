// The read-ahead block of a file opened for reading: the POSIX services read
// a file in blocks of this size and hand the bytes out in whatever pieces
// the caller asks for, so that a message file of a few hundred bytes costs
// one read however small the caller's buffer is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/platform/io_codes.h"

namespace lark {

inline constexpr std::uint32_t kReadAheadSize = 4096;
// A request of this many bytes or more, with nothing held, is read
// straight into the caller's buffer: it is worth a call of its own, and a
// copy through the block would only cost time.
inline constexpr std::size_t kDirectReadSize = 1024;

struct ReadAhead {
  std::uint8_t bytes[kReadAheadSize] = {};
  std::uint32_t position = 0;  // next byte to hand out
  std::uint32_t count = 0;     // bytes held
  IoCode failure = kIoOk;      // a failed read not yet reported to the caller

  void clear() {
    position = 0;
    count = 0;
    failure = kIoOk;
  }

  // Reads the next block from fd. Gives the read's errno, 0 when it worked.
  int fill(int fd);

  // Gives the caller up to capacity bytes: held ones first, then from fd.
  // A failure recorded by an earlier fill is reported now, once.
  IoCode take(int fd, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead);
};

}  // namespace lark
