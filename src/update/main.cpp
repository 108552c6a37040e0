// LARK-UPD: learns BBS hierarchical addresses from message routing lines
// and keeps the address database file up to date.
#include "shared/run/command_line.h"
#include "shared/text/io_error.h"
#include "update/start_at.h"
#include "update/update_check.h"
#include "update/update_run.h"

namespace {

lark::Stop runAsAsked(lark::UpdateRun& run, const lark::RunRequest& request) {
  if (request.mode == lark::RunMode::Check) return lark::checkUpdateSetup(run);
  if (request.startAt != lark::kNoStartAt) return lark::startAtMessage(run, request.startAt);
  return lark::runUpdate(run);
}

}  // namespace

int main(int argc, char** argv) {
  // The whole run, in static storage: nothing of it is on the heap.
  static lark::UpdateRun run;
  lark::RunRequest request;
  if (lark::Stop stop = lark::startFromCommandLine(run.run, argc, argv, lark::kUpdateProgram, request)) {
    lark::endRun(stop);
  }
  lark::endRun(runAsAsked(run, request));
}
