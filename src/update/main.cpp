// LARK-UPD: learns BBS hierarchical addresses from message routing lines
// and keeps the address database file up to date.
#include "shared/io_error.h"
#include "update/update_run.h"

int main() {
  lark::startProgram();
  lark::runUpdate();
}
