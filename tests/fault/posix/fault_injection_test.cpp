// Every file system call of both programs in turn: failed, killed at, or
// interrupted by a keyboard break there. No outcome may leave a file partial
// or lose what a clean run would have kept. Under the sanitizers too: the
// preloaded library only forwards the calls it does not strike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "fault/posix/fault_harness.h"
#include "fault/posix/fault_scenarios.h"

namespace lark::fault {
namespace {

// One test parameter. It holds the scenario's position in faultScenarios() rather than the
// scenario, so that order has to agree between allLoops, the test body and loopName.
struct Loop {
  int scenario;
  FaultMode mode;
};

class EveryCall : public ::testing::TestWithParam<Loop> {};

TEST_P(EveryCall, KeepsEveryFileWholeAndTheRerunComplete) {
  // Taken as a copy: at() refers into a temporary vector that is gone after this statement, while
  // runLoop works on a reference to the scenario throughout.
  const Scenario scenario = faultScenarios().at(static_cast<std::size_t>(GetParam().scenario));
  if (!scenario.user.empty() && geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as another user";
  const LoopFigures figures = runLoop(scenario, GetParam().mode);
  // Printed ahead of the checks, so the figures reach the log whether or not they hold.
  std::cout << summaryLine(scenario, GetParam().mode, figures) << "\n";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread
  const bool verbose = std::getenv("LARK_FAULT_VERBOSE") != nullptr;
  for (const std::string& call : figures.journalCalls) {
    if (verbose) std::cout << "[fault]   left the journal: " << call << "\n";
  }
  for (const std::string& call : figures.absorbedCalls) {
    if (verbose) std::cout << "[fault]   absorbed: " << call << "\n";
  }
  // Without this, a loop that struck no call at all would pass with nothing broken.
  EXPECT_GT(figures.runs, 0U);
  EXPECT_EQ(figures.broken, 0U);
  // Each text carries a program's whole output, so five at most are shown; the summary line still
  // gives the full count of broken runs.
  for (std::size_t i = 0; i < figures.failures.size() && i < 5; ++i) ADD_FAILURE() << figures.failures[i];
}

// Three modes for each scenario, kept together: 17 scenarios give 51 loops, and loop 4 is scenario
// 1 with Kill.
std::vector<Loop> allLoops() {
  std::vector<Loop> loops;
  const int scenarios = static_cast<int>(faultScenarios().size());
  for (int s = 0; s < scenarios; ++s) {
    for (FaultMode mode : {FaultMode::Fail, FaultMode::Kill, FaultMode::Break}) loops.push_back({s, mode});
  }
  return loops;
}

std::string loopName(const ::testing::TestParamInfo<Loop>& info) {
  // Matched to faultScenarios() by position with no bounds check, so a scenario added or moved
  // there needs the same change here: index 13 is updateStartAt(), hence "UpdateStartAt".
  // Googletest takes only letters, digits and underscores in these names, and no duplicates.
  static const char* const kScenarioNames[] = {"UpdateFirstRun",
                                               "UpdateNormalRun",
                                               "UpdateFullTable",
                                               "AgeingCaseA",
                                               "AgeingCaseB",
                                               "AgeingCaseC",
                                               "UpdateHardLinked",
                                               "AgeingHardLinked",
                                               "UpdateLockedDirectory",
                                               "AgeingLockedDirectory",
                                               "UpdateForeignOwner",
                                               "AgeingForeignOwner",
                                               "UpdateKeepingFlagsPastAGap",
                                               "UpdateStartAt",
                                               "UpdateNormalRunOnFat",
                                               "UpdateHardLinkedOnFat",
                                               "AgeingHardLinkedOnFat"};
  const char* mode = info.param.mode == FaultMode::Fail   ? "FailedCall"
                     : info.param.mode == FaultMode::Kill ? "KilledAtCall"
                                                          : "BreakAtCall";
  return std::string(kScenarioNames[info.param.scenario]) + "_" + mode;
}

// A full test name reads
// Scenarios/EveryCall.KeepsEveryFileWholeAndTheRerunComplete/AgeingCaseA_KilledAtCall, which a
// filter can pick out.
INSTANTIATE_TEST_SUITE_P(Scenarios, EveryCall, ::testing::ValuesIn(allLoops()), loopName);

}  // namespace
}  // namespace lark::fault
