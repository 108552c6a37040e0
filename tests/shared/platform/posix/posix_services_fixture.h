// Shared pieces of the POSIX file-service tests: a scratch directory with a
// fresh set of services, whole-file helpers that go through the services,
// and child processes for what must not touch the test program itself
// (resource limits, another user).
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "shared/platform/posix/posix_file_services.h"
#include "support/scratch_dir.h"

namespace lark::testing {

// The user the permission tests become when they run as root.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Runs body in a forked child; its result (0 to 255) becomes the child's
// exit status, which this gives back (-1 when the child did not exit).
inline int inChildProcess(const std::function<int()>& body) {
  (void)std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As inChildProcess, with the child running as kOtherUser, an ordinary
// user. The tests that use it run as root (and skip otherwise).
inline int asOtherUser(const std::function<int()>& body) {
  return inChildProcess([&] {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) return 250;
    return body();
  });
}

inline struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

inline std::string temporaryName(const std::string& name) { return name + ".LARK-TMP." + std::to_string(getpid()); }

class PosixServicesTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& relative) const { return dir.file(relative); }

  IoCode openCode(const std::string& p) {
    FileHandle handle = kNoHandle;
    IoCode code = services.openExisting(p.c_str(), &handle);
    if (code == kIoOk) {
      EXPECT_EQ(services.close(handle), kIoOk);
    }
    return code;
  }

  // The whole file read through the services; "<code N>" when it fails.
  std::string readThrough(const std::string& p) {
    FileHandle handle = kNoHandle;
    IoCode code = services.openExisting(p.c_str(), &handle);
    if (code != kIoOk) return "<code " + std::to_string(code) + ">";
    std::string bytes;
    std::uint8_t block[128];
    std::size_t n = 0;
    while (services.read(handle, block, sizeof block, &n) == kIoOk && n > 0) bytes.append(block, block + n);
    EXPECT_EQ(services.close(handle), kIoOk);
    return bytes;
  }

  // Writes the file through create(), write() and close(); the first code
  // that is not 0.
  IoCode rewrite(const std::string& p, const std::string& bytes) {
    FileHandle handle = kNoHandle;
    IoCode code = services.create(p.c_str(), &handle);
    if (code != kIoOk) return code;
    code = services.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    IoCode closed = services.close(handle);
    return code != kIoOk ? code : closed;
  }

  IoCode writeBytes(FileHandle handle, const std::string& bytes) {
    return services.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  ScratchDir dir;
  // Fresh for each test, listings and all: a scratch path may be the path
  // of an earlier test's directory.
  PosixFileServices services;
};

}  // namespace lark::testing
