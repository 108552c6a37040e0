// The preload library is put in the environment of the child only: the
// test process sets it, spawns, and restores what was there.
#include "support/refused_call.h"

#include <cstdlib>
#include <optional>

namespace lark::testing {

namespace {

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

std::string sanitizerOptions() {
  // The preload library comes before the sanitizer runtime in the list of
  // libraries; that is harmless here, since it only forwards the calls.
  const char* old = std::getenv("ASAN_OPTIONS");
  std::string options = old != nullptr ? std::string(old) + ":" : std::string();
  return options + "verify_asan_link_order=0";
}

}  // namespace

ProgramResult runRefusing(const std::string& binary, const std::string& dir, const CallRefusal& refusal) {
  const std::string call = refusal.call == RefusedCall::Open     ? "open:"
                           : refusal.call == RefusedCall::Rename ? "rename:"
                                                                 : "unlink:";
  ScopedVariable preload("LD_PRELOAD", LARK_REFUSE_CALLS_LIBRARY);
  ScopedVariable setting("LARK_REFUSE", call + refusal.name + ":" + std::to_string(refusal.error) + ":" +
                                            std::to_string(refusal.occurrence));
  ScopedVariable sanitizer("ASAN_OPTIONS", sanitizerOptions());
  return runProgram(binary, dir);
}

}  // namespace lark::testing
