// Test-only preload library: refuses one read-only open, one rename or one
// unlink of a named file, as the system refuses a file that is there but
// cannot be opened at the moment, or a rename or unlink on a failing disk;
// or one open of a named directory for listing it.
// LARK_REFUSE="<call>:<name>:<errno>:<n>", call "open", "rename",
// "unlink" or "list": the n-th
// such call (from 1) on a path whose last component is <name> (for a
// rename, the new name) fails with that errno.
//
// It can also hold a program in a call that waits, as the open of a pipe or
// a file on a dead network drive waits: LARK_HOLD="<name>" makes the first
// read-only open of that name create the file LARK_HOLD_MARK (so that a test
// knows the program waits), then wait in a read of a pipe that nobody
// writes. A signal that interrupts that read makes the open fail with EINTR;
// a signal whose handler asks for the call to be restarted leaves it waiting.
// LARK_DELAY="<name>:<milliseconds>" instead makes that open take so long
// (marking LARK_HOLD_MARK as it starts), then go ahead: a long walk, for
// a test that starts another program meanwhile.
//
// LARK_QUICK_PAUSES (set to anything) makes every nanosleep return at once,
// as if its time had passed: a wait of a minute, such as a run's wait for
// the setup lock, ends after its attempts without the minute.
//
// LARK_AS_USER="<uid>:<gid>" makes a program started as root run as that
// user, with no other group, from its start: a second user of a setup.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): POSIX nanosleep
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call : unsigned char { None, Open, Rename, Unlink, List };

struct Refusal {
  Call call = Call::None;
  char name[256] = {};
  int error = 0;
  int remaining = 0;  // calls on the name still to let through, plus one
};

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool parse(Refusal& wanted) {
  const char* setting = std::getenv("LARK_REFUSE");
  if (setting == nullptr) return false;
  if (startsWith(setting, "open:")) {
    wanted.call = Call::Open;
  } else if (startsWith(setting, "rename:")) {
    wanted.call = Call::Rename;
  } else if (startsWith(setting, "unlink:")) {
    wanted.call = Call::Unlink;
  } else if (startsWith(setting, "list:")) {
    wanted.call = Call::List;
  } else {
    return false;
  }
  const char* name = std::strchr(setting, ':') + 1;
  const char* colon = std::strchr(name, ':');
  if (colon == nullptr || static_cast<std::size_t>(colon - name) >= sizeof wanted.name) return false;
  std::memcpy(wanted.name, name, static_cast<std::size_t>(colon - name));
  char* end = nullptr;
  wanted.error = static_cast<int>(std::strtol(colon + 1, &end, 10));
  wanted.remaining = *end == ':' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 1;
  return wanted.error > 0 && wanted.remaining > 0;
}

Refusal& refusal() {
  static Refusal value;
  static const bool active = parse(value);
  if (!active) value.remaining = 0;
  return value;
}

bool hasLastComponent(const char* path, const char* name) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

// True, with errno set, when this call is the one to refuse.
bool refuses(Call call, const char* path) {
  Refusal& wanted = refusal();
  if (wanted.remaining == 0 || wanted.call != call) return false;
  if (!hasLastComponent(path, wanted.name) || --wanted.remaining != 0) return false;
  errno = wanted.error;
  return true;
}

using OpenCall = int (*)(const char*, int, ...);
using ReadCall = ssize_t (*)(int, void*, size_t);
using SleepCall = int (*)(const struct timespec*, struct timespec*);

// The system's nanosleep, for the pauses of this library itself.
int realNanosleep(const struct timespec* wanted, struct timespec* left) {
  return reinterpret_cast<SleepCall>(dlsym(RTLD_NEXT, "nanosleep"))(wanted, left);
}

void createMark() {
  const char* mark = std::getenv("LARK_HOLD_MARK");
  if (mark == nullptr) return;
  int marker = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "open"))(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (marker >= 0) close(marker);
}

