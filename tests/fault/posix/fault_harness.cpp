// The fault-injection loops and the rules each outcome is held to. A stop
// may leave the commit journal of a decided commit: the harness then works
// out, from the journal alone, what the commit will make of the files, and
// holds the plain rerun (and the other program, run first instead) to it.
#include "fault/posix/fault_harness.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "shared/platform/commit_journal.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::fault {

namespace {

namespace fs = std::filesystem;

using Outcome = testing::ProgramResult;

void layOut(const std::string& root, const Tree& tree) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root, ignored)) fs::remove_all(entry.path(), ignored);
  for (const auto& [relative, bytes] : tree) {
    fs::path target = fs::path(root) / relative;
    if (bytes == kDirectoryMark) {
      fs::create_directories(target);
      continue;
    }
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << bytes;
  }
}

// The lock file a run makes and removes again at its end: left out of the
// comparisons of files, and judged on its own (lockFileProblem).
bool isLockFile(const std::string& name) { return name == "LARK-RUN.LCK"; }

// Only a killed run, or one whose removal of it was the call failed, may
// leave the lock file, and then empty; every other run leaves none.
std::string lockFileProblem(const std::string& root, bool mayStay) {
  const fs::path lock = fs::path(root) / "LARK-RUN.LCK";
  std::error_code error;
  if (!fs::exists(fs::symlink_status(lock, error))) return {};
  if (!fs::is_regular_file(fs::symlink_status(lock, error)) || fs::file_size(lock, error) != 0)
    return "LARK-RUN.LCK is not an empty file";
  return mayStay ? std::string() : "the run left its lock file LARK-RUN.LCK";
}

