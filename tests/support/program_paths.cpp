// Where the build put the two programs under test.
#include "support/program_run.h"

namespace lark::testing {

std::string updateProgram() { return LARK_UPDATE_PROGRAM; }
std::string ageingProgram() { return LARK_AGEING_PROGRAM; }

}  // namespace lark::testing
