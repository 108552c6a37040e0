// Test-only LD_PRELOAD library: counts the file system calls of a program
// under test and, at the k-th call of one kind, fails it with a chosen errno,
// kills the process outright (SIGKILL) or delivers a keyboard break (SIGINT).
// Settings come from the environment; the counts and what was injected go to
// a small shared file, so they survive an _Exit or a SIGKILL.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault/fault_state.h"

namespace {

using lark::fault::CallKind;
using lark::fault::FaultMode;
using lark::fault::FaultState;

struct Settings {
  FaultMode mode = FaultMode::Count;
  CallKind kind = CallKind::Open;
  unsigned index = 0;  // the 1-based call of `kind` to strike
  int error = 0;
  FaultState* state = nullptr;
};

Settings gSettings;

template <typename Function>
Function realFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

FaultMode modeFrom(const char* text) {
  if (text == nullptr) return FaultMode::Count;
  if (std::strcmp(text, "fail") == 0) return FaultMode::Fail;
  if (std::strcmp(text, "kill") == 0) return FaultMode::Kill;
  if (std::strcmp(text, "break") == 0) return FaultMode::Break;
  return FaultMode::Count;
}

__attribute__((constructor)) void setUp() {
  const char* path = std::getenv("LARK_FAULT_STATE");
  if (path == nullptr) return;
  using OpenFunction = int (*)(const char*, int, ...);
  int fd = realFunction<OpenFunction>("open")(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(FaultState)) == 0) {
    void* mapped = mmap(nullptr, sizeof(FaultState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) gSettings.state = static_cast<FaultState*>(mapped);
  }
  realFunction<int (*)(int)>("close")(fd);
  gSettings.mode = modeFrom(std::getenv("LARK_FAULT_MODE"));
  const char* kind = std::getenv("LARK_FAULT_KIND");
  for (int k = 0; kind != nullptr && k < lark::fault::kCallKinds; ++k) {
    if (std::strcmp(kind, lark::fault::kindName(static_cast<CallKind>(k))) == 0) gSettings.kind = static_cast<CallKind>(k);
  }
  const char* index = std::getenv("LARK_FAULT_INDEX");
  gSettings.index = index != nullptr ? static_cast<unsigned>(std::strtoul(index, nullptr, 10)) : 0;
  const char* error = std::getenv("LARK_FAULT_ERRNO");
  gSettings.error = error != nullptr ? std::atoi(error) : EIO;
}

// What the caller should do with this call.
enum class Verdict { Proceed, Fail };

// Counts the call; at the chosen one records what it was and acts. `what`
// describes the call for the harness's report.
Verdict strike(CallKind kind, bool creates, const char* format, ...) {
  FaultState* state = gSettings.state;
  if (state == nullptr) return Verdict::Proceed;
  unsigned n = ++state->counts[static_cast<int>(kind)];
  if (gSettings.mode == FaultMode::Count || kind != gSettings.kind || n != gSettings.index) return Verdict::Proceed;
  // ENOENT stands for a missing directory or a vanished file: only an open
  // that creates can meet it for a file that exists.
  if (gSettings.mode == FaultMode::Fail && gSettings.error == ENOENT && kind == CallKind::Open && !creates) {
    return Verdict::Proceed;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(state->what, sizeof state->what, format, args);
  va_end(args);
  state->injected = 1;
  switch (gSettings.mode) {
    case FaultMode::Kill:
      kill(getpid(), SIGKILL);
      break;
    case FaultMode::Break:
      kill(getpid(), SIGINT);
      return Verdict::Proceed;
    default:
      break;
  }
  return Verdict::Fail;
}

int fail() {
  errno = gSettings.error;
  return -1;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (strike(CallKind::Open, (flags & O_CREAT) != 0, "open(%s, 0x%x)", path, flags) == Verdict::Fail) return fail();
  static auto real = realFunction<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (strike(CallKind::Open, (flags & O_CREAT) != 0, "open(%s, 0x%x)", path, flags) == Verdict::Fail) return fail();
  static auto real = realFunction<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (strike(CallKind::Open, (flags & O_CREAT) != 0, "openat(%s, 0x%x)", path, flags) == Verdict::Fail) return fail();
  static auto real = realFunction<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (strike(CallKind::Read, false, "read(%d, %zu)", fd, count) == Verdict::Fail) return fail();
  static auto real = realFunction<ssize_t (*)(int, void*, size_t)>("read");
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (strike(CallKind::Write, false, "write(%d, %zu)", fd, count) == Verdict::Fail) return fail();
  static auto real = realFunction<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buffer, count);
}

int close(int fd) {
  static auto real = realFunction<int (*)(int)>("close");
  if (strike(CallKind::Close, false, "close(%d)", fd) == Verdict::Fail) {
    real(fd);  // as on Linux, the descriptor is gone even when close fails
    return fail();
  }
  return real(fd);
}

int fsync(int fd) {
  if (strike(CallKind::Fsync, false, "fsync(%d)", fd) == Verdict::Fail) return fail();
  static auto real = realFunction<int (*)(int)>("fsync");
  return real(fd);
}

int rename(const char* from, const char* to) {
  if (strike(CallKind::Rename, false, "rename(%s, %s)", from, to) == Verdict::Fail) return fail();
  static auto real = realFunction<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int unlink(const char* path) {
  if (strike(CallKind::Unlink, false, "unlink(%s)", path) == Verdict::Fail) return fail();
  static auto real = realFunction<int (*)(const char*)>("unlink");
  return real(path);
}

}  // extern "C"
