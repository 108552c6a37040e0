// LARK-AGE: turns seen flags into ages and deletes the database entries not
// seen for longer than the configured number of months.
#include "ageing/ageing_check.h"
#include "ageing/ageing_run.h"
#include "shared/platform/system_file_services.h"
#include "shared/run/command_line.h"
#include "shared/text/io_error.h"

int main(int argc, char** argv) {
  // The whole run, in static storage over the system's own services:
  // nothing of it is on the heap. The run is constant, so none of its
  // pages is written before the run uses it; the dry run's store, some
  // megabytes that only a dry run writes, stays apart from it, so that it
  // takes no room in the program file either.
  static constinit lark::AgeingRun program(lark::systemServices);
  static lark::DryRunState dryRun;  // used by a dry run only
  lark::Run& run = program.run;
  lark::RunRequest request;
  if (lark::Stop stop = lark::startFromCommandLine(run, dryRun, argc, argv, lark::kAgeingProgram, request)) {
    lark::endRun(run, stop);
  }
  lark::endRun(run, request.mode == lark::RunMode::Check ? lark::checkAgeingSetup(run) : lark::runAgeing(program));
}
