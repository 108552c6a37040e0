// The permission bits of a file in a scratch directory, for the tests of
// the modes the programs give the files they write.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/scratch_dir.h"

namespace lark::testing {

inline mode_t modeOf(const ScratchDir& dir, const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(dir.file(name).c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

}  // namespace lark::testing
