// LARK-AGE: turns seen flags into ages and deletes the database entries not
// seen for longer than the configured number of months.
#include "ageing/ageing_check.h"
#include "ageing/ageing_run.h"
#include "shared/run/command_line.h"
#include "shared/text/io_error.h"

int main(int argc, char** argv) {
  // The whole run, in static storage: nothing of it is on the heap.
  static lark::AgeingRun run;
  lark::RunRequest request;
  if (lark::Stop stop = lark::startFromCommandLine(run.run, argc, argv, lark::kAgeingProgram, request)) {
    lark::endRun(stop);
  }
  lark::endRun(request.mode == lark::RunMode::Check ? lark::checkAgeingSetup() : lark::runAgeing(run));
}
