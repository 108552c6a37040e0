// The I/O result codes that lastIoError can hold, as DOS numbered them.
#pragma once

#include <cstdint>

namespace lark {

using IoCode = std::uint16_t;

inline constexpr IoCode kIoOk = 0;
inline constexpr IoCode kFileNotFound = 2;
inline constexpr IoCode kPathNotFound = 3;
inline constexpr IoCode kTooManyOpenFiles = 4;
inline constexpr IoCode kAccessDenied = 5;
inline constexpr IoCode kDiskWriteError = 101;  // disk full
inline constexpr IoCode kFileNotNamed = 102;
inline constexpr IoCode kFileNotOpen = 103;
inline constexpr IoCode kNotOpenForReading = 104;
inline constexpr IoCode kNotOpenForWriting = 105;
inline constexpr IoCode kInvalidNumber = 106;
// Device failures: 150 plus the DOS critical-error number.
inline constexpr IoCode kWriteProtected = 150;
inline constexpr IoCode kDriveNotReady = 152;
inline constexpr IoCode kDeviceWriteFault = 160;
inline constexpr IoCode kDeviceReadFault = 161;
inline constexpr IoCode kGeneralFailure = 162;

}  // namespace lark
