// The note of the latest failed call, and its words: "ftruncate failed:
// Operation not permitted (EPERM)".
#include "shared/platform/posix/posix_failed_call.h"

#include <pwd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shared/platform/decimal_text.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/system_commit_files.h"

namespace lark {

namespace {

struct FailedCall {
  const char* call = nullptr;  // none for a file of another user
  int error = 0;
  bool ofOtherUser = false;
  unsigned owner = 0;
};

// Like errno, one per process: the run is one thread.
constinit FailedCall gFailedCall;

std::size_t put(char* out, std::size_t capacity, std::size_t at, std::string_view text) {
  for (char c : text) {
    if (at < capacity) out[at++] = c;
  }
  return at;
}

}  // namespace

IoCode failedCall(const char* call) {
  const int error = errno;
  gFailedCall = FailedCall{call, error};
  return ioCodeForErrno(error);
}

IoCode refusedFileOf(unsigned owner) {
  gFailedCall = FailedCall{nullptr, EACCES, true, owner};
  return kAccessDenied;
}

std::size_t appendUserName(unsigned user, char* out, std::size_t capacity, std::size_t at) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char names[1024];
  if (::getpwuid_r(user, &entry, names, sizeof names, &found) == 0 && found != nullptr) {
    return put(out, capacity, at, found->pw_name);
  }
  at = put(out, capacity, at, "user ");
  return put(out, capacity, at, decimalText(user).view());
}

std::size_t sys::takeFailedCallWords(char* out, std::size_t capacity) {
  const FailedCall failed = gFailedCall;
  gFailedCall = FailedCall{};
  if (failed.ofOtherUser) {
    std::size_t n = put(out, capacity, 0, "a file of another user (");
    n = appendUserName(failed.owner, out, capacity, n);
    return put(out, capacity, n, "), who alone may read it");
  }
  if (failed.call == nullptr) return 0;
  const char* description = ::strerrordesc_np(failed.error);
  const char* name = ::strerrorname_np(failed.error);
  std::size_t n = put(out, capacity, 0, failed.call);
  n = put(out, capacity, n, " failed: ");
  n = put(out, capacity, n, description != nullptr ? description : "unknown error");
  if (name != nullptr) {
    n = put(out, capacity, n, " (");
    n = put(out, capacity, n, name);
    n = put(out, capacity, n, ")");
  }
  return n;
}

}  // namespace lark
