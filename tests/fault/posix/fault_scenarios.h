// The directories the fault-injection loops start from: first and normal
// update runs, a full table, and the ageing merge cases.
#pragma once

#include <vector>

#include "fault/posix/fault_harness.h"

namespace lark::fault {

std::vector<Scenario> faultScenarios();

}  // namespace lark::fault
