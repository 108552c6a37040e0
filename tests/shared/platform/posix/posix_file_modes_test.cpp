// The modes of the files both programs write, with the database kept
// private: the backup copy takes the database's mode, whatever mode it had;
// a file made anew is readable by no more users than the database; a file
// rewritten keeps its own mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/months.h"
#include "support/posix/file_mode.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

// Sets the umask for the programs the test starts, and puts it back.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(umask(mask)) {}
  ~Umask() { umask(previous_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t previous_;
};

struct ModeCase {
  const char* name;
  mode_t database;
  // Under umask 022: 0666 less the umask and less the group and other bits
  // the database withholds.
  mode_t newFile;
};

const ModeCase kModeCases[] = {
    {"OwnerOnly", 0600, 0600},          {"GroupReads", 0640, 0640},
    {"OthersReadGroupNot", 0604, 0604}, {"GroupWrites", 0660, 0640},  // the umask still takes group writing away
    {"Ordinary", 0644, 0644},
};

class FileModes : public ::testing::TestWithParam<ModeCase> {};

// Both programs' settings with age tracking, a database of private routes
// with its backup, and one message that adds an entry.
void layOutPrivateSetup(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
  dir.write("ADDRESS.TXT", crlf({"Private routes", "#***START", "@ QQ1AAA  QQ1AAA.#OLD"}));
  dir.write("LARKP.OLD", crlf({"#***START"}));
  for (int d = 0; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ2BBB.#NEW", "Text"}));
}

// LARK-UPD with age tracking makes LARK-UPD.NXT and LARK-AGE.DAT anew and
// copies the database over an older LARKP.OLD of mode 0644; LARK-AGE then
// makes LARK-AGE.SYS anew (and consumes LARK-AGE.DAT); a second LARK-UPD
// rewrites LARK-UPD.NXT, which an operator opened to the group (0664).
TEST_P(FileModes, FollowTheDatabase) {
  const Umask mask(022);
  const ModeCase& c = GetParam();
  ScratchDir dir;
  layOutPrivateSetup(dir);
  ASSERT_EQ(chmod(dir.file("ADDRESS.TXT").c_str(), c.database), 0);
  ASSERT_EQ(chmod(dir.file("LARKP.OLD").c_str(), 0644), 0);

  ASSERT_EQ(runProgram(updateProgram(), dir.path()).exitStatus, 0);
  EXPECT_EQ(modeOf(dir, "ADDRESS.TXT"), c.database);
  EXPECT_EQ(modeOf(dir, "LARKP.OLD"), c.database);
  EXPECT_EQ(modeOf(dir, "LARK-UPD.NXT"), c.newFile);
  EXPECT_EQ(modeOf(dir, "LARK-AGE.DAT"), c.newFile);

  ASSERT_EQ(runProgram(ageingProgram(), dir.path()).exitStatus, 0);
  EXPECT_EQ(modeOf(dir, "ADDRESS.TXT"), c.database);
  EXPECT_EQ(modeOf(dir, "LARKP.OLD"), c.database);
  EXPECT_EQ(modeOf(dir, "LARK-AGE.SYS"), c.newFile);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-AGE.CNF LARK-AGE.SYS LARK-UPD.CNF LARK-UPD.NXT LARKP.OLD bbs");

  ASSERT_EQ(chmod(dir.file("LARK-UPD.NXT").c_str(), 0664), 0);
  ASSERT_EQ(runProgram(updateProgram(), dir.path()).exitStatus, 0);
  EXPECT_EQ(modeOf(dir, "LARK-UPD.NXT"), 0664);
  EXPECT_EQ(modeOf(dir, "LARK-AGE.DAT"), c.newFile);
  EXPECT_EQ(modeOf(dir, "LARKP.OLD"), c.database);
}

INSTANTIATE_TEST_SUITE_P(DatabaseModes, FileModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A database readable by its group, whose group is not the one the user
// running makes files with: a file that group may read is readable by more
// users than the database unless it has the database's group. LARK-UPD
// makes LARK-UPD.NXT and LARK-AGE.DAT anew and copies the database over a
// LARKP.OLD of the user's group; LARK-AGE makes LARK-AGE.SYS anew.
TEST(FileGroups, NoFileMadeIsReadByAnotherGroupThanTheDatabases) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the database a group of another user";
  constexpr gid_t kDatabaseGroup = 65534;
  const Umask mask(022);
  ScratchDir dir;
  layOutPrivateSetup(dir);
  ASSERT_EQ(chown(dir.file("ADDRESS.TXT").c_str(), geteuid(), kDatabaseGroup), 0);
  ASSERT_EQ(chmod(dir.file("ADDRESS.TXT").c_str(), 0640), 0);
  ASSERT_NE(getegid(), kDatabaseGroup);
  auto readersAreTheDatabases = [&](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(stat(dir.file(name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0004, 0U) << name;
    if ((info.st_mode & 0040) != 0) {
      EXPECT_EQ(info.st_gid, kDatabaseGroup) << name;
    }
  };

  ASSERT_EQ(runProgram(updateProgram(), dir.path()).exitStatus, 0);
  for (const char* name : {"ADDRESS.TXT", "LARKP.OLD", "LARK-UPD.NXT", "LARK-AGE.DAT"}) readersAreTheDatabases(name);
  ASSERT_EQ(runProgram(ageingProgram(), dir.path()).exitStatus, 0);
  for (const char* name : {"ADDRESS.TXT", "LARKP.OLD", "LARK-AGE.SYS"}) readersAreTheDatabases(name);
}

}  // namespace
}  // namespace lark::testing
