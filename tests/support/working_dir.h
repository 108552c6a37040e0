// Runs a test inside a directory of its own: the programs' working files
// have fixed names relative to the current directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "shared/platform/file_services.h"
#include "support/scratch_dir.h"

namespace lark::testing {

class InsideScratchDir {
 public:
  // In and out through the system's services, which drop what they know of
  // the directory left (its listings, on POSIX).
  InsideScratchDir() : dir_(makeDir()) {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    if (error || platformFileServices().changeWorkingDirectory(dir_.path().c_str()) != kIoOk) previous_.clear();
  }
  ~InsideScratchDir() {
    if (!previous_.empty()) (void)platformFileServices().changeWorkingDirectory(previous_.string().c_str());
#ifdef _WIN32
    if (!adopted_) (void)_putenv_s(kParentDirVariable, "");
#endif
  }
  InsideScratchDir(const InsideScratchDir&) = delete;
  InsideScratchDir& operator=(const InsideScratchDir&) = delete;

  [[nodiscard]] const ScratchDir& dir() const { return dir_; }

 private:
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
