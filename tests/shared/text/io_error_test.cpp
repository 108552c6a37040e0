// The I/O result code, the error stop with its report line and exit
// status, the normal end and the keyboard break. The stops run in child
// processes whose standard output is a file, read back byte for byte.
#include "shared/text/io_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/test_platform.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::deliverKeyboardBreak;
using testing::InsideScratchDir;
using testing::kNullDevice;
using testing::redirectStandardOutputTo;

// In the child: standard output becomes the file, and the program starts.
void startWithOutputTo(Run& run, const char* path) {
  redirectStandardOutputTo(path);
  startProgram(run);
}

// The check as a program's top makes it: a stop ends the process there.
void checkOrEnd(Run& run, CheckPlace where = CheckPlace()) {
  if (lark::Stop stop = checkIo(run, where)) endRun(run, stop);
}

void writeConsoleLine(Run& run, std::string_view text) {
  writeString(run.standardOutput, text);
  writeLineEnd(run.standardOutput);
  checkOrEnd(run);
}

std::string hex4(unsigned value) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

class ProgramEnd : public ::testing::Test {
 protected:
  [[nodiscard]] std::string output() const { return inside_.dir().read("OUT"); }
  InsideScratchDir inside_;
  lark::Run run_{platformFileServices()};
};

TEST_F(ProgramEnd, ErrorStopWritesTheReportLineAfterEverythingWrittenBefore) {
  struct StopCase {
    IoCode code;
    std::uint16_t sourceFile;
    std::uint16_t line;
    const char* report;
  };
  const StopCase cases[] = {
      {2, 0x0003, 0x001C, "Runtime error 002 at 0003:001C.\r\n"},
      {106, 0x0012, 0x00AB, "Runtime error 106 at 0012:00AB.\r\n"},
      {162, 0xABCD, 0xEF01, "Runtime error 162 at ABCD:EF01.\r\n"},
      {5, 0, 0, "Runtime error 005 at 0000:0000.\r\n"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EXIT(
        {
          startWithOutputTo(run_, "OUT");
          writeConsoleLine(run_, "*** first");
          writeString(run_.standardOutput, "*** part");  // a statement without a line end
          endWrite(run_.standardOutput);
          errorStop(run_, c.code, c.sourceFile, c.line);
        },
        ::testing::ExitedWithCode(c.code), "");
    EXPECT_EQ(output(), std::string("*** first\r\n*** part") + c.report);
  }
}

// The line of the checkIo in stopWithPendingCode.
constexpr unsigned kCheckLine = __LINE__ + 5;

void stopWithPendingCode(Run& run, IoCode code) {
  writeConsoleLine(run, "*** before");
  setIoError(run, code);
  checkOrEnd(run);
  std::_Exit(0);
}

TEST_F(ProgramEnd, CheckIoStopsWithThePendingCodeAndItsOwnPlace) {
  for (IoCode code : {kFileNotFound, kInvalidNumber}) {
    EXPECT_EXIT(
        {
          startWithOutputTo(run_, "OUT");
          stopWithPendingCode(run_, code);
        },
        ::testing::ExitedWithCode(code), "");
    // This file is not one of the programs' own: its number is 0000.
    char digits[8];
    (void)std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(code));
    EXPECT_EQ(output(),
              "*** before\r\nRuntime error " + std::string(digits) + " at 0000:" + hex4(kCheckLine) + ".\r\n");
  }
}

TEST_F(ProgramEnd, EndProgramPassesOnStandardOutputWithoutAReport) {
  for (int status : {0, 7}) {
    EXPECT_EXIT(
        {
          startWithOutputTo(run_, "OUT");
          writeConsoleLine(run_, "*** End of Processing");
          writeString(run_.standardOutput, "tail");
          setIoError(run_, kInvalidNumber);  // a pending code changes nothing
          endProgram(run_, status);
        },
        ::testing::ExitedWithCode(status), "");
    EXPECT_EQ(output(), "*** End of Processing\r\ntail");
  }
}

