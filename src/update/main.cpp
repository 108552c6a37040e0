// LARK-UPD: learns BBS hierarchical addresses from message routing lines
// and keeps the address database file up to date.
#include "shared/platform/system_file_services.h"
#include "shared/run/command_line.h"
#include "shared/text/io_error.h"
#include "update/start_at.h"
#include "update/update_check.h"
#include "update/update_run.h"

namespace {

lark::Stop runAsAsked(lark::UpdateRun& program, const lark::RunRequest& request) {
  if (request.mode == lark::RunMode::Check) return lark::checkUpdateSetup(program);
  if (request.startAt != lark::kNoStartAt) return lark::startAtMessage(program, request.startAt);
  return lark::runUpdate(program);
}

}  // namespace

int main(int argc, char** argv) {
  // The whole run, in static storage over the system's own services:
  // nothing of it is on the heap. The run is constant, so none of its
  // pages is written before the run uses it; the dry run's store, some
  // megabytes that only a dry run writes, stays apart from it, so that it
  // takes no room in the program file either.
  static constinit lark::UpdateRun program(lark::systemServices);
  static lark::DryRunState dryRun;  // used by a dry run only
  lark::Run& run = program.run;
  lark::RunRequest request;
  if (lark::Stop stop = lark::startFromCommandLine(run, dryRun, argc, argv, lark::kUpdateProgram, request)) {
    lark::endRun(run, stop);
  }
  lark::endRun(run, runAsAsked(program, request));
}
