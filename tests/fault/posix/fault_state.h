// What the fault-injection library and the harness share: the kinds of call
// counted, what to do at the chosen call, and the layout of the shared file
// in which the library leaves its counts.
#pragma once

#include <cstdint>

namespace lark::fault {

enum class CallKind : std::uint8_t { Open, Read, Write, Close, Fsync, Rename, Unlink };
inline constexpr int kCallKinds = 7;

inline const char* kindName(CallKind kind) {
  constexpr const char* kNames[kCallKinds] = {"open", "read", "write", "close", "fsync", "rename", "unlink"};
  return kNames[static_cast<int>(kind)];
}

enum class FaultMode : std::uint8_t {
  Count,  // count only
  Fail,   // the chosen call fails with the chosen errno
  Kill,   // SIGKILL instead of the chosen call: no cleanup, as at a power loss
  Break,  // SIGINT, then the chosen call goes ahead
};

struct FaultState {
  std::uint32_t counts[kCallKinds];
  std::uint32_t injected;  // 1 once the chosen call was reached
  char what[240];          // that call, with its arguments
};

}  // namespace lark::fault
