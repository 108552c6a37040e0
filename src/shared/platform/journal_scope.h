// Which steps a journal of this setup may hold: each target one of the
// run's own files, spelt as this run's services spell it, each new content
// a temporary of the form the services make for that target. A journal
// with any other step was not written by a run of this setup.
#pragma once

#include <cstddef>
#include <string_view>

#include "shared/platform/commit_journal.h"

namespace lark {

// The spellings of the run's own files, in fixed storage.
class JournalScope {
 public:
  // Five working files and two databases, each as written, as found
  // ignoring case, and both as their links lead, with room to spare.
  static constexpr int kMaxSpellings = 32;

  void clear() { count_ = 0; }
  // Adds one spelling; an empty one, one too long or one past the capacity
  // is left out (a target spelt so is then refused, never a stranger let in).
  void add(std::string_view spelling);
  // Whether the path is spelt exactly as one of the run's own files.
  [[nodiscard]] bool holds(std::string_view path) const;

 private:
  char spellings_[kMaxSpellings][kJournalPathCapacity] = {};
  std::size_t lengths_[kMaxSpellings] = {};
  int count_ = 0;
};

// Whether `from` is a temporary the services make for `target`: the
// target's path, or its last component alone (a temporary made in the
// working directory), then ".LARK-TMP." and the process id, and maybe a
// further "." and attempt number.
[[nodiscard]] bool isTemporaryFor(std::string_view from, std::string_view target);

// Whether the step is one a commit of this setup makes: its target in
// scope, its new content (for a move or a copy) a temporary for it.
[[nodiscard]] bool isSetupStep(const CommitStep& step, const JournalScope& scope);

// The first step of the plan that is not one a commit of this setup
// makes, -1 when every step is.
[[nodiscard]] int firstForeignStep(const CommitPlan& plan, const JournalScope& scope);

}  // namespace lark
