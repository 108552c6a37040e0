// LARK-AGE: turns seen flags into ages and deletes the database entries not
// seen for longer than the configured number of months.
#include "ageing/ageing_check.h"
#include "ageing/ageing_run.h"
#include "shared/run/command_line.h"
#include "shared/text/io_error.h"

int main(int argc, char** argv) {
  // The whole run, in static storage over the system's own services:
  // nothing of it is on the heap.
  static lark::AgeingRun program(lark::platformFileServices());
  lark::Run& run = program.run;
  lark::RunRequest request;
  if (lark::Stop stop = lark::startFromCommandLine(run, program.dryRun, argc, argv, lark::kAgeingProgram, request)) {
    lark::endRun(run, stop);
  }
  lark::endRun(run, request.mode == lark::RunMode::Check ? lark::checkAgeingSetup(run) : lark::runAgeing(program));
}
