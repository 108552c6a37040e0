// The judgement of a journal's steps. Paths are compared as bytes: the
// journal holds them exactly as the services wrote them, so a path that
// reaches the same file by another spelling (with "..", absolute, through
// another link) was never written by a run and is refused.
#include "shared/platform/journal_scope.h"

#include <cstring>

namespace lark {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One run of digits at the start of text: how many, 0 when none.
std::size_t digitsAt(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && isDigit(text[n])) ++n;
  return n;
}

// "<pid>" or "<pid>.<attempt>", nothing else.
bool isProcessSuffix(std::string_view text) {
  std::size_t pid = digitsAt(text);
  if (pid == 0) return false;
  text.remove_prefix(pid);
  if (text.empty()) return true;
  if (text.front() != '.') return false;
  text.remove_prefix(1);
  return !text.empty() && digitsAt(text) == text.size();
}

bool isSeparator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

std::string_view lastComponent(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !isSeparator(path[start - 1])) --start;
  return path.substr(start);
}

bool isTemporaryOfBase(std::string_view from, std::string_view base) {
  constexpr std::string_view kMarker = kTemporaryMarker;
  if (base.empty() || from.size() <= base.size() + kMarker.size()) return false;
  if (from.substr(0, base.size()) != base || from.substr(base.size(), kMarker.size()) != kMarker) return false;
  return isProcessSuffix(from.substr(base.size() + kMarker.size()));
}

}  // namespace

void JournalScope::add(std::string_view spelling) {
  if (spelling.empty() || spelling.size() >= kJournalPathCapacity || count_ == kMaxSpellings || holds(spelling)) return;
  std::memcpy(spellings_[count_], spelling.data(), spelling.size());
  lengths_[count_] = spelling.size();
  ++count_;
}

bool JournalScope::holds(std::string_view path) const {
  for (int i = 0; i < count_; ++i) {
    if (std::string_view(spellings_[i], lengths_[i]) == path) return true;
  }
  return false;
}

bool isTemporaryFor(std::string_view from, std::string_view target) {
  return isTemporaryOfBase(from, target) || isTemporaryOfBase(from, lastComponent(target));
}

bool isSetupStep(const CommitStep& step, const JournalScope& scope) {
  if (!scope.holds(step.to)) return false;
  return step.kind == CommitStepKind::Delete || isTemporaryFor(step.from, step.to);
}

int firstForeignStep(const CommitPlan& plan, const JournalScope& scope) {
  for (int i = 0; i < plan.count; ++i) {
    if (!isSetupStep(plan.steps[i], scope)) return i;
  }
  return -1;
}

}  // namespace lark
