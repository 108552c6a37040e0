// Runs a test inside a directory of its own: the programs' working files
// have fixed names relative to the current directory.
#pragma once

#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"

namespace lark::testing {

class InsideScratchDir {
 public:
  InsideScratchDir() {
    char here[4096];
    previous_ = getcwd(here, sizeof here) != nullptr ? here : "/";
    if (chdir(dir_.path().c_str()) != 0) previous_.clear();
  }
  ~InsideScratchDir() {
    if (!previous_.empty()) (void)chdir(previous_.c_str());
  }
  InsideScratchDir(const InsideScratchDir&) = delete;
  InsideScratchDir& operator=(const InsideScratchDir&) = delete;

  [[nodiscard]] const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  std::string previous_;
};

}  // namespace lark::testing