Tree readTree(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (isLockFile(relative)) continue;
    if (entry.is_directory()) {
      tree[relative] = kDirectoryMark;
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    tree[relative] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return tree;
}

std::optional<std::string> fileIn(const Tree& tree, const std::string& name) {
  auto found = tree.find(name);
  if (found == tree.end()) return std::nullopt;
  return found->second;
}

bool isTemporary(const std::string& name) { return name.find(".LARK-TMP.") != std::string::npos; }

const std::string kJournal = kJournalName;
const std::string kCompletedLine = "*** Completed the interrupted commit in LARK.JNL\r\n";

// The commit a journal left in the tree decides, or nullopt when there is
// none; *damaged when the tree holds one that does not read back.
std::optional<CommitPlan> journalIn(const Tree& tree, bool* damaged) {
  *damaged = false;
  auto text = tree.find(kJournal);
  if (text == tree.end()) return std::nullopt;
  static CommitPlan plan;
  if (!decodeJournal(text->second.data(), text->second.size(), &plan)) {
    *damaged = true;
    return std::nullopt;
  }
  return plan;
}

// The tree as the journal's commit leaves it: every step that is still to
// do, done; a move or copy whose new content is gone was done before.
Tree finishedByJournal(Tree tree, const CommitPlan& plan) {
  for (int i = 0; i < plan.count; ++i) {
    const CommitStep& step = plan.steps[i];
    if (step.kind == CommitStepKind::Delete) {
      tree.erase(step.to);
      continue;
    }
    auto from = tree.find(step.from);
    if (from == tree.end()) continue;
    tree[step.to] = from->second;
    tree.erase(from);
  }
  tree.erase(kJournal);
  return tree;
}

bool namedAsNewContent(const std::optional<CommitPlan>& plan, const std::string& name) {
  for (int i = 0; plan && i < plan->count; ++i) {
    if (plan->steps[i].kind != CommitStepKind::Delete && name == plan->steps[i].from) return true;
  }
  return false;
}

// The scratch file of LARK-AGE: left holding the new ages by a stop.
bool isScratch(const std::string& name) { return name == "LARK-AGE.NEW"; }

// The errnos tried for each kind of call when it fails.
std::vector<int> errorsFor(CallKind kind) {
  switch (kind) {
    case CallKind::Open:
      return {EACCES, EMFILE, ENOENT};  // ENOENT only where the open creates
    case CallKind::Read:
    case CallKind::Close:
      return {EIO};
    case CallKind::Write:
    case CallKind::Fsync:
      return {ENOSPC, EIO};
    case CallKind::Rename:
      return {EACCES, ENOSPC, EIO};
    case CallKind::Unlink:
      return {EACCES, EIO};
  }
  return {EIO};
}

// The codes a stop may report for a call failed with this errno; 104 where
// a read follows an open whose failure the program took itself.
std::set<int> codesFor(int error) {
  switch (error) {
    case ENOENT:
      return {2, 3, 104};
    case EACCES:
      return {5, 104};
    case EMFILE:
      return {4, 104};
    case ENOSPC:
      return {101};
    default:
      return {162, 104};
  }
}

std::string modeName(FaultMode mode) {
  switch (mode) {
    case FaultMode::Fail:
      return "fail";
    case FaultMode::Kill:
      return "kill";
    case FaultMode::Break:
      return "break";
    default:
      return "count";
  }
}

struct Struck {
  bool reached = false;
  std::string what;
  std::uint32_t counts[kCallKinds] = {};
};

class Loop {
 public:
  Loop(const Scenario& scenario, FaultMode mode) : scenario_(scenario), mode_(mode) {
    statePath_ = tools_.file("fault-state");
  }

  LoopFigures run();

 private:
  void layOutScenario(const std::string& root, const Tree& tree) const;
  [[nodiscard]] Outcome runAsScenario(const std::string& program, const std::string& root,
                                      std::vector<std::string> strike = {}) const;
  Struck runStruck(CallKind kind, std::uint32_t index, int error, Outcome* outcome);
  void judge(CallKind kind, int error, const Struck& struck, const Outcome& outcome);
  std::string judgeEnd(int error, const Outcome& outcome, bool* normalEnd) const;
  [[nodiscard]] std::string judgeFiles(const Tree& after, const Tree& finished,
                                       const std::optional<CommitPlan>& plan) const;
  [[nodiscard]] bool workDone(const Tree& after) const;
  std::string judgeRerun(const Tree& afterStop, const Tree& finished, const std::optional<CommitPlan>& plan);
  [[nodiscard]] std::string judgeOtherFirst(const Tree& afterStop, const Tree& finished) const;

  const Scenario& scenario_;
  FaultMode mode_;
  testing::ScratchDir work_;
  testing::ScratchDir tools_;
  testing::ScratchDir outside_;  // where a scenario's hard links point from
  std::string statePath_;
  Tree reference_;  // the directory after a clean run
  Tree second_;     // after a second clean run on top of it, once needed
  std::string referenceOutput_;
  LoopFigures figures_;
};

void Loop::layOutScenario(const std::string& root, const Tree& tree) const {
  layOut(root, tree);
  if (scenario_.prepare) scenario_.prepare(root, outside_.path());
}

// Every run of the scenario's programs goes through the preloaded library,
// which counts (and strikes, when told to) and takes on the scenario's user.
Outcome Loop::runAsScenario(const std::string& program, const std::string& root,
                            std::vector<std::string> strike) const {
  const std::string state = strike.empty() ? tools_.file("count-state") : statePath_;
  strike.insert(strike.end(), {std::string("LD_PRELOAD=") + LARK_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                               "LARK_FAULT_STATE=" + state});
  if (!scenario_.user.empty()) strike.push_back("LARK_FAULT_USER=" + scenario_.user);
  if (scenario_.fat) strike.emplace_back("LARK_FAULT_FAT=1");
  const std::vector<std::string> arguments =
      program == scenario_.program ? scenario_.arguments : std::vector<std::string>{};
  return testing::runProgramWith(program, root, {.arguments = arguments, .environment = strike});
}

Struck Loop::runStruck(CallKind kind, std::uint32_t index, int error, Outcome* outcome) {
  layOutScenario(work_.path(), scenario_.before);
  fs::remove(statePath_);
  *outcome = runAsScenario(scenario_.program, work_.path(),
                           {"LARK_FAULT_MODE=" + modeName(mode_), std::string("LARK_FAULT_KIND=") + kindName(kind),
                            "LARK_FAULT_INDEX=" + std::to_string(index), "LARK_FAULT_ERRNO=" + std::to_string(error)});
  Struck struck;
  std::ifstream in(statePath_, std::ios::binary);
  FaultState state{};
  if (in.read(reinterpret_cast<char*>(&state), sizeof state)) {
    struck.reached = state.injected != 0;
    struck.what.assign(state.what, strnlen(state.what, sizeof state.what));
    std::copy(std::begin(state.counts), std::end(state.counts), std::begin(struck.counts));
  }
  return struck;
}

LoopFigures Loop::run() {
  Outcome clean;
  Struck counted = runStruck(CallKind::Open, 0, 0, &clean);
  reference_ = readTree(work_.path());
  referenceOutput_ = clean.output;
  if (clean.exitStatus != 0) {
    figures_.failures.push_back("the clean run ended with status " + std::to_string(clean.exitStatus) + ":\n" +
                                clean.output);
    ++figures_.broken;
    return figures_;
  }
  if (std::string problem = lockFileProblem(work_.path(), false); !problem.empty()) {
    figures_.failures.push_back("the clean run: " + problem);
    ++figures_.broken;
    return figures_;
  }
  std::copy(std::begin(counted.counts), std::end(counted.counts), std::begin(figures_.calls));
  for (int k = 0; k < kCallKinds; ++k) {
    auto kind = static_cast<CallKind>(k);
    std::vector<int> errors = mode_ == FaultMode::Fail ? errorsFor(kind) : std::vector<int>{0};
    for (int error : errors) {
      for (std::uint32_t index : sampledCalls(figures_.calls[k])) {
        Outcome outcome;
        Struck struck = runStruck(kind, index, error, &outcome);
        if (!struck.reached) continue;
        ++figures_.runs;
        ++figures_.struck[k];
        judge(kind, error, struck, outcome);
      }
    }
  }
  return figures_;
}

void Loop::judge(CallKind kind, int error, const Struck& struck, const Outcome& outcome) {
  const Tree after = readTree(work_.path());
  bool damaged = false;
  const std::optional<CommitPlan> plan = journalIn(after, &damaged);
  bool normalEnd = false;
  std::string problem = judgeEnd(error, outcome, &normalEnd);
  if (problem.empty() && damaged) problem = "the stop left a journal that does not read back";
  const bool lockRemovalStruck = kind == CallKind::Unlink && struck.what.find("LARK-RUN.LCK") != std::string::npos;
  if (problem.empty()) problem = lockFileProblem(work_.path(), mode_ == FaultMode::Kill || lockRemovalStruck);
  if (problem.empty() && normalEnd) {
    // The failure was absorbed, or the break came after the last check:
    // then the run must be the clean one, to the byte.
    if (after != reference_) problem = "the run ended normally but its files differ from a clean run's";
    if (mode_ == FaultMode::Break && outcome.output != referenceOutput_) problem = "a normal end with other output";
    if (problem.empty() && mode_ == FaultMode::Break) ++figures_.lateBreaks;
    if (problem.empty() && mode_ == FaultMode::Fail) {
      ++figures_.tolerated;
      figures_.absorbedCalls.push_back(struck.what + " errno " + std::to_string(error));
    }
  }
  const Tree finished = plan ? finishedByJournal(after, *plan) : after;
  if (problem.empty() && !normalEnd) problem = judgeFiles(after, finished, plan);
  if (problem.empty() && !normalEnd) {
    if (plan) {
      ++figures_.journal;
      figures_.journalCalls.push_back(struck.what);
      problem = judgeOtherFirst(after, finished);
    }
    if (problem.empty()) problem = judgeRerun(after, finished, plan);
  }
  if (problem.empty()) return;
  ++figures_.broken;
  std::ostringstream text;
  text << scenario_.name << ", " << modeName(mode_) << " at " << kindName(kind) << " call " << struck.what;
  if (mode_ == FaultMode::Fail) text << " (errno " << error << ")";
  text << ": " << problem << "\n--- output:\n" << outcome.output;
  figures_.failures.push_back(text.str());
}

std::string Loop::judgeEnd(int error, const Outcome& outcome, bool* normalEnd) const {
  static const std::regex kReportLine("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
  std::smatch match;
  const bool reported = std::regex_search(outcome.output, match, kReportLine);
  switch (mode_) {
    case FaultMode::Fail:
      if (outcome.exitStatus == 0 && !reported) {
        *normalEnd = true;
        return {};
      }
      if (!reported) return "no report line ends the output (status " + std::to_string(outcome.exitStatus) + ")";
      if (std::stoi(match[1]) != outcome.exitStatus) return "the report line's code is not the exit status";
      if (!codesFor(error).contains(outcome.exitStatus)) {
        return "status " + std::to_string(outcome.exitStatus) + " is not the code of errno " + std::to_string(error);
      }
      return {};
    case FaultMode::Kill:
      return outcome.signal == SIGKILL ? std::string() : "the process was not killed";
    case FaultMode::Break:
      if (outcome.output.find("Runtime error") != std::string::npos) return "a report line after a break";
      if (outcome.exitStatus == 0) {
        *normalEnd = true;
        return {};
      }
      return outcome.exitStatus == 255 ? std::string() : "status " + std::to_string(outcome.exitStatus) + ", not 255";
    default:
      return "count mode";
  }
}

// Each protected file as before the run or as after a clean run, once the
// commit that a journal left is finished (no run reads a file before it
// finishes that commit, so a file it is still to copy into may be half
// written); every other file as it was; no temporary file unless the
// process was killed or the journal names it as new content still to put
// in place.
std::string Loop::judgeFiles(const Tree& after, const Tree& finished, const std::optional<CommitPlan>& plan) const {
  for (const std::string& name : scenario_.files) {
    auto now = fileIn(finished, name);
    if (now != fileIn(scenario_.before, name) && now != fileIn(reference_, name) &&
        (!now || now != fileIn(scenario_.documented, name))) {
      return name + " is neither as before nor as after a clean run";
    }
  }
  std::set<std::string> names;
  for (const auto& entry : after) names.insert(entry.first);
  for (const auto& entry : scenario_.before) names.insert(entry.first);
  for (const std::string& name : names) {
    if (std::find(scenario_.files.begin(), scenario_.files.end(), name) != scenario_.files.end()) continue;
    if (isScratch(name) || name == kJournal) continue;
    if (isTemporary(name)) {
      if (mode_ != FaultMode::Kill && !namedAsNewContent(plan, name)) return "the temporary file " + name + " was left";
      continue;
    }
    if (fileIn(after, name) != fileIn(scenario_.before, name)) return name + " changed";
  }
  return {};
}

bool Loop::workDone(const Tree& after) const {
  return std::all_of(scenario_.files.begin(), scenario_.files.end(),
                     [&](const std::string& name) { return fileIn(after, name) == fileIn(reference_, name); });
}

// A plain rerun must reach the clean run's files exactly ("LARKP.OLD" may
// then hold the newer copy), leaving no temporary file of its own. A run
// that stopped after its last file was in place, or whose journal puts it
// there, had done its work: the rerun is then a second run, and must do what
// a second clean run does. A journal left behind is finished first, with the
// line that says so, and is gone afterwards with every file it named.
std::string Loop::judgeRerun(const Tree& afterStop, const Tree& finished, const std::optional<CommitPlan>& plan) {
  const bool done = workDone(finished);
  if (done && second_.empty()) {
    testing::ScratchDir again;
    layOutScenario(again.path(), reference_);
    (void)runAsScenario(scenario_.program, again.path());
    second_ = readTree(again.path());
  }
  const Tree& expected = done ? second_ : reference_;
  Outcome rerun = runAsScenario(scenario_.program, work_.path());
  if (rerun.exitStatus != 0) return "the clean rerun ended with status " + std::to_string(rerun.exitStatus);
  if (plan && rerun.output.find(kCompletedLine) == std::string::npos) {
    return "the rerun did not say that it finished the interrupted commit:\n" + rerun.output;
  }
  Tree now = readTree(work_.path());
  if (std::string problem = lockFileProblem(work_.path(), false); !problem.empty()) return "the rerun: " + problem;
  if (done) ++figures_.stoppedWhenDone;
  std::set<std::string> names;
  for (const auto& entry : now) names.insert(entry.first);
  for (const auto& entry : expected) names.insert(entry.first);
  for (const std::string& name : names) {
    if (name == "LARKP.OLD") continue;
    if (isTemporary(name)) {
      if (!afterStop.contains(name) || namedAsNewContent(plan, name))
        return "the rerun left the temporary file " + name;
      continue;
    }
    if (fileIn(now, name) != fileIn(expected, name)) {
      return "after the rerun " + name + " differs from a clean run's:\n" + fileIn(now, name).value_or("(absent)") +
             "--- instead of:\n" + fileIn(expected, name).value_or("(absent)");
    }
  }
  return {};
}

// The other program, run before any rerun, finds the journal first: it must
// finish the commit as the journal says and then do exactly what it does on
// the finished files.
std::string Loop::judgeOtherFirst(const Tree& afterStop, const Tree& finished) const {
  if (scenario_.otherProgram.empty()) return {};
  testing::ScratchDir stopped;
  testing::ScratchDir model;
  layOut(stopped.path(), afterStop);
  layOut(model.path(), finished);
  Outcome first = testing::runProgram(scenario_.otherProgram, stopped.path());
  Outcome onFinished = testing::runProgram(scenario_.otherProgram, model.path());
  if (first.exitStatus != 0 || onFinished.exitStatus != 0) {
    return "the other program, run first, ended with status " + std::to_string(first.exitStatus) + ":\n" + first.output;
  }
  if (first.output.find(kCompletedLine) == std::string::npos) {
    return "the other program, run first, did not finish the interrupted commit:\n" + first.output;
  }
  const Tree now = readTree(stopped.path());
  const Tree expected = readTree(model.path());
  for (const auto& [name, bytes] : expected) {
    if (fileIn(now, name) != bytes) return "the other program, run first, left " + name + " otherwise";
  }
  if (now.size() != expected.size()) return "the other program, run first, left other files";
  return {};
}

}  // namespace

std::vector<std::uint32_t> sampledCalls(std::uint32_t count) {
  std::vector<std::uint32_t> calls;
  if (count <= kSampleLimit) {
    for (std::uint32_t k = 1; k <= count; ++k) calls.push_back(k);
    return calls;
  }
  const std::uint32_t third = kSampleLimit / 3;
  for (std::uint32_t k = 1; k <= third; ++k) calls.push_back(k);
  const std::uint32_t middle = count - 2 * third;
  for (std::uint32_t i = 1; i <= third; ++i) calls.push_back(third + (middle * i) / (third + 1));
  for (std::uint32_t k = count - third + 1; k <= count; ++k) calls.push_back(k);
  return calls;
}

LoopFigures runLoop(const Scenario& scenario, FaultMode mode) { return Loop(scenario, mode).run(); }

std::string summaryLine(const Scenario& scenario, FaultMode mode, const LoopFigures& figures) {
  std::ostringstream line;
  line << "[fault] " << scenario.name << ", " << modeName(mode) << ":";
  for (int k = 0; k < kCallKinds; ++k) {
    line << " " << kindName(static_cast<CallKind>(k)) << " " << figures.struck[k] << "/" << figures.calls[k];
  }
  line << "; runs " << figures.runs;
  if (figures.tolerated > 0) line << ", absorbed " << figures.tolerated;
  if (figures.lateBreaks > 0) line << ", break after the last check " << figures.lateBreaks;
  if (figures.stoppedWhenDone > 0) line << ", stopped with the work done " << figures.stoppedWhenDone;
  line << ", journal left " << figures.journal << ", broken " << figures.broken;
  return line.str();
}

}  // namespace lark::fault