TEST_F(ProgramEnd, AKeyboardBreakEndsWith255AtTheNextCheck) {
  for (IoCode pending : {kIoOk, kFileNotFound}) {
    EXPECT_EXIT(
        {
          startWithOutputTo(run_, "OUT");
          writeConsoleLine(run_, "*** A");
          deliverKeyboardBreak();
          writeString(run_.standardInput, "x");  // not a console write: no check here
          (void)takeIoError(run_);
          if (pending != kIoOk) setIoError(run_, pending);
          checkOrEnd(run_);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(output(), "*** A\r\n");
  }
}

TEST_F(ProgramEnd, AKeyboardBreakEndsWith255AtTheNextConsoleWrite) {
  EXPECT_EXIT(
      {
        startWithOutputTo(run_, "OUT");
        writeString(run_.standardOutput, "*** A");
        writeLineEnd(run_.standardOutput);
        deliverKeyboardBreak();
        writeString(run_.standardOutput, "*** B");  // takes the break: the run has stopped
        if (runStopped(run_)) endRun(run_, runStop(run_));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(output(), "*** A\r\n");
}

// A stop leaves a file that was being rewritten as it was, with no
// temporary file of the rewrite left beside it.
TEST_F(ProgramEnd, AStopLeavesAFileBeingRewrittenUntouched) {
  struct Stop {
    const char* what;
    bool keyboardBreak;
    int status;
  };
  for (const Stop& stop : {Stop{"error stop", false, kDiskWriteError}, Stop{"keyboard break", true, 255}}) {
    SCOPED_TRACE(stop.what);
    inside_.dir().write("DATA.TXT", "old\r\n");
    EXPECT_EXIT(
        {
          startWithOutputTo(run_, "OUT");
          TextFile file{run_};
          nameFile(file, "DATA.TXT");
          openForWriting(file);
          checkOrEnd(run_);
          for (int i = 0; i < 20; ++i) {
            writeString(file, "new line of the rewrite");
            writeLineEnd(file);
            checkOrEnd(run_);
          }
          if (stop.keyboardBreak) {
            deliverKeyboardBreak();
          } else {
            setIoError(run_, kDiskWriteError);
          }
          checkOrEnd(run_);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(stop.status), "");
    EXPECT_EQ(inside_.dir().read("DATA.TXT"), "old\r\n");
    EXPECT_EQ(inside_.dir().listing(), "DATA.TXT OUT");
  }
}

// A console whose reader has gone is a failing write (160) rather than a
// silent death (on POSIX: SIGPIPE is ignored).
TEST(ProgramStart, AClosedPipeOnStandardOutputIsAWriteFault) {
  EXPECT_EXIT(
      {
        testing::redirectStandardOutputToAClosedPipe();
        lark::Run run{platformFileServices()};
        startProgram(run);
        writeString(run.standardOutput, "*** A");
        writeLineEnd(run.standardOutput);
        closeFile(run.standardOutput);
        std::_Exit(lastIoError(run));
      },
      ::testing::ExitedWithCode(kDeviceWriteFault), "");
}

TEST(ProgramStart, OpensTheStandardStreamsWithTheConsoleAsADevice) {
  EXPECT_EXIT(
      {
        redirectStandardOutputTo(kNullDevice);
        lark::Run run{platformFileServices()};
        startProgram(run);
        bool ok = run.standardOutput.state == FileState::OpenForWriting && run.standardOutput.name.empty() &&
                  run.standardOutput.delivery == Delivery::PerStatement &&
                  run.standardInput.state == FileState::OpenForReading && run.standardInput.name.empty() &&
                  lastIoError(run) == kIoOk;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(IoResultCode, AFailureReplacesThePendingCodeAndTakeClearsIt) {
  lark::Run run{platformFileServices()};
  EXPECT_EQ(lastIoError(run), kIoOk);
  setIoError(run, kFileNotFound);
  setIoError(run, kInvalidNumber);
  EXPECT_EQ(lastIoError(run), kInvalidNumber);
  EXPECT_EQ(takeIoError(run), kInvalidNumber);
  EXPECT_EQ(takeIoError(run), kIoOk);
  EXPECT_FALSE(checkIo(run));  // nothing pending: no stop
}

TEST(CurrentMonth, IsAMonthOfTheYear) {
  std::uint16_t month = platformFileServices().currentMonth();
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

}  // namespace
}  // namespace lark
