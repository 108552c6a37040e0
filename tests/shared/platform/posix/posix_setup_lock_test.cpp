// The setup lock: a run waits while another run works in the same
// directory, gives up after its time with one line and status 1, and never
// finds a lock left by a run that was killed. Two programs started one
// during the other leave the files of one serial order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "shared/run/setup_lock.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"
#include "support/months.h"
#include "support/posix/background_run.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/test_platform.h"
#include "support/working_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

// Holds the lock of a directory as another run would, until destroyed.
class HeldLock {
 public:
  explicit HeldLock(const std::string& dir) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool stillRunning(pid_t child) {
  int status = 0;
  return waitpid(child, &status, WNOHANG) == 0;
}

void pause(int milliseconds) {
  struct timespec nap {
    milliseconds / 1000, (milliseconds % 1000) * 1000000L
  };
  nanosleep(&nap, nullptr);
}

// A small setup for both programs: database, ages, seen flags, three
// messages that update one entry and add another.
void layOutSetup(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=2"}));
  dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD", "@ QQ2BBB  QQ2BBB.#R", "@ QQ3CCC  QQ3CCC.#R"}));
  dir.write("LARK-AGE.SYS", crlf({std::to_string(monthsAgo(1)), "0", "2", "5"}));
  dir.write("LARK-AGE.DAT", crlf({"0", "1", "0"}));
  dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
  for (int d = 0; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  dir.write("bbs/MAIL1/M_000101.MES", crlf({"R:2 @QQ4DDD.#ADD", "Text"}));
  dir.write("bbs/MAIL2/M_000102.MES", crlf({"R:3 @QQ3CCC.#R", "Text"}));
}

// Every file below dir but the console, byte for byte.
std::map<std::string, std::string> filesOf(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    std::string relative = fs::relative(entry.path(), dir.path()).string();
    if (entry.is_directory() || relative == "console") continue;
    files[relative] = dir.read(relative);
  }
  return files;
}

struct Order {
  std::string first;   // the program started first, made slow
  std::string slowAt;  // the read-only open that takes its time
  std::string second;  // the program started while the first works
};

class ProgramsOneDuringTheOther : public ::testing::TestWithParam<bool> {};

TEST_P(ProgramsOneDuringTheOther, LeaveTheFilesOfOneSerialOrder) {
  const Order order = GetParam() ? Order{updateProgram(), "M_000101.MES", ageingProgram()}
                                 : Order{ageingProgram(), "LARK-AGE.DAT", updateProgram()};
  ScratchDir serial;
  layOutSetup(serial);
  ASSERT_EQ(runProgram(order.first, serial.path()).exitStatus, 0);
  const ProgramResult secondAlone = runProgram(order.second, serial.path());
  ASSERT_EQ(secondAlone.exitStatus, 0);

  ScratchDir dir;
  ScratchDir outside;
  layOutSetup(dir);
  const std::string working = outside.file("working");
  pid_t first = startInBackground(order.first, dir.path(), {delayingOpenOf(order.slowAt, 1500, working)});
  ASSERT_TRUE(waitForFile(working, 10000));
  const ProgramResult second = runProgram(order.second, dir.path());  // waits for the first
  EXPECT_EQ(exitStatusOf(first), 0);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, secondAlone.output);
  EXPECT_EQ(filesOf(dir), filesOf(serial));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ProgramsOneDuringTheOther, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AgeingDuringAnUpdate" : "UpdateDuringAnAgeing");
                         });

class SetupLock : public ::testing::TestWithParam<bool> {
 protected:
  [[nodiscard]] static std::string program() { return GetParam() ? updateProgram() : ageingProgram(); }
};

TEST_P(SetupLock, ARunWaitsWhileAnotherHoldsTheLockThenWorks) {
  ScratchDir dir;
  layOutSetup(dir);
  HeldLock other(dir.path());
  pid_t child = startInBackground(program(), dir.path());
  pause(300);
  EXPECT_TRUE(stillRunning(child));
  EXPECT_EQ(dir.read("ADDRESS.TXT"),
            crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD", "@ QQ2BBB  QQ2BBB.#R", "@ QQ3CCC  QQ3CCC.#R"}));
  other.release();
  EXPECT_EQ(exitStatusWithin(child, 10000), 0);
  const std::string console = dir.read("console");
  EXPECT_EQ(console.substr(console.size() - 23), "*** End of Processing\r\n");
}

TEST_P(SetupLock, AKilledRunLeavesNoLockBehind) {
  ScratchDir dir;
  ScratchDir outside;
  layOutSetup(dir);
  const std::string working = outside.file("working");
  const std::string heldOpen = GetParam() ? "M_000101.MES" : "LARK-AGE.DAT";
  pid_t child = startInBackground(program(), dir.path(), {holdingOpenOf(heldOpen, working)});
  ASSERT_TRUE(waitForFile(working, 10000));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  EXPECT_EQ(exitStatusOf(child), -1);
  EXPECT_EQ(exitStatusWithin(startInBackground(program(), dir.path()), 10000), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SetupLock, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Update" : "Ageing");
});

TEST(SetupLockWait, GivesUpWithOneLineAndStatus1) {
  InsideScratchDir inside;
  HeldLock other(inside.dir().path());
  EXPECT_EXIT(
      {
        redirectStandardOutputTo("OUT");
        startProgram();
        endRun(lockSetup(0));
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(inside.dir().read("OUT"),
            "*** Another LARK run is working in this directory - gave up after waiting 0 seconds\r\n");
  EXPECT_EQ(inside.dir().listing(), "OUT");
}

}  // namespace
}  // namespace lark::testing
