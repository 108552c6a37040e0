// Holds a lock of a setup as another run would, until released: the lock
// file "LARK-RUN.LCK" of a directory (made 0600, and removed at the
// release, as a run does); or a flock on a database file itself, as anyone who may
// read it could take.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace lark::testing {

class HeldLock {
 public:
  // The lock of the directory dir.
  static HeldLock ofDirectory(const std::string& dir) { return {dir + "/LARK-RUN.LCK", true}; }
  // A flock on the database at path, which is no part of a run's lock.
  static HeldLock ofDatabase(const std::string& path) { return {path, false}; }

  ~HeldLock() { release(); }
  HeldLock(HeldLock&& other) noexcept : path_(std::move(other.path_)), made_(other.made_), fd_(other.fd_) {
    other.fd_ = -1;
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  HeldLock& operator=(HeldLock&&) = delete;

  void release() {
    if (fd_ < 0) return;
    if (made_) unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
  }

 private:
  HeldLock(std::string path, bool make)
      : path_(std::move(path)),
        made_(make),
        fd_(open(path_.c_str(), O_RDONLY | O_CLOEXEC | (make ? O_CREAT : 0), 0600)) {
    EXPECT_GE(fd_, 0) << path_;
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path_;
  }

  std::string path_;
  bool made_;
  int fd_;
};

}  // namespace lark::testing
