// LARK-UPD called from a test, in this process, on in-memory files: it gives
// its end back as a value, and two runs share nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shared/text/io_error.h"
#include "shared/text/source_files.h"
#include "support/fake_file_services.h"
#include "update/update_run.h"

namespace lark {
namespace {

using testing::Call;
using testing::FakeFileServices;
using Files = std::map<std::string, std::string>;

const Files kSetup = {
    {"LARK-UPD.CNF", "LARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=\r\nAGEOK=OK\r\n"},
    {"ADDRESS.TXT", "Header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#OLD\r\n"},
    {"MAIL0\\M_000100.MES", "R:1 @:QQ1AAA.#NEW\r\nR:2 @:QQ2BBB.#B\r\nText\r\n"},
};

struct Outcome {
  Stop stop;
  int status = -1;
  std::string console;
  Files files;
};

// The program on its run, on a fresh copy of the files; failing, when
// given, makes the nth call of that kind fail with the code.
template <typename ProgramRun, typename Program>
Outcome runOn(ProgramRun& programRun, Program program, const Files& files, Call failing = Call::Sync,
              IoCode code = kIoOk, int nth = 1) {
  FakeFileServices fs;
  fs.files = files;
  fs.month = 5;
  if (code != kIoOk) fs.failOn(failing, code, nth);
  programRun.run.useServices(fs);
  startProgram(programRun.run);
  Outcome outcome;
  outcome.stop = program(programRun);
  outcome.status = finishRun(programRun.run, outcome.stop);
  outcome.console = fs.standardOutputText;
  outcome.files = fs.files;
  return outcome;
}

Stop update(UpdateRun& run) { return runUpdate(run); }

TEST(RunInProcess, TheRunGivesItsEndToTheCaller) {
  static UpdateRun updateRun(platformFileServices());
  const Outcome updated = runOn(updateRun, update, kSetup);
  EXPECT_EQ(updated.stop.kind(), Stop::Kind::End);
  EXPECT_EQ(updated.status, 0);
  EXPECT_EQ(updated.files.at("ADDRESS.TXT"), "Header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#NEW\r\n@ QQ2BBB  QQ2BBB.#B\r\n");
  EXPECT_EQ(updated.files.at("LARK-AGE.DAT"), "1\r\n1\r\n");
  EXPECT_NE(updated.console.find("*** Total No. in Database: 2  No. Updated: 1  No. Added: 1\r\n"
                                 "*** End of Processing\r\n"),
            std::string::npos);
}

// A failing step's stop reaches the caller with its code and the place of
// its check, the process goes on, and finishing the run writes the report.
TEST(RunInProcess, AnErrorStopComesBackWithItsPlace) {
  static UpdateRun run(platformFileServices());
  const Outcome stopped = runOn(run, update, kSetup, Call::Create, kAccessDenied);
  ASSERT_EQ(stopped.stop.kind(), Stop::Kind::Error);
  EXPECT_EQ(stopped.status, kAccessDenied);
  // The first file a run creates is LARK-UPD.NXT, in message_sequence.cpp.
  EXPECT_EQ(stopped.stop.sourceFile(), sourceFileNumber("update/message_sequence.cpp"));
  EXPECT_NE(stopped.console.find("\r\nRuntime error 005 at 0009:"), std::string::npos) << stopped.console;
  EXPECT_EQ(stopped.files, kSetup);
}

// A run on the storage of one that stopped half-way finds nothing of it: the
// same console and files as a run on storage of its own.
TEST(RunInProcess, TwoRunsShareNothing) {
  static UpdateRun reused(platformFileServices());
  static UpdateRun fresh(platformFileServices());
  // The second file created is the backup, once the walk has filled the table.
  const Outcome stopped = runOn(reused, update, kSetup, Call::Create, kDiskWriteError, 2);
  ASSERT_EQ(stopped.stop.kind(), Stop::Kind::Error);
  const Outcome again = runOn(reused, update, kSetup);
  const Outcome alone = runOn(fresh, update, kSetup);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.console, alone.console);
  EXPECT_EQ(again.files, alone.files);
}

// Two runs in one process, each over services of its own, interleaved: the
// first stops half-way and is finished only after the second has run whole.
// Nothing of one (its stop, its pending code, its failure note, its name,
// its console) shows in the other.
TEST(RunInProcess, TwoRunsOverServicesOfTheirOwnInterleaveAndShareNothing) {
  static UpdateRun first(platformFileServices());
  static UpdateRun second(platformFileServices());
  FakeFileServices firstFiles;
  FakeFileServices secondFiles;
  firstFiles.files = kSetup;
  secondFiles.files = kSetup;
  firstFiles.failOn(Call::Create, kAccessDenied);
  char program[] = "lark-upd";
  char* argv[] = {program, nullptr};
  ProgramIdentity secondProgram = kUpdateProgram;
  secondProgram.name = "SECOND";
  RunRequest request;
  first.run.useServices(firstFiles);
  second.run.useServices(secondFiles);
  static DryRunState firstDryRun;
  static DryRunState secondDryRun;
  ASSERT_FALSE(startFromCommandLine(first.run, firstDryRun, 1, argv, kUpdateProgram, request));
  ASSERT_FALSE(startFromCommandLine(second.run, secondDryRun, 1, argv, secondProgram, request));

  const Stop stopped = runUpdate(first);
  ASSERT_EQ(stopped.kind(), Stop::Kind::Error);
  const std::string firstConsoleAtStop = firstFiles.standardOutputText;

  const Stop ended = runUpdate(second);
  EXPECT_EQ(ended.kind(), Stop::Kind::End);
  EXPECT_EQ(finishRun(second.run, ended), 0);
  EXPECT_EQ(secondFiles.files.at("ADDRESS.TXT"),
            "Header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#NEW\r\n@ QQ2BBB  QQ2BBB.#B\r\n");
  EXPECT_EQ(secondFiles.standardErrorText, "");
  EXPECT_EQ(secondFiles.standardOutputText.find("Runtime error"), std::string::npos);
  EXPECT_NE(secondFiles.standardOutputText.find("*** End of Processing\r\n"), std::string::npos);
  EXPECT_EQ(firstFiles.standardOutputText, firstConsoleAtStop);  // nothing of the second went there

  // The first still holds its own stop, and its end reports it on its own
  // console and standard error, under its own name.
  EXPECT_EQ(lastIoError(first.run), kAccessDenied);
  EXPECT_EQ(runStop(first.run).status(), kAccessDenied);
  EXPECT_EQ(finishRun(first.run, stopped), kAccessDenied);
  EXPECT_EQ(firstFiles.standardOutputText.rfind("Runtime error 005 at 0009:"), firstConsoleAtStop.size());
  EXPECT_EQ(firstFiles.standardErrorText.rfind("LARK-UPD: ", 0), 0U) << firstFiles.standardErrorText;
  EXPECT_NE(firstFiles.standardErrorText.find("LARK-UPD.NXT"), std::string::npos) << firstFiles.standardErrorText;
  EXPECT_EQ(firstFiles.files, kSetup);
  EXPECT_EQ(secondFiles.standardOutputText.find("Runtime error"), std::string::npos);
}

}  // namespace
}  // namespace lark
