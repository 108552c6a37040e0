// LARK-UPD --dry-run end to end: the whole run with its whole report, as a
// real run on a twin of the directory gives it, then one line saying that
// nothing changed; and no file created, changed or deleted.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "shared/run/dry_run_services.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

const std::string kNote = std::string(kDryRunNote) + "\r\n";

void mailTree(const ScratchDir& dir) {
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
}

void settings(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
}

struct DryRunCase {
  const char* label;
  std::function<void(const ScratchDir&)> layOut;
  int status;  // of the real run
};

void PrintTo(const DryRunCase& c, std::ostream* out) { *out << c.label; }

const DryRunCase kCases[] = {
    // Updates and additions: the database, its backup, the seen flags and
    // the start file would all be written.
    {"UpdatesAndAdditions",
     [](const ScratchDir& dir) {
       settings(dir);
       mailTree(dir);
       dir.write("ADDRESS.TXT", crlf({"Our BBSs", "#***START", "@ QQ1AAA  QQ1AAA.#OLD", "@ QQ2BBB  QQ2BBB.#B"}));
       dir.write("LARKP.OLD", crlf({"older"}));
       dir.write("LARK-AGE.DAT", crlf({"1", "1"}));
       dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
       dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "R:2 @QQ3CCC.#C", "Text"}));
       dir.write("bbs/MAIL1/M_000101.MES", crlf({"R:1 @QQ4DDD.#D", "R:2 @QQ1AAA.#NEWER", "Text"}));
     },
     0},
    // A first run: the start file, the database and the flags would be new;
    // the header of the new database comes from a backup written earlier in
    // the run, which the dry run reads back.
    {"FirstRunCreatesNothing",
     [](const ScratchDir& dir) {
       settings(dir);
       mailTree(dir);
       dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#A", "R:2 @QQ2BBB.#B", "Text"}));
     },
     0},
    {"SecondRunReadsItsOwnBackup",
     [](const ScratchDir& dir) {
       settings(dir);
       mailTree(dir);
       dir.write("ADDRESS.TXT", crlf({"Header made by hand", "@ QQ9ZZZ  QQ9ZZZ.#Z"}));
       dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#A", "Text"}));
     },
     0},
    // An error stop: the message's directory is missing.
    {"ErrorStop",
     [](const ScratchDir& dir) {
       settings(dir);
       dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
       dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
     },
     104},
    {"SetupProblem",
     [](const ScratchDir& dir) {
       dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT"}));
       mailTree(dir);
     },
     1},
};

class UpdateDryRun : public ::testing::TestWithParam<DryRunCase> {};

TEST_P(UpdateDryRun, ReportsTheWholeRunAndTouchesNothing) {
  const DryRunCase& c = GetParam();
  ScratchDir twin;
  c.layOut(twin);
  ProgramResult real = runProgram(updateProgram(), twin.path());
  ASSERT_EQ(real.exitStatus, c.status) << real.output;
  ScratchDir dir;
  c.layOut(dir);
  const auto before = dir.contents();
  EXPECT_EQ(twin.contents() != before, c.status == 0);  // a real run that ends normally changes files

  for (const char* option : {"--dry-run", "-n"}) {
    ProgramResult dry = runProgramWith(updateProgram(), dir.path(), {.arguments = {option}});

    EXPECT_EQ(dry.exitStatus, real.exitStatus) << option;
    EXPECT_EQ(dry.output, real.output + kNote) << option;
    EXPECT_EQ(dry.errors, real.errors) << option;
    EXPECT_EQ(dir.contents(), before) << option;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateDryRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
