// The note of the latest failed call or refusal, and its words: "ftruncate
// failed: Operation not permitted (EPERM)", "a symbolic link of another user
// (sysop), not followed".
#include "shared/platform/posix/posix_failed_call.h"

#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "shared/platform/decimal_text.h"
#include "shared/platform/posix/posix_error_codes.h"
#include "shared/platform/system_commit_files.h"

namespace lark {

namespace {

// What was refused: nothing, a call that failed, or a file or an object of
// another user.
enum class Refused : unsigned char { Nothing, Call, FileOfOtherUser, ObjectOfOtherUser };

struct FailedCall {
  Refused what = Refused::Nothing;
  const char* call = nullptr;
  int error = 0;
  unsigned owner = 0;
  mode_t type = 0;  // of the object
};

// Like errno, one per process: the run is one thread.
constinit FailedCall gFailedCall;

std::size_t put(char* out, std::size_t capacity, std::size_t at, std::string_view text) {
  for (char c : text) {
    if (at < capacity) out[at++] = c;
  }
  return at;
}

std::string_view kindOf(mode_t type) {
  if (S_ISLNK(type)) return "a symbolic link";
  if (S_ISFIFO(type)) return "a pipe";
  if (S_ISSOCK(type)) return "a socket";
  return "a device";
}

}  // namespace

IoCode failedCall(const char* call) {
  const int error = errno;
  gFailedCall = FailedCall{Refused::Call, call, error};
  return ioCodeForErrno(error);
}

IoCode refusedFileOf(unsigned owner) {
  gFailedCall = FailedCall{Refused::FileOfOtherUser, nullptr, EACCES, owner};
  return kAccessDenied;
}

void refusedObjectOf(unsigned type, unsigned owner) {
  gFailedCall = FailedCall{Refused::ObjectOfOtherUser, nullptr, EACCES, owner, static_cast<mode_t>(type)};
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
  std::size_t n = 0;
  switch (failed.what) {
    case Refused::Nothing:
      return 0;
    case Refused::FileOfOtherUser:
      n = put(out, capacity, 0, "a file of another user (");
      n = appendUserName(failed.owner, out, capacity, n);
      return put(out, capacity, n, "), who alone may read it");
    case Refused::ObjectOfOtherUser:
      n = put(out, capacity, 0, kindOf(failed.type));
      n = put(out, capacity, n, " of another user (");
      n = appendUserName(failed.owner, out, capacity, n);
      return put(out, capacity, n, S_ISLNK(failed.type) ? "), not followed" : "), not used");
    case Refused::Call:
      break;
  }
  const char* description = ::strerrordesc_np(failed.error);
  const char* name = ::strerrorname_np(failed.error);
  n = put(out, capacity, 0, failed.call);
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
