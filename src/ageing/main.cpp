// LARK-AGE: turns seen flags into ages and deletes the database entries not
// seen for longer than the configured number of months.
#include "ageing/ageing_run.h"
#include "shared/io_error.h"

int main() {
  lark::startProgram();
  lark::runAgeing();
}
