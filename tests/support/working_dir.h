// Runs a test inside a directory of its own: the programs' working files
// have fixed names relative to the current directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/scratch_dir.h"
#ifndef _WIN32
#include "shared/platform/posix/directory_cache.h"
#endif

namespace lark::testing {

class InsideScratchDir {
 public:
  // Listings of "." belong to the directory they were read in, so the POSIX
  // services drop them on the way in and out.
  InsideScratchDir() : dir_(makeDir()) {
    forgetDirectoryListings();
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    std::filesystem::current_path(dir_.path(), error);
    if (error) previous_.clear();
  }
  ~InsideScratchDir() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
#ifdef _WIN32
    if (!adopted_) (void)_putenv_s(kParentDirVariable, "");
#endif
    forgetDirectoryListings();
  }
  InsideScratchDir(const InsideScratchDir&) = delete;
  InsideScratchDir& operator=(const InsideScratchDir&) = delete;

  [[nodiscard]] const ScratchDir& dir() const { return dir_; }

 private:
  static void forgetDirectoryListings() {
#ifndef _WIN32
    forgetListings();
#endif
  }

#ifdef _WIN32
  // On Windows a death test runs in a fresh start of the test program, which
  // builds the fixture anew: this tells it the directory of the test that
  // started it, so that both look at the same files.
  static constexpr const char* kParentDirVariable = "LARK_TEST_PARENT_DIR";

  ScratchDir makeDir() {
    const char* parent = std::getenv(kParentDirVariable);
    if (parent != nullptr && *parent != '\0') {
      adopted_ = true;
      return ScratchDir::adopt(parent);
    }
    ScratchDir fresh;
    (void)_putenv_s(kParentDirVariable, fresh.path().c_str());
    return fresh;
  }
  bool adopted_ = false;
#else
  static ScratchDir makeDir() { return {}; }
#endif

  ScratchDir dir_;
  std::filesystem::path previous_;
};

}  // namespace lark::testing
