// LARK-UPD: learns BBS hierarchical addresses from message routing lines
// and keeps the address database file up to date.
#include "shared/run/command_line.h"
#include "update/update_check.h"
#include "update/update_run.h"

int main(int argc, char** argv) {
  if (lark::startFromCommandLine(argc, argv, lark::kUpdateProgram) == lark::RunMode::Check) lark::checkUpdateSetup();
  lark::runUpdate();
}
