// Test-only LD_PRELOAD library: counts the file system calls of a program
// under test and, at the k-th call of one kind, fails it with a chosen errno,
// kills the process outright (SIGKILL) or delivers a keyboard break (SIGINT).
// Settings come from the environment; the counts and what was injected go to
// a small shared file, so they survive an _Exit or a SIGKILL. With
// LARK_FAULT_USER="<uid>:<gid>:<extra gid>" the program runs as that user
// (started as root), for setups whose files a replacement cannot keep.
// With LARK_FAULT_FAT=1 the files act as a FUSE FAT driver's do: every
// chmod and chown fails with ENOSYS, and an ftruncate that does not shrink
// the file with EPERM (neither is counted).
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault/posix/fault_state.h"

namespace {

using lark::fault::CallKind;
using lark::fault::FaultMode;
using lark::fault::FaultState;

struct Settings {
  bool fat = false;  // no modes, no owners, no ftruncate but to shrink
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

// Becomes the user named in LARK_FAULT_USER; ends the process when it cannot.
void becomeUser() {
  const char* user = std::getenv("LARK_FAULT_USER");
  if (user == nullptr) return;
  char* end = nullptr;
  const auto uid = static_cast<uid_t>(std::strtoul(user, &end, 10));
  const auto gid = static_cast<gid_t>(std::strtoul(end + (*end == ':' ? 1 : 0), &end, 10));
  const auto extra = static_cast<gid_t>(std::strtoul(end + (*end == ':' ? 1 : 0), &end, 10));
  const gid_t groups[] = {extra};
  if (*end != '\0' || setgroups(1, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0) std::_Exit(250);
}

__attribute__((constructor)) void setUp() {
  const char* path = std::getenv("LARK_FAULT_STATE");
  if (path == nullptr) return;
  int fd = realFunction<int (*)(const char*, int, ...)>("open")(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(FaultState)) == 0) {
    void* mapped = mmap(nullptr, sizeof(FaultState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) gSettings.state = static_cast<FaultState*>(mapped);
  }
  realFunction<int (*)(int)>("close")(fd);
  gSettings.mode = modeFrom(std::getenv("LARK_FAULT_MODE"));
  const char* fat = std::getenv("LARK_FAULT_FAT");
  gSettings.fat = fat != nullptr && std::strcmp(fat, "1") == 0;
  const char* kind = std::getenv("LARK_FAULT_KIND");
  for (int k = 0; kind != nullptr && k < lark::fault::kCallKinds; ++k) {
    if (std::strcmp(kind, lark::fault::kindName(static_cast<CallKind>(k))) == 0)
      gSettings.kind = static_cast<CallKind>(k);
  }
  const char* index = std::getenv("LARK_FAULT_INDEX");
  gSettings.index = index != nullptr ? static_cast<unsigned>(std::strtoul(index, nullptr, 10)) : 0;
  const char* error = std::getenv("LARK_FAULT_ERRNO");
  gSettings.error = error != nullptr ? static_cast<int>(std::strtol(error, nullptr, 10)) : EIO;
  becomeUser();  // the shared file stays mapped
}

// What the caller should do with this call.
enum class Verdict { Proceed, Fail };

// Counts the call; at the chosen one records what it was and acts.
// describe(buffer, size) names the call for the harness's report.
template <typename Describe>
Verdict strike(CallKind kind, bool creates, Describe describe) {
  FaultState* state = gSettings.state;
  if (state == nullptr) return Verdict::Proceed;
  unsigned n = ++state->counts[static_cast<int>(kind)];
  if (gSettings.mode == FaultMode::Count || kind != gSettings.kind || n != gSettings.index) return Verdict::Proceed;
  // ENOENT stands for a missing directory or a vanished file: only an open
  // that creates can meet it for a file that exists.
  if (gSettings.mode == FaultMode::Fail && gSettings.error == ENOENT && kind == CallKind::Open && !creates) {
    return Verdict::Proceed;
  }
  describe(state->what, sizeof state->what);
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

int refuse(int error) {
  errno = error;
  return -1;
}

template <typename Function>
Function& realFunctionOnce(Function& cache, const char* name) {
  if (cache == nullptr) cache = realFunction<Function>(name);
  return cache;
}

// The opens, one kind whatever the entry point: struck before the real call.
template <typename Call>
int strikeOpen(const char* name, const char* path, int flags, Call call) {
  const bool creates = (flags & O_CREAT) != 0;
  auto describe = [&](char* out, std::size_t n) { (void)std::snprintf(out, n, "%s(%s, 0x%x)", name, path, flags); };
  if (strike(CallKind::Open, creates, describe) == Verdict::Fail) return fail();
  return call();
}

template <typename Call>
ssize_t strikeTransfer(CallKind kind, const char* name, int fd, std::size_t count, Call call) {
  auto describe = [&](char* out, std::size_t n) { (void)std::snprintf(out, n, "%s(%d, %zu)", name, fd, count); };
  if (strike(kind, false, describe) == Verdict::Fail) return fail();
  return call();
}

// The analyzer does not follow a va_list handed over by value.
mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;  // NOLINT(clang-analyzer-valist.Uninitialized)
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using ReadFunction = ssize_t (*)(int, void*, std::size_t);
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);
using DescriptorFunction = int (*)(int);
using RenameFunction = int (*)(const char*, const char*);
using UnlinkFunction = int (*)(const char*);

OpenFunction gOpen = nullptr;
OpenFunction gOpen64 = nullptr;
OpenAtFunction gOpenAt = nullptr;
ReadFunction gRead = nullptr;
WriteFunction gWrite = nullptr;
DescriptorFunction gClose = nullptr;
DescriptorFunction gFsync = nullptr;
RenameFunction gRename = nullptr;
UnlinkFunction gUnlink = nullptr;

}  // namespace

// The C library's own declarations name the parameters differently, and the
// opens are variadic as declared there.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,cert-dcl50-cpp)
extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return strikeOpen("open", path, flags, [&] { return realFunctionOnce(gOpen, "open")(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return strikeOpen("open", path, flags, [&] { return realFunctionOnce(gOpen64, "open64")(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return strikeOpen("openat", path, flags, [&] { return realFunctionOnce(gOpenAt, "openat")(dir, path, flags, mode); });
}

ssize_t read(int fd, void* buffer, std::size_t count) {
  return strikeTransfer(CallKind::Read, "read", fd, count,
                        [&] { return realFunctionOnce(gRead, "read")(fd, buffer, count); });
}

ssize_t write(int fd, const void* buffer, std::size_t count) {
  return strikeTransfer(CallKind::Write, "write", fd, count,
                        [&] { return realFunctionOnce(gWrite, "write")(fd, buffer, count); });
}

int close(int fd) {
  auto describe = [&](char* out, std::size_t n) { (void)std::snprintf(out, n, "close(%d)", fd); };
  if (strike(CallKind::Close, false, describe) == Verdict::Fail) {
    realFunctionOnce(gClose, "close")(fd);  // as on Linux, the descriptor is gone even when close fails
    return fail();
  }
  return realFunctionOnce(gClose, "close")(fd);
}

int fsync(int fd) {
  auto describe = [&](char* out, std::size_t n) { (void)std::snprintf(out, n, "fsync(%d)", fd); };
  if (strike(CallKind::Fsync, false, describe) == Verdict::Fail) return fail();
  return realFunctionOnce(gFsync, "fsync")(fd);
}

int rename(const char* from, const char* to) {
  auto describe = [&](char* out, std::size_t n) { (void)std::snprintf(out, n, "rename(%s, %s)", from, to); };
  if (strike(CallKind::Rename, false, describe) == Verdict::Fail) return fail();
  return realFunctionOnce(gRename, "rename")(from, to);
}

int unlink(const char* path) {
  auto describe = [&](char* out, std::size_t n) { (void)std::snprintf(out, n, "unlink(%s)", path); };
  if (strike(CallKind::Unlink, false, describe) == Verdict::Fail) return fail();
  return realFunctionOnce(gUnlink, "unlink")(path);
}

// A FAT file system keeps no modes and no owners.
int fchmod(int fd, mode_t mode) {
  if (gSettings.fat) return refuse(ENOSYS);
  return realFunction<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int chmod(const char* path, mode_t mode) {
  if (gSettings.fat) return refuse(ENOSYS);
  return realFunction<int (*)(const char*, mode_t)>("chmod")(path, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (gSettings.fat) return refuse(ENOSYS);
  return realFunction<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int chown(const char* path, uid_t owner, gid_t group) {
  if (gSettings.fat) return refuse(ENOSYS);
  return realFunction<int (*)(const char*, uid_t, gid_t)>("chown")(path, owner, group);
}

// The FUSE FAT driver cuts a file only to make it shorter.
int ftruncate(int fd, off_t length) {
  struct stat info {};
  if (gSettings.fat && fstat(fd, &info) == 0 && length >= info.st_size) return refuse(EPERM);
  return realFunction<int (*)(int, off_t)>("ftruncate")(fd, length);
}

// The programs are built with _FORTIFY_SOURCE, which turns an open without
// a mode and a read into a buffer of known size into these checked entry
// points; they are the same calls and are counted and struck as such.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __open_2(const char* path, int flags) {
  return strikeOpen("open", path, flags, [&] { return realFunctionOnce(gOpen, "open")(path, flags); });
}
int __open64_2(const char* path, int flags) {
  return strikeOpen("open", path, flags, [&] { return realFunctionOnce(gOpen64, "open64")(path, flags); });
}
int __openat_2(int dir, const char* path, int flags) {
  return strikeOpen("openat", path, flags, [&] { return realFunctionOnce(gOpenAt, "openat")(dir, path, flags); });
}
int __openat64_2(int dir, const char* path, int flags) { return __openat_2(dir, path, flags); }
ssize_t __read_chk(int fd, void* buffer, std::size_t count, std::size_t size) {
  if (count > size) std::abort();  // as the C library's check does
  return strikeTransfer(CallKind::Read, "read", fd, count,
                        [&] { return realFunctionOnce(gRead, "read")(fd, buffer, count); });
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name,cert-dcl50-cpp)