// Waits for a signal in the open of the held name; false, with errno EINTR,
// once a signal has ended the wait.
bool holdsOpen(const char* path) {
  static bool held = false;
  const char* name = std::getenv("LARK_HOLD");
  if (held || name == nullptr || !hasLastComponent(path, name)) return false;
  held = true;
  int ends[2];
  if (pipe(ends) != 0) return false;
  createMark();
  char byte = 0;
  ssize_t got = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"))(ends[0], &byte, 1);
  int error = errno;
  close(ends[0]);
  close(ends[1]);
  errno = error;
  return got < 0 && error == EINTR;
}

// Makes the first open of the delayed name take its time.
void delayOpen(const char* path) {
  static bool delayed = false;
  const char* setting = std::getenv("LARK_DELAY");
  const char* colon = setting != nullptr ? std::strchr(setting, ':') : nullptr;
  if (delayed || colon == nullptr) return;
  char name[256] = {};
  if (static_cast<std::size_t>(colon - setting) >= sizeof name) return;
  std::memcpy(name, setting, static_cast<std::size_t>(colon - setting));
  if (!hasLastComponent(path, name)) return;
  delayed = true;
  createMark();
  long milliseconds = std::strtol(colon + 1, nullptr, 10);
  struct timespec left {
    milliseconds / 1000, (milliseconds % 1000) * 1000000L
  };
  while (realNanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool refusesOpen(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY) return false;
  if ((flags & O_DIRECTORY) != 0) return refuses(Call::List, path);
  delayOpen(path);
  return holdsOpen(path) || refuses(Call::Open, path);
}

using OpenAtCall = int (*)(int, const char*, int, ...);
using RenameCall = int (*)(const char*, const char*);
using UnlinkCall = int (*)(const char*);

int openThrough(const char* symbol, const char* path, int flags, mode_t mode) {
  if (refusesOpen(path, flags)) return -1;
  return reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, symbol))(path, flags, mode);
}

// The mode argument is there only when a file may be created.
mode_t modeArgument(int flags, va_list arguments) {
  // The analyzer does not follow a va_list handed over by value.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// Becomes the user named in LARK_AS_USER; ends the process when it cannot.
__attribute__((constructor)) void becomeUser() {
  const char* user = std::getenv("LARK_AS_USER");
  if (user == nullptr) return;
  char* end = nullptr;
  const auto uid = static_cast<uid_t>(std::strtoul(user, &end, 10));
  const auto gid = static_cast<gid_t>(std::strtoul(end + (*end == ':' ? 1 : 0), &end, 10));
  if (*end != '\0' || setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) std::_Exit(250);
}

}  // namespace

// The parameter names differ from those of the system's declarations.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openThrough("open", path, flags, mode);
}

// On 64-bit systems the two are the same call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirFd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  if (refusesOpen(path, flags)) return -1;
  return reinterpret_cast<OpenAtCall>(dlsym(RTLD_NEXT, "openat"))(dirFd, path, flags, mode);
}

int nanosleep(const struct timespec* wanted, struct timespec* left) {
  if (std::getenv("LARK_QUICK_PAUSES") != nullptr) return 0;
  return realNanosleep(wanted, left);
}

int rename(const char* from, const char* to) {
  if (refuses(Call::Rename, to)) return -1;
  return reinterpret_cast<RenameCall>(dlsym(RTLD_NEXT, "rename"))(from, to);
}

int unlink(const char* path) {
  if (refuses(Call::Unlink, path)) return -1;
  return reinterpret_cast<UnlinkCall>(dlsym(RTLD_NEXT, "unlink"))(path);
}

// The programs are built with _FORTIFY_SOURCE, which turns an open without
// a mode into these checked entry points: the same opens.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __open_2(const char* path, int flags) { return openThrough("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return openThrough("open", path, flags, 0); }
int __openat_2(int dirFd, const char* path, int flags) {
  if (refusesOpen(path, flags)) return -1;
  return reinterpret_cast<OpenAtCall>(dlsym(RTLD_NEXT, "openat"))(dirFd, path, flags);
}
int __openat64_2(int dirFd, const char* path, int flags) { return __openat_2(dirFd, path, flags); }
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
