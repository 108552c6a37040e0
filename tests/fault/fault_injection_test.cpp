// Every file system call of both programs in turn: failed, killed at, or
// interrupted by a keyboard break there. No outcome may leave a file partial
// or lose what a clean run would have kept. Under the sanitizers too: the
// preloaded library only forwards the calls it does not strike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "fault/fault_harness.h"
#include "fault/fault_scenarios.h"

namespace lark::fault {
namespace {

struct Loop {
  int scenario;
  FaultMode mode;
};

class EveryCall : public ::testing::TestWithParam<Loop> {};

TEST_P(EveryCall, KeepsEveryFileWholeAndTheRerunComplete) {
  const Scenario scenario = faultScenarios().at(static_cast<std::size_t>(GetParam().scenario));
  const LoopFigures figures = runLoop(scenario, GetParam().mode);
  std::cout << summaryLine(scenario, GetParam().mode, figures) << "\n";
  for (const std::string& call : figures.windowCalls) std::cout << "[fault]   in the commit window: " << call << "\n";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread
  if (std::getenv("LARK_FAULT_VERBOSE") != nullptr) {
    for (const std::string& call : figures.absorbedCalls) std::cout << "[fault]   absorbed: " << call << "\n";
  }
  EXPECT_GT(figures.runs, 0U);
  EXPECT_EQ(figures.broken, 0U);
  for (std::size_t i = 0; i < figures.failures.size() && i < 5; ++i) ADD_FAILURE() << figures.failures[i];
}

std::vector<Loop> allLoops() {
  std::vector<Loop> loops;
  const int scenarios = static_cast<int>(faultScenarios().size());
  for (int s = 0; s < scenarios; ++s) {
    for (FaultMode mode : {FaultMode::Fail, FaultMode::Kill, FaultMode::Break}) loops.push_back({s, mode});
  }
  return loops;
}

std::string loopName(const ::testing::TestParamInfo<Loop>& info) {
  static const char* const kScenarioNames[] = {
      "UpdateFirstRun", "UpdateNormalRun", "UpdateFullTable", "UpdateKeepingFlagsPastAGap",
      "AgeingCaseA",    "AgeingCaseB",     "AgeingCaseC"};
  const char* mode = info.param.mode == FaultMode::Fail   ? "FailedCall"
                     : info.param.mode == FaultMode::Kill ? "KilledAtCall"
                                                          : "BreakAtCall";
  return std::string(kScenarioNames[info.param.scenario]) + "_" + mode;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryCall, ::testing::ValuesIn(allLoops()), loopName);

}  // namespace
}  // namespace lark::fault
