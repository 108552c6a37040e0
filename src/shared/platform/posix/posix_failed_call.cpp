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

namespace lark {

namespace {

// Appends what fits and drops the rest, with no terminating null. With capacity 10 and at 8,
// "pipe" leaves "pi" and gives 10, after which further calls add nothing, so takeWords can chain
// calls without checking for room.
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
  if (S_ISDIR(type)) return "a directory";
  return "a device";
}

}  // namespace

IoCode FailedCallNote::failedCall(const char* call) {
  // Saved before anything else can change errno. The reset that follows keeps an earlier refusal's
  // owner and type out of this note.
  const int error = errno;
  *this = FailedCallNote{};
  what_ = Refused::Call;
  // Only the pointer is kept, so the text must outlive the note, as a string literal does.
  call_ = call;
  error_ = error;
  return ioCodeForErrno(error);
}

IoCode FailedCallNote::refusedFileOf(unsigned owner) {
  *this = FailedCallNote{};
  what_ = Refused::FileOfOtherUser;
  error_ = EACCES;
  owner_ = owner;
  return kAccessDenied;
}

void FailedCallNote::refusedObjectOf(unsigned type, unsigned owner) {
  *this = FailedCallNote{};
  what_ = Refused::ObjectOfOtherUser;
  error_ = EACCES;
  owner_ = owner;
  // The permission bits stay in as well: takeWords tests S_IWOTH on them to choose the words for a
  // folder.
  type_ = static_cast<mode_t>(type);
}

void FailedCallNote::refusedNonFile(unsigned type) {
  *this = FailedCallNote{};
  what_ = Refused::NotAFile;
  error_ = EACCES;
  type_ = static_cast<mode_t>(type);
}

std::size_t appendUserName(unsigned user, char* out, std::size_t capacity, std::size_t at) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char names[1024];
  // pw_name points into the local buffer, so it is copied out before the return. An entry too long
  // for the buffer fails the lookup and falls back to the number, such as "user 1001".
  if (::getpwuid_r(user, &entry, names, sizeof names, &found) == 0 && found != nullptr) {
    return put(out, capacity, at, found->pw_name);
  }
  at = put(out, capacity, at, "user ");
  return put(out, capacity, at, decimalText(user).view());
}

std::size_t FailedCallNote::takeWords(char* out, std::size_t capacity) {
  // Copied first, because the note is cleared whatever the capacity: a call with room for 0
  // characters just discards it, and a second call gives 0.
  const FailedCallNote failed = *this;
  *this = FailedCallNote{};
  std::size_t n = 0;
  switch (failed.what_) {
    case Refused::Nothing:
      return 0;
    case Refused::FileOfOtherUser:
      n = put(out, capacity, 0, "a file of another user (");
      n = appendUserName(failed.owner_, out, capacity, n);
      return put(out, capacity, n, "), who alone may read it");
    case Refused::ObjectOfOtherUser:
      // Mode 041777 has the write bit for others and is worded here; 040755 lacks it and goes on
      // to "a linked folder of another user".
      if (S_ISDIR(failed.type_) && (failed.type_ & S_IWOTH) != 0) {
        // Whoever owns it, anyone may put a file there.
        n = put(out, capacity, 0, "a linked folder that every user may write (");
        n = appendUserName(failed.owner_, out, capacity, n);
        return put(out, capacity, n, "'s), not followed");
      }
      n = put(out, capacity, 0, S_ISDIR(failed.type_) ? "a linked folder" : kindOf(failed.type_));
      n = put(out, capacity, n, " of another user (");
      n = appendUserName(failed.owner_, out, capacity, n);
      return put(out, capacity, n, S_ISLNK(failed.type_) || S_ISDIR(failed.type_) ? "), not followed" : "), not used");
    case Refused::NotAFile:
      n = put(out, capacity, 0, kindOf(failed.type_));
      return put(out, capacity, n, ", not a file");
    case Refused::Call:
      break;
  }
  // Both lookups give null for an unknown errno, which then reads "unknown error" with no name in
  // brackets.
  const char* description = ::strerrordesc_np(failed.error_);
  const char* name = ::strerrorname_np(failed.error_);
  n = put(out, capacity, 0, failed.call_);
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
