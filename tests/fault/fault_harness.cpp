// The fault-injection loops and the rules each outcome is held to.
#include "fault/fault_harness.h"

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

// The lock file a run makes when it cannot open the directory itself for
// its lock (here: when that open is the call failed); it is never removed,
// holds nothing, and is left out of every comparison.
bool isLockFile(const std::string& name) { return name == "LARK.LCK"; }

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
  Struck runStruck(CallKind kind, std::uint32_t index, int error, Outcome* outcome);
  void judge(CallKind kind, int error, const Struck& struck, const Outcome& outcome);
  std::string judgeEnd(int error, const Outcome& outcome, bool* normalEnd) const;
  [[nodiscard]] std::string judgeFiles(const Tree& after) const;
  [[nodiscard]] bool inCommitWindow(const Tree& after, const std::string& what) const;
  [[nodiscard]] bool workDone(const Tree& after) const;
  std::string judgeRecovery(const Tree& after);
  std::string judgeRerun(const Tree& afterStop);

  const Scenario& scenario_;
  FaultMode mode_;
  testing::ScratchDir work_;
  testing::ScratchDir tools_;
  std::string statePath_;
  Tree reference_;  // the directory after a clean run
  Tree second_;     // after a second clean run on top of it, once needed
  std::string referenceOutput_;
  LoopFigures figures_;
};

Struck Loop::runStruck(CallKind kind, std::uint32_t index, int error, Outcome* outcome) {
  layOut(work_.path(), scenario_.before);
  fs::remove(statePath_);
  const std::string preload = std::string("LD_PRELOAD=") + LARK_FAULT_SHIM;
  *outcome = testing::runProgram(scenario_.program, work_.path(),
                   {preload, "ASAN_OPTIONS=verify_asan_link_order=0", "LARK_FAULT_STATE=" + statePath_,
                    "LARK_FAULT_MODE=" + modeName(mode_), std::string("LARK_FAULT_KIND=") + kindName(kind),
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
  bool normalEnd = false;
  std::string problem = judgeEnd(error, outcome, &normalEnd);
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
  if (problem.empty() && !normalEnd) problem = judgeFiles(after);
  if (problem.empty() && !normalEnd) {
    if (inCommitWindow(after, struck.what)) {
      problem = judgeRecovery(after);
      if (problem.empty()) {
        ++figures_.window;
        figures_.windowCalls.push_back(struck.what);
        return;
      }
    }
    problem = judgeRerun(after);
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

// Each protected file as before the run or as after a clean run; every other
// file as it was; no temporary file unless the process was killed.
std::string Loop::judgeFiles(const Tree& after) const {
  for (const std::string& name : scenario_.files) {
    auto now = fileIn(after, name);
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
    if (isScratch(name)) continue;
    if (isTemporary(name)) {
      if (mode_ != FaultMode::Kill) return "the temporary file " + name + " was left";
      continue;
    }
    if (fileIn(after, name) != fileIn(scenario_.before, name)) return name + " changed";
  }
  return {};
}

// LARK-AGE's commit: the pruned database is in place, but the new ages or
// the consumed seen flags are not yet; only the step right after the first
// rename can leave that.
bool Loop::inCommitWindow(const Tree& after, const std::string& what) const {
  if (scenario_.database.empty()) return false;
  auto database = fileIn(after, scenario_.database);
  if (database == fileIn(scenario_.before, scenario_.database) || database != fileIn(reference_, scenario_.database)) {
    return false;
  }
  bool agesBehind = fileIn(after, "LARK-AGE.SYS") != fileIn(reference_, "LARK-AGE.SYS");
  bool flagsBehind = fileIn(after, "LARK-AGE.DAT") != fileIn(reference_, "LARK-AGE.DAT");
  if (!agesBehind && !flagsBehind) return false;
  return what.rfind("rename(LARK-AGE.SYS.LARK-TMP.", 0) == 0 || what == "unlink(LARK-AGE.DAT)";
}

// The recovery the README gives for a stop in the commit window: with the
// old ages still in place, put "LARKP.OLD" back over the database and run
// again; with only the seen flags left, delete them (and the scratch file).
// Either must reach the clean run's files.
std::string Loop::judgeRecovery(const Tree& after) {
  const bool agesBehind = fileIn(after, "LARK-AGE.SYS") != fileIn(reference_, "LARK-AGE.SYS");
  Tree recovered = after;
  for (auto it = recovered.begin(); it != recovered.end();) {
    it = isTemporary(it->first) ? recovered.erase(it) : std::next(it);
  }
  if (agesBehind) {
    recovered[scenario_.database] = recovered.at("LARKP.OLD");
    layOut(work_.path(), recovered);
    Outcome rerun = testing::runProgram(scenario_.program, work_.path());
    if (rerun.exitStatus != 0) return "the recovery run ended with status " + std::to_string(rerun.exitStatus);
    recovered = readTree(work_.path());
  } else {
    recovered.erase("LARK-AGE.DAT");
    recovered.erase("LARK-AGE.NEW");
  }
  if (recovered != reference_)
    return "the recovery the README gives for the commit window does not reach a clean run's files";
  return {};
}

bool Loop::workDone(const Tree& after) const {
  return std::all_of(scenario_.files.begin(), scenario_.files.end(),
                     [&](const std::string& name) { return fileIn(after, name) == fileIn(reference_, name); });
}

// A clean rerun must reach the clean run's files exactly ("LARKP.OLD" may
// then hold the newer copy), leaving no temporary file of its own. A run
// that stopped after its last file was in place had done its work: the
// rerun is then a second run, and must do what a second clean run does.
std::string Loop::judgeRerun(const Tree& afterStop) {
  const bool done = workDone(afterStop);
  if (done && second_.empty()) {
    testing::ScratchDir again;
    layOut(again.path(), reference_);
    testing::runProgram(scenario_.program, again.path(), {});
    second_ = readTree(again.path());
  }
  const Tree& expected = done ? second_ : reference_;
  Outcome rerun = testing::runProgram(scenario_.program, work_.path());
  if (rerun.exitStatus != 0) return "the clean rerun ended with status " + std::to_string(rerun.exitStatus);
  Tree now = readTree(work_.path());
  if (done) ++figures_.stoppedWhenDone;
  std::set<std::string> names;
  for (const auto& entry : now) names.insert(entry.first);
  for (const auto& entry : expected) names.insert(entry.first);
  for (const std::string& name : names) {
    if (name == "LARKP.OLD") continue;
    if (isTemporary(name)) {
      if (!afterStop.contains(name)) return "the rerun left the temporary file " + name;
      continue;
    }
    if (fileIn(now, name) != fileIn(expected, name)) {
      return "after the rerun " + name + " differs from a clean run's:\n" + fileIn(now, name).value_or("(absent)") +
             "--- instead of:\n" + fileIn(expected, name).value_or("(absent)");
    }
  }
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
  line << ", commit window " << figures.window << ", broken " << figures.broken;
  return line.str();
}

}  // namespace lark::fault
