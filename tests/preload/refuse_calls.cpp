// Test-only preload library: refuses one read-only open, one rename or one
// unlink of a named file, as the system refuses a file that is there but
// cannot be opened at the moment, or a rename or unlink on a failing disk;
// or one open of a named directory for listing it.
// LARK_REFUSE="<call>:<name>:<errno>:<n>", call "open", "rename",
// "unlink" or "list": the n-th
// such call (from 1) on a path whose last component is <name> (for a
// rename, the new name) fails with that errno.
#include <dlfcn.h>
#include <fcntl.h>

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

// True, with errno set, when this call is the one to refuse.
bool refuses(Call call, const char* path) {
  Refusal& wanted = refusal();
  if (wanted.remaining == 0 || wanted.call != call) return false;
  const char* slash = std::strrchr(path, '/');
  const char* last = slash != nullptr ? slash + 1 : path;
  if (std::strcmp(last, wanted.name) != 0 || --wanted.remaining != 0) return false;
  errno = wanted.error;
  return true;
}

bool refusesOpen(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY) return false;
  return refuses((flags & O_DIRECTORY) != 0 ? Call::List : Call::Open, path);
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);
using RenameCall = int (*)(const char*, const char*);
using UnlinkCall = int (*)(const char*);

int openThrough(const char* symbol, const char* path, int flags, mode_t mode) {
  if (refusesOpen(path, flags)) return -1;
  return reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, symbol))(path, flags, mode);
}

// The mode argument is there only when a file may be created.
mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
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

int rename(const char* from, const char* to) {
  if (refuses(Call::Rename, to)) return -1;
  return reinterpret_cast<RenameCall>(dlsym(RTLD_NEXT, "rename"))(from, to);
}

int unlink(const char* path) {
  if (refuses(Call::Unlink, path)) return -1;
  return reinterpret_cast<UnlinkCall>(dlsym(RTLD_NEXT, "unlink"))(path);
}

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
