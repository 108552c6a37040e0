// LARK-UPD: learns BBS hierarchical addresses from message routing lines
// and keeps the address database file up to date.
#include "shared/run/command_line.h"
#include "shared/text/io_error.h"
#include "update/update_check.h"
#include "update/update_run.h"

int main(int argc, char** argv) {
  // The whole run, in static storage over the system's own services:
  // nothing of it is on the heap.
  static lark::UpdateRun program(lark::platformFileServices());
  lark::Run& run = program.run;
  lark::RunMode mode = lark::RunMode::Run;
  if (lark::Stop stop = lark::startFromCommandLine(run, program.dryRun, argc, argv, lark::kUpdateProgram, mode)) {
    lark::endRun(run, stop);
  }
  lark::endRun(run, mode == lark::RunMode::Check ? lark::checkUpdateSetup(run) : lark::runUpdate(program));
}
