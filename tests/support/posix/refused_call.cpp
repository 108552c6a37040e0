// The preload library is put in the environment of the child only.
#include "support/posix/refused_call.h"

#include <cstdlib>

namespace lark::testing {

namespace {

// Builds the environment entries that load the preload library into a child and tell it, through
// LARK_ variables, what to do there. runRefusing starts the program itself, while the other
// builders return lists for the caller to pass on when it starts one. Each list carries its own
// ASAN_OPTIONS, because an added entry replaces the inherited one; the old value is therefore
// copied in front of the new setting.
std::string sanitizerOptions() {
  // The preload library comes before the sanitizer runtime in the list of
  // libraries; that is harmless here, since it only forwards the calls.
  const char* old = std::getenv("ASAN_OPTIONS");
  std::string options = old != nullptr ? std::string(old) + ":" : std::string();
  return options + "verify_asan_link_order=0";
}

}  // namespace

// The refusal travels as call:name:error:occurrence. Refusing the second rename to A.DAT with
// error 13 gives "LARK_REFUSE=rename:A.DAT:13:2".
ProgramResult runRefusing(const std::string& binary, const std::string& dir, const CallRefusal& refusal) {
  const std::string call = refusal.call == RefusedCall::Open     ? "open:"
                           : refusal.call == RefusedCall::Rename ? "rename:"
                           : refusal.call == RefusedCall::Unlink ? "unlink:"
                                                                 : "list:";
  return runProgram(binary, dir,
                    {std::string("LD_PRELOAD=") + LARK_REFUSE_CALLS_LIBRARY,
                     "LARK_REFUSE=" + call + refusal.name + ":" + std::to_string(refusal.error) + ":" +
                         std::to_string(refusal.occurrence),
                     "ASAN_OPTIONS=" + sanitizerOptions()});
}

std::vector<std::string> holdingOpenOf(const std::string& name, const std::string& mark) {
  return {std::string("LD_PRELOAD=") + LARK_REFUSE_CALLS_LIBRARY, "LARK_HOLD=" + name, "LARK_HOLD_MARK=" + mark,
          "ASAN_OPTIONS=" + sanitizerOptions()};
}

std::vector<std::string> delayingOpenOf(const std::string& name, int milliseconds, const std::string& mark) {
  return {std::string("LD_PRELOAD=") + LARK_REFUSE_CALLS_LIBRARY,
          "LARK_DELAY=" + name + ":" + std::to_string(milliseconds), "LARK_HOLD_MARK=" + mark,
          "ASAN_OPTIONS=" + sanitizerOptions()};
}

std::vector<std::string> quickPauses() {
  return {std::string("LD_PRELOAD=") + LARK_REFUSE_CALLS_LIBRARY, "LARK_QUICK_PAUSES=1",
          "ASAN_OPTIONS=" + sanitizerOptions()};
}

std::vector<std::string> runningAs(unsigned user, unsigned group) {
  return {std::string("LD_PRELOAD=") + LARK_REFUSE_CALLS_LIBRARY,
          "LARK_AS_USER=" + std::to_string(user) + ":" + std::to_string(group), "ASAN_OPTIONS=" + sanitizerOptions()};
}

// Takes first by value, so the caller's list stays as it was. Names found in both lists, such as
// LD_PRELOAD, are kept twice, with the same value when both come from the builders above.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace lark::testing
