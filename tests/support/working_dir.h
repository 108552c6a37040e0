// Runs a test inside a directory of its own: the programs' working files
// have fixed names relative to the current directory.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "support/scratch_dir.h"

namespace lark::testing {

class InsideScratchDir {
 public:
  InsideScratchDir() {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    std::filesystem::current_path(dir_.path(), error);
    if (error) previous_.clear();
  }
  ~InsideScratchDir() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
  }
  InsideScratchDir(const InsideScratchDir&) = delete;
  InsideScratchDir& operator=(const InsideScratchDir&) = delete;

  [[nodiscard]] const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::filesystem::path previous_;
};

}  // namespace lark::testing
