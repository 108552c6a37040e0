// LARK-AGE: turns seen flags into ages and deletes the database entries not
// seen for longer than the configured number of months.
#include "ageing/ageing_check.h"
#include "ageing/ageing_run.h"
#include "shared/run/command_line.h"

int main(int argc, char** argv) {
  if (lark::startFromCommandLine(argc, argv, lark::kAgeingProgram) == lark::RunMode::Check) lark::checkAgeingSetup();
  lark::runAgeing();
}
