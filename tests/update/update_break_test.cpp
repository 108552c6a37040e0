// LARK-UPD end to end: Ctrl-C (SIGINT) while the walk waits on a message
// file ends the run with status 255 and no report, every file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

// Starts LARK-UPD in dir with standard output to the file "console".
pid_t startUpdate(const ScratchDir& dir) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int console = open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(console, 1);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    std::string program = updateProgram();
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

int exitStatusOf(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeyboardBreak, DuringTheWalkEndsWith255AndNoReport) {
  ScratchDir dir;
  const std::string database = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
  const std::string start = "bbs\\MAIL0\\M_000100.MES\r\n";
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("ADDRESS.TXT", database);
  dir.write("LARK-UPD.NXT", start);
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  // The next message is a pipe: opening it waits until someone writes to
  // it, which gives the test the moment to type Ctrl-C.
  dir.makeDir("bbs/MAIL1");
  ASSERT_EQ(mkfifo(dir.file("bbs/MAIL1/M_000101.MES").c_str(), 0600), 0);

  pid_t child = startUpdate(dir);
  ASSERT_GT(child, 0);
  int writer = open(dir.file("bbs/MAIL1/M_000101.MES").c_str(), O_WRONLY);  // waits for the program
  ASSERT_GE(writer, 0);
  ASSERT_EQ(kill(child, SIGINT), 0);
  const std::string text = crlf({"R:2 @QQ2BBB.#ADD", "Text"});
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(writer);

  EXPECT_EQ(exitStatusOf(child), 255);
  // Everything up to the break is passed on; no "Runtime error" line.
  EXPECT_EQ(dir.read("console"),
            bannerLines() + joinLines(loadingLines(1)) +
                crlf({"*** Starting at Message bbs\\MAIL0\\M_000100.MES", "*** Scanning Headers and Updating Database",
                      "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW"}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), start);
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
  EXPECT_FALSE(dir.exists("LARKP.OLD"));
}

}  // namespace
}  // namespace lark::testing
