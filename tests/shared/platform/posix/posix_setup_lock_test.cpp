// The setup lock: a run waits while another run works in the same
// directory or with the same database, gives up after its time with one
// line and status 1, and never finds a lock left by a run that was killed.
// Two programs started one during the other leave the files of one serial
// order: in one directory, run by two users in a directory that only its
// owner may enter, and in two directories naming one database. A lock file
// that is not a regular file is a clear stop, never followed or waited on.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "shared/run/setup_lock.h"
#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/months.h"
#include "support/posix/background_run.h"
#include "support/posix/held_lock.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/test_platform.h"
#include "support/working_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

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

// Every regular file below the directory but the consoles, byte for byte.
std::map<std::string, std::string> filesOf(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (!fs::is_regular_file(entry.symlink_status()) || fs::path(relative).filename() == "console") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[relative] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}
std::map<std::string, std::string> filesOf(const ScratchDir& dir) { return filesOf(dir.path()); }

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
  HeldLock other = HeldLock::ofDirectory(dir.path());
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
  EXPECT_FALSE(dir.exists("LARK-RUN.LCK"));  // the killed run's, taken and removed by the next
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SetupLock, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Update" : "Ageing");
});

struct HeldPart {
  const char* name;
  bool database;      // the other run holds the database's lock (kept in db/), else the directory's
  const char* line;   // the console line of the run that gives up
  const char* after;  // the directory afterwards: the other run's lock file only
};

class SetupLockWait : public ::testing::TestWithParam<HeldPart> {
 protected:
  lark::Run run_{platformFileServices()};
};

class SetupLockTaken : public ::testing::Test {
 protected:
  lark::Run run_{platformFileServices()};
};

TEST_P(SetupLockWait, GivesUpWithOneLineAndStatus75) {
  InsideScratchDir inside;
  const bool elsewhere = GetParam().database;
  const std::string database = elsewhere ? "db/ADDRESS.TXT" : "ADDRESS.TXT";
  inside.dir().write(database, crlf({"#***START"}));
  HeldLock other = HeldLock::ofDirectory(elsewhere ? inside.dir().file("db") : inside.dir().path());
  EXPECT_EXIT(
      {
        redirectStandardOutputTo("OUT");
        startProgram(run_);
        endRun(run_, lockSetup(run_, elsewhere ? "db\\ADDRESS.TXT" : "ADDRESS.TXT", 0));
      },
      ::testing::ExitedWithCode(kSetupBusy), "");
  EXPECT_EQ(inside.dir().read("OUT"), GetParam().line);
  EXPECT_EQ(inside.dir().listing(), GetParam().after);
  EXPECT_EQ(inside.dir().read(database), crlf({"#***START"}));
  if (elsewhere) {
    EXPECT_EQ(inside.dir().listing("db"), "ADDRESS.TXT LARK-RUN.LCK");
  }
}

INSTANTIATE_TEST_SUITE_P(
    EitherPart, SetupLockWait,
    ::testing::Values(
        HeldPart{"Directory", false,
                 "*** Another LARK run is working in this directory - gave up after waiting 0 seconds\r\n",
                 "ADDRESS.TXT LARK-RUN.LCK OUT"},
        HeldPart{"Database", true,
                 "*** Another LARK run is working with db\\ADDRESS.TXT - gave up after waiting 0 seconds\r\n",
                 "OUT db"}),
    [](const auto& info) { return std::string(info.param.name); });

// flock needs no more than a descriptor open for reading: a lock on the
// database file itself could be held by anyone who may read it. The lock
// is on the lock files alone, which a reader cannot open.
TEST_F(SetupLockTaken, NotKeptOutByALockOnTheDatabaseFile) {
  InsideScratchDir inside;
  inside.dir().write("ADDRESS.TXT", crlf({"#***START"}));
  HeldLock reader = HeldLock::ofDatabase(inside.dir().file("ADDRESS.TXT"));
  EXPECT_EXIT(
      {
        redirectStandardOutputTo("OUT");
        startProgram(run_);
        const Stop stop = lockSetup(run_, "ADDRESS.TXT", 0);
        std::_Exit(stop ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(inside.dir().read("OUT"), "");
}

// The BBS's own user, by cron, in a setup directory that only its owner may
// enter and write, and that nobody but root may list (mode 0300), and root
// by hand there while that run works: root's run stops at once (the
// settings are not root's to follow), waits for no lock and touches
// nothing, and the owner's run ends as it would alone.
constexpr uid_t kOwner = 65534;
constexpr gid_t kOwnerGroup = 65534;

void giveAway(const std::string& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(entry.path().c_str(), kOwner, kOwnerGroup), 0) << entry.path();
  }
  ASSERT_EQ(chown(root.c_str(), kOwner, kOwnerGroup), 0);
}

TEST(RootInTheOwnersDirectory, StopsAtOnceWhileTheOwnersRunWorks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as two users";
  ScratchDir serial;
  layOutSetup(serial);
  serial.write("LARKP.OLD", crlf({"#***START"}));
  ASSERT_EQ(runProgram(updateProgram(), serial.path()).exitStatus, 0);

  ScratchDir dir;
  ScratchDir outside;
  layOutSetup(dir);
  dir.write("LARKP.OLD", crlf({"#***START"}));  // from the owner's earlier runs, as every file here
  giveAway(dir.path());
  ASSERT_EQ(chmod(dir.path().c_str(), 0300), 0);
  ASSERT_EQ(chmod(outside.path().c_str(), 0777), 0);  // the mark, for the owner
  const std::string working = outside.file("working");
  pid_t owners =
      startInBackground(updateProgram(), dir.path(),
                        {joined(delayingOpenOf("M_000101.MES", 1500, working), runningAs(kOwner, kOwnerGroup))});
  ASSERT_TRUE(waitForFile(working, 10000));
  const ProgramResult roots = runProgram(ageingProgram(), dir.path());
  EXPECT_EQ(roots.exitStatus, 1) << roots.output;
  EXPECT_EQ(roots.output, "");
  EXPECT_NE(roots.errors.find("LARK-AGE: run as root in a directory of "), std::string::npos) << roots.errors;
  EXPECT_EQ(exitStatusOf(owners), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(filesOf(dir), filesOf(serial));
}

// Other local users. flock needs only a descriptor open for reading, so
// whoever may open a lock file may hold it for ever: a lock file of a run
// is open to the users of the setup alone, those who may change the
// database anyway. The owner is kOwner; the group is kBbsGroup; a member
// of it, and an outsider who may read every file but write none.
constexpr gid_t kBbsGroup = 65532;
constexpr uid_t kMember = 65533;
constexpr uid_t kOutsider = 65531;

// A process of another user (no group but its own) that opens the file for
// reading and tries to take its flock, holding it until destroyed: 0 when
// it holds it, the errno of the open, or minus that of the flock.
class HeldAs {
 public:
  HeldAs(const std::string& path, uid_t user, gid_t group) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    child_ = fork();
    if (child_ == 0) {
      close(ends[0]);
      int result = 0;
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) {
        result = 9999;
      } else if (int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
        result = errno;
      } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = -errno;
      }
      (void)!write(ends[1], &result, sizeof result);
      for (;;) ::pause();
    }
    close(ends[1]);
    EXPECT_EQ(read(ends[0], &result_, sizeof result_), static_cast<ssize_t>(sizeof result_));
    close(ends[0]);
  }
  ~HeldAs() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  HeldAs(const HeldAs&) = delete;
  HeldAs& operator=(const HeldAs&) = delete;
  HeldAs(HeldAs&&) = delete;
  HeldAs& operator=(HeldAs&&) = delete;

  [[nodiscard]] int result() const { return result_; }

 private:
  pid_t child_ = -1;
  int result_ = -1;
};

void giveTo(const std::string& root, uid_t user, gid_t group) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0) << entry.path();
  }
  ASSERT_EQ(chown(root.c_str(), user, group), 0);
}

// The setup as a BBS group shares it: the owner's, every file writable by
// the group, the folders the group's with the set-group-ID bit.
void shareWithTheGroup(const std::string& root) {
  giveTo(root, kOwner, kBbsGroup);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 02775 : 0664), 0) << entry.path();
  }
  ASSERT_EQ(chmod(root.c_str(), 02775), 0);
}

class OtherUser : public ::testing::TestWithParam<bool> {
 protected:
  [[nodiscard]] static std::string program() { return GetParam() ? updateProgram() : ageingProgram(); }
};

// The attack: a user who may read the database holds a flock on it, read
// only. Runs of the setup's owner go on as if it were not there.
TEST_P(OtherUser, WhoMayReadTheDatabaseCannotHoldTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hold the lock as another user";
  ScratchDir serial;
  layOutSetup(serial);
  ASSERT_EQ(runProgram(program(), serial.path()).exitStatus, 0);

  ScratchDir dir;
  layOutSetup(dir);
  giveTo(dir.path(), kOwner, kOwnerGroup);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  HeldAs reader(dir.file("ADDRESS.TXT"), kOutsider, kOutsider);
  ASSERT_EQ(reader.result(), 0);  // the reader holds the database's flock
  pid_t child = startInBackground(program(), dir.path(), {runningAs(kOwner, kOwnerGroup)});
  EXPECT_EQ(exitStatusWithin(child, 10000), 0);
  EXPECT_EQ(filesOf(dir), filesOf(serial));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, OtherUser, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Update" : "Ageing"); });

// A database written in place, in a directory where the job's user may
// make no file, has no lock file beside it: runs lock the database itself.
// --check warns exactly when a user who may not change it can hold that
// lock (open it for reading), and still says a run would work.
struct InPlaceCase {
  const char* label;
  mode_t database;   // owned by kOwner
  gid_t group;       // the database's
  mode_t directory;  // root's, of group kOwnerGroup
  uid_t holder;      // who tries to hold the lock, with a group of the same number
  gid_t holderGroup;
  bool warned;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.label; }

const InPlaceCase kInPlaceCases[] = {
    {"OthersMayRead", 0644, kOwnerGroup, 0755, kOutsider, kOutsider, true},
    {"OnlyItsOwnerReads", 0600, kOwnerGroup, 0755, kOutsider, kOutsider, false},
    {"GroupMayReadButNotWrite", 0640, kBbsGroup, 0755, kMember, kBbsGroup, true},
    {"GroupMayWrite", 0660, kBbsGroup, 0755, kOutsider, kOutsider, false},
    {"OthersKeptOutByTheDirectory", 0604, kOwnerGroup, 0750, kOutsider, kOutsider, false},
};

class DatabaseWrittenInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(DatabaseWrittenInPlace, CheckWarnsWhenAReaderCouldHoldTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to lay the database out in a directory of root";
  const InPlaceCase& c = GetParam();
  ScratchDir top;
  top.write("work/LARK-UPD.CNF", crlf({"LARKFILE=..\\db\\ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
  for (int d = 0; d < 10; ++d) top.makeDir("work/bbs/MAIL" + std::to_string(d));
  top.write("db/ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#R"}));
  giveTo(top.file("work"), kOwner, kOwnerGroup);
  const std::string database = top.file("db/ADDRESS.TXT");
  ASSERT_EQ(chown(database.c_str(), kOwner, c.group), 0);
  ASSERT_EQ(chmod(database.c_str(), c.database), 0);
  ASSERT_EQ(chown(top.file("db").c_str(), 0, kOwnerGroup), 0);
  ASSERT_EQ(chmod(top.file("db").c_str(), c.directory), 0);
  ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);

  ProgramResult check = runProgramWith(updateProgram(), top.file("work"),
                                       {.arguments = {"--check"}, .environment = runningAs(kOwner, kOwnerGroup)});

  const std::string warning =
      "*** Warning: runs lock the database ..\\db\\ADDRESS.TXT itself, as no lock file can be made beside it: "
      "whoever may read it can hold the lock and keep every run out - let only its writers read it\r\n";
  EXPECT_EQ(check.output.find(warning) != std::string::npos, c.warned) << check.output;
  EXPECT_NE(check.output.find("\r\n*** A run would work.\r\n"), std::string::npos) << check.output;
  EXPECT_EQ(check.exitStatus, 0);

  // The warning holds: the reader's lock keeps a run out (a dry run says
  // so at once instead of waiting).
  HeldAs reader(database, c.holder, c.holderGroup);
  EXPECT_EQ(reader.result() == 0, c.warned) << reader.result();
  if (reader.result() == 0) {
    ProgramResult dry = runProgramWith(updateProgram(), top.file("work"),
                                       {.arguments = {"--dry-run"}, .environment = runningAs(kOwner, kOwnerGroup)});
    EXPECT_EQ(dry.exitStatus, 75) << dry.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseWrittenInPlace, ::testing::ValuesIn(kInPlaceCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The lock file of a run at work: who owns it, its mode, and who may open
// it. Where the database's group may write the database, that group may
// read it.
struct LockFileCase {
  const char* name;
  mode_t databaseMode;
  uid_t runner;  // 0 for root
  gid_t runnerGroup;
  mode_t lockMode;  // of the lock file while the run works
  uid_t lockOwner;
  bool memberMayOpen;  // kMember (group kBbsGroup) opens it, and finds it held
  // setfacl's arguments for the directory and for the database, when they
  // carry access lists: a default list that would give a new lock file to
  // the outsider, or a named user's write that sets the mask's group bit.
  const char* directoryList = nullptr;
  const char* databaseList = nullptr;
};

const LockFileCase kLockFiles[] = {
    {"OwnersRun", 0644, kOwner, kBbsGroup, 0600, kOwner, false},
    {"GroupWritableDatabase", 0664, kOwner, kBbsGroup, 0640, kOwner, true},
    {"GroupMembersRun", 0664, kMember, kBbsGroup, 0640, kMember, true},
    {"DefaultListGivingTheOutsiderRead", 0664, kOwner, kBbsGroup, 0640, kOwner, true, "-d -m u:65531:r"},
    {"NamedUserWritesTheDatabase", 0644, kOwner, kBbsGroup, 0600, kOwner, false, nullptr, "-m u:65531:rw"},
};

// Gives the file the access list entries; false when setfacl is missing or
// the file system keeps no access lists.
bool setAccessList(const char* arguments, const std::string& path) {
  const std::string command = std::string("setfacl ") + arguments + " '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;  // NOLINT(cert-env33-c): a fixed command on a scratch path
}

class LockFileOfARun : public ::testing::TestWithParam<LockFileCase> {};

TEST_P(LockFileOfARun, OpensOnlyToTheUsersOfTheSetup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the programs and to open the lock file as other users";
  const LockFileCase& c = GetParam();
  ScratchDir dir;
  ScratchDir outside;
  layOutSetup(dir);
  shareWithTheGroup(dir.path());
  ASSERT_EQ(chmod(dir.file("ADDRESS.TXT").c_str(), c.databaseMode), 0);
  if (c.directoryList != nullptr && !setAccessList(c.directoryList, dir.path())) {
    GTEST_SKIP() << "setfacl is missing or the file system keeps no access lists";
  }
  if (c.databaseList != nullptr && !setAccessList(c.databaseList, dir.file("ADDRESS.TXT"))) {
    GTEST_SKIP() << "setfacl is missing or the file system keeps no access lists";
  }
  ASSERT_EQ(chmod(outside.path().c_str(), 0777), 0);  // the mark, for either user
  const std::string working = outside.file("working");
  std::vector<std::string> slow = delayingOpenOf("M_000101.MES", 1500, working);
  if (c.runner != 0) slow = joined(slow, runningAs(c.runner, c.runnerGroup));
  pid_t run = startInBackground(updateProgram(), dir.path(), {slow});
  ASSERT_TRUE(waitForFile(working, 10000));

  struct stat info {};
  ASSERT_EQ(lstat(dir.file("LARK-RUN.LCK").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, c.lockMode);
  EXPECT_EQ(info.st_uid, c.lockOwner);
  EXPECT_EQ(info.st_gid, kBbsGroup);
  char list[256];
  EXPECT_EQ(lgetxattr(dir.file("LARK-RUN.LCK").c_str(), "system.posix_acl_access", list, sizeof list), -1);
  EXPECT_TRUE(errno == ENODATA || errno == ENOTSUP) << errno;  // its mode alone says who may open it
  {
    HeldAs outsider(dir.file("LARK-RUN.LCK"), kOutsider, kOutsider);
    EXPECT_EQ(outsider.result(), EACCES);
    HeldAs member(dir.file("LARK-RUN.LCK"), kMember, kBbsGroup);
    EXPECT_EQ(member.result(), c.memberMayOpen ? -EWOULDBLOCK : EACCES);
  }
  EXPECT_EQ(exitStatusOf(run), 0);
  EXPECT_FALSE(dir.exists("LARK-RUN.LCK"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LockFileOfARun, ::testing::ValuesIn(kLockFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A run as root works only in a directory of root's alone: its lock file
// there stays root's, 0600, though the database is another user's, so that
// no member of the database's group may hold it (after a killed run too);
// the lock file beside the database is the database's users', as for them.
TEST(LockFileOfARootRun, StaysRootsInItsDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  ScratchDir dir;
  ScratchDir outside;
  layOutSetup(dir);
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=db/ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("db/ADDRESS.TXT", dir.read("ADDRESS.TXT"));
  fs::remove(dir.file("ADDRESS.TXT"));
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("db").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("LARK-UPD.CNF").c_str(), 0644), 0);
  ASSERT_EQ(chown(dir.file("db/ADDRESS.TXT").c_str(), kOwner, kBbsGroup), 0);
  ASSERT_EQ(chmod(dir.file("db/ADDRESS.TXT").c_str(), 0664), 0);
  ASSERT_EQ(chmod(outside.path().c_str(), 0777), 0);
  const std::string working = outside.file("working");
  pid_t run = startInBackground(updateProgram(), dir.path(), {delayingOpenOf("M_000101.MES", 1500, working)});
  ASSERT_TRUE(waitForFile(working, 10000));

  struct stat own {};
  struct stat beside {};
  ASSERT_EQ(lstat(dir.file("LARK-RUN.LCK").c_str(), &own), 0);
  ASSERT_EQ(lstat(dir.file("db/LARK-RUN.LCK").c_str(), &beside), 0);
  EXPECT_EQ(own.st_uid, 0U);
  EXPECT_EQ(own.st_mode & 07777, 0600U);
  EXPECT_EQ(beside.st_uid, kOwner);
  {
    HeldAs member(dir.file("LARK-RUN.LCK"), kMember, kBbsGroup);
    EXPECT_EQ(member.result(), EACCES);
  }
  EXPECT_EQ(exitStatusOf(run), 0);
  EXPECT_FALSE(dir.exists("LARK-RUN.LCK"));
}

// A BBS group whose members run the programs (the database writable by the
// group, the directory the group's with the set-group-ID bit): runs of two
// members still come one after the other.
TEST(GroupOfUsers, RunOneAfterTheOther) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as two users";
  ScratchDir serial;
  layOutSetup(serial);
  ASSERT_EQ(runProgram(updateProgram(), serial.path()).exitStatus, 0);
  const ProgramResult ageingAlone = runProgram(ageingProgram(), serial.path());
  ASSERT_EQ(ageingAlone.exitStatus, 0);

  ScratchDir dir;
  ScratchDir outside;
  layOutSetup(dir);
  shareWithTheGroup(dir.path());
  ASSERT_EQ(chmod(outside.path().c_str(), 0777), 0);
  const std::string working = outside.file("working");
  pid_t first =
      startInBackground(updateProgram(), dir.path(),
                        {joined(delayingOpenOf("M_000101.MES", 1500, working), runningAs(kMember, kBbsGroup))});
  ASSERT_TRUE(waitForFile(working, 10000));
  const ProgramResult second = runProgram(ageingProgram(), dir.path(), runningAs(kOwner, kBbsGroup));
  EXPECT_EQ(exitStatusOf(first), 0);
  EXPECT_EQ(second.exitStatus, 0) << second.output << second.errors;
  EXPECT_EQ(second.output, ageingAlone.output);
  EXPECT_EQ(filesOf(dir), filesOf(serial));
}

// Two setups side by side whose settings name one database in a third
// directory; each adds an entry and changes one, so that a run that worked
// on a database another run was rewriting would lose that run's work.
void layOutSetupNamingShared(const ScratchDir& outer, const std::string& setup, const std::string& newCall,
                             const std::string& changedRoute) {
  outer.write(setup + "/LARK-UPD.CNF", crlf({"LARKFILE=..\\shared\\ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  outer.write(setup + "/LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
  for (int d = 0; d < 10; ++d) outer.makeDir(setup + "/bbs/MAIL" + std::to_string(d));
  outer.write(setup + "/bbs/MAIL0/M_000100.MES", crlf({"R:1 @" + newCall + ".#ADD", "Text"}));
  outer.write(setup + "/bbs/MAIL1/M_000101.MES", crlf({"R:2 @QQ1AAA." + changedRoute, "Text"}));
}

void layOutSharing(const ScratchDir& outer, bool databaseThere) {
  outer.makeDir("shared");
  if (databaseThere) outer.write("shared/ADDRESS.TXT", crlf({"Shared routes", "#***START", "@ QQ1AAA  QQ1AAA.#OLD"}));
  layOutSetupNamingShared(outer, "a", "QQ4DDD", "#FROMA");
  layOutSetupNamingShared(outer, "b", "QQ5EEE", "#FROMB");
}

class TwoSetupsSharingADatabase : public ::testing::TestWithParam<bool> {};

TEST_P(TwoSetupsSharingADatabase, RunOneAfterTheOther) {
  ScratchDir serial;
  layOutSharing(serial, GetParam());
  ASSERT_EQ(runProgram(updateProgram(), serial.file("a")).exitStatus, 0);
  const ProgramResult secondAlone = runProgram(updateProgram(), serial.file("b"));
  ASSERT_EQ(secondAlone.exitStatus, 0);
  ASSERT_NE(serial.read("shared/ADDRESS.TXT").find("QQ4DDD"), std::string::npos);  // the first run's entry kept

  ScratchDir outer;
  ScratchDir outside;
  layOutSharing(outer, GetParam());
  const std::string working = outside.file("working");
  pid_t first = startInBackground(updateProgram(), outer.file("a"), {delayingOpenOf("M_000101.MES", 1500, working)});
  ASSERT_TRUE(waitForFile(working, 10000));
  const ProgramResult second = runProgram(updateProgram(), outer.file("b"));  // waits for the first
  EXPECT_EQ(exitStatusOf(first), 0);
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.output, secondAlone.output);
  EXPECT_EQ(filesOf(outer), filesOf(serial));
}

INSTANTIATE_TEST_SUITE_P(DatabaseThereOrNot, TwoSetupsSharingADatabase, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "DatabaseThere" : "FirstRuns"); });

// Something else in the place of the lock file, as a user who may write in
// the directory could put there: never followed, opened as a pipe or waited
// on, nor a file of a user who may not change the database used (whoever
// may open it may hold it); the run stops at once, touching nothing.
struct PlantedLock {
  const char* name;
  void (*plant)(const ScratchDir& dir, const ScratchDir& outside);
  // A file of the outsider in a setup shared by a group, run by a member
  // of the group (who cannot open a private file of the outsider's).
  bool ofAnotherUser = false;
  // The database in the other directory, named by its full path, and the
  // line the run ends with (none: the rows' lines below).
  bool databaseElsewhere = false;
  std::string (*line)(const ScratchDir& outside) = nullptr;
};

constexpr const char* kNotAFileLine =
    "*** LARK-RUN.LCK in this directory is not a regular file - remove it, a run makes its own\r\n";

std::string userNameOf(uid_t user) {
  if (const passwd* entry = getpwuid(user); entry != nullptr) return entry->pw_name;
  return "user " + std::to_string(user);
}

std::string notOursLine() {
  return "*** LARK-RUN.LCK in this directory belongs to " + userNameOf(kOutsider) +
         ", who may not change ADDRESS.TXT - remove it, a run makes its own\r\n";
}

void plantFileOf(const ScratchDir& dir, mode_t mode) {
  dir.write("LARK-RUN.LCK", "");
  ASSERT_EQ(chown(dir.file("LARK-RUN.LCK").c_str(), kOutsider, kOutsider), 0);
  ASSERT_EQ(chmod(dir.file("LARK-RUN.LCK").c_str(), mode), 0);
}

constexpr const char* kNotAsMadeLine =
    "*** LARK-RUN.LCK in this directory is not an empty lock file a run made - remove it, a run makes its own\r\n";

std::string notAsMadeBeside(const ScratchDir& outside) {
  return "*** LARK-RUN.LCK beside " + outside.file("ADDRESS.TXT") +
         " is not an empty lock file a run made - remove it, a run makes its own\r\n";
}

// An empty 0644 file of the runner at the lock's name in `at`, where the
// database (in `databaseIn`) is 0644 too: others may read it, not write it.
void plantReadable(const ScratchDir& at, const ScratchDir& databaseIn) {
  at.write("LARK-RUN.LCK", "");
  ASSERT_EQ(chmod(at.file("LARK-RUN.LCK").c_str(), 0644), 0);
  if (databaseIn.exists("ADDRESS.TXT")) {
    ASSERT_EQ(chmod(databaseIn.file("ADDRESS.TXT").c_str(), 0644), 0);
  }
}

const PlantedLock kPlantedLocks[] = {
    {"LinkToAFileElsewhere",
     [](const ScratchDir& dir, const ScratchDir& outside) {
       outside.write("private", "secret\r\n");
       ASSERT_EQ(symlink(outside.file("private").c_str(), dir.file("LARK-RUN.LCK").c_str()), 0);
     }},
    {"LinkToNothing",
     [](const ScratchDir& dir, const ScratchDir& outside) {
       ASSERT_EQ(symlink(outside.file("made-by-the-run").c_str(), dir.file("LARK-RUN.LCK").c_str()), 0);
     }},
    {"Pipe", [](const ScratchDir& dir,
                const ScratchDir& /*outside*/) { ASSERT_EQ(mkfifo(dir.file("LARK-RUN.LCK").c_str(), 0666), 0); }},
    {"Directory", [](const ScratchDir& dir, const ScratchDir& /*outside*/) { dir.makeDir("LARK-RUN.LCK"); }},
    // An empty file that anyone may open, or its owner alone.
    {"FileOfAnotherUser", [](const ScratchDir& dir, const ScratchDir& /*outside*/) { plantFileOf(dir, 0644); }, true},
    {"PrivateFileOfAnotherUser", [](const ScratchDir& dir, const ScratchDir& /*outside*/) { plantFileOf(dir, 0600); },
     true},
    // A second name of a file of the setup that others may read: whoever
    // may read that file could hold the lock through it.
    {"HardLinkToASettingsFile",
     [](const ScratchDir& dir, const ScratchDir& /*outside*/) {
       ASSERT_EQ(chmod(dir.file("LARK-UPD.CNF").c_str(), 0644), 0);
       ASSERT_EQ(link(dir.file("LARK-UPD.CNF").c_str(), dir.file("LARK-RUN.LCK").c_str()), 0);
     },
     false, false,
     [](const ScratchDir& /*outside*/) {
       return std::string(
           "*** LARK-RUN.LCK in this directory has more than one name - remove it, a run makes its own\r\n");
     }},
    {"HardLinkBesideTheDatabaseElsewhere",
     [](const ScratchDir& /*dir*/, const ScratchDir& outside) {
       outside.write("notes", "readable\r\n");
       ASSERT_EQ(chmod(outside.file("notes").c_str(), 0664), 0);
       ASSERT_EQ(link(outside.file("notes").c_str(), outside.file("LARK-RUN.LCK").c_str()), 0);
     },
     false, true,
     [](const ScratchDir& outside) {
       return "*** LARK-RUN.LCK beside " + outside.file("ADDRESS.TXT") +
              " has more than one name - remove it, a run makes its own\r\n";
     }},
    // Another file of the runner renamed into place, as a group member
    // who may rename the owner's files in a directory without the sticky
    // bit can do: its bytes, or a mode that lets others read it where
    // they may not write the database (whoever reads it could hold it).
    {"NonEmptyFileOfTheRunner",
     [](const ScratchDir& dir, const ScratchDir& /*outside*/) {
       dir.write("LARK-RUN.LCK", "old routes\r\n");
       ASSERT_EQ(chmod(dir.file("LARK-RUN.LCK").c_str(), 0600), 0);
     },
     false, false, [](const ScratchDir& /*outside*/) { return std::string(kNotAsMadeLine); }},
    {"ReadableFileOfTheRunner", [](const ScratchDir& dir, const ScratchDir& /*outside*/) { plantReadable(dir, dir); },
     false, false, [](const ScratchDir& /*outside*/) { return std::string(kNotAsMadeLine); }},
    {"NonEmptyFileBesideTheDatabaseElsewhere",
     [](const ScratchDir& /*dir*/, const ScratchDir& outside) {
       outside.write("LARK-RUN.LCK", "old routes\r\n");
       ASSERT_EQ(chmod(outside.file("LARK-RUN.LCK").c_str(), 0600), 0);
     },
     false, true, notAsMadeBeside},
    {"ReadableFileBesideTheDatabaseElsewhere",
     [](const ScratchDir& /*dir*/, const ScratchDir& outside) { plantReadable(outside, outside); }, false, true,
     notAsMadeBeside},
};

// The setup's database moved to the other directory, named by its path.
void moveDatabaseTo(const ScratchDir& dir, const ScratchDir& outside) {
  const std::string database = outside.file("ADDRESS.TXT");
  outside.write("ADDRESS.TXT", dir.read("ADDRESS.TXT"));
  fs::remove(dir.file("ADDRESS.TXT"));
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=" + database, "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=" + database, "AGE=2"}));
}

class PlantedLockFile : public ::testing::TestWithParam<PlantedLock> {};

TEST_P(PlantedLockFile, StopsTheRunAtOnceWithNothingTouched) {
  if (GetParam().ofAnotherUser && geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  if (GetParam().databaseElsewhere && !GetParam().ofAnotherUser && geteuid() == 0) {
    GTEST_SKIP() << "as root a database below the scratch directory's sticky parent is refused before the lock";
  }
  for (const std::string& program : {updateProgram(), ageingProgram()}) {
    ScratchDir dir;
    ScratchDir outside;
    layOutSetup(dir);
    if (GetParam().databaseElsewhere) moveDatabaseTo(dir, outside);
    if (GetParam().ofAnotherUser) shareWithTheGroup(dir.path());
    GetParam().plant(dir, outside);
    dir.write("console", "");
    const auto before = filesOf(dir);
    const auto outsideBefore = filesOf(outside.path());
    const std::string names = dir.listing();
    const std::string outsideNames = outside.listing();

    pid_t child = startInBackground(
        program, dir.path(), {GetParam().ofAnotherUser ? runningAs(kMember, kBbsGroup) : std::vector<std::string>{}});
    EXPECT_EQ(exitStatusWithin(child, 5000), 1);

    const std::string line = GetParam().line != nullptr ? GetParam().line(outside)
                             : GetParam().ofAnotherUser ? notOursLine()
                                                        : kNotAFileLine;
    const std::string console = dir.read("console");
    ASSERT_GE(console.size(), line.size());
    EXPECT_EQ(console.substr(console.size() - line.size()), line);
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_EQ(dir.listing(), names);
    EXPECT_EQ(outside.listing(), outsideNames);
    EXPECT_EQ(filesOf(outside.path()), outsideBefore);
    // The check names the same problem, and says a run would not work.
    if (!GetParam().ofAnotherUser) {
      const ProgramResult check = runProgramWith(program, dir.path(), {.arguments = {"--check"}});
      EXPECT_EQ(check.exitStatus, 1) << check.output;
      EXPECT_NE(check.output.find(line), std::string::npos) << check.output;
      EXPECT_EQ(filesOf(dir), before);
      EXPECT_EQ(dir.listing(), names);
      EXPECT_EQ(outside.listing(), outsideNames);
    }
    if (outside.exists("private")) {
      EXPECT_EQ(outside.read("private"), "secret\r\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InThePlaceOfTheLock, PlantedLockFile, ::testing::ValuesIn(kPlantedLocks),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty lock file of the runner with the mode a run gives it where the
// group may write the database (0660), found in place with an access list:
// the group bits are then the list's mask, and the users and groups it
// names could open the file and hold the lock. A run's own file has no
// list, so such a file is refused as one no run made; without the list the
// same file is taken over.
struct ListedLock {
  const char* name;
  const char* entries;  // setfacl's arguments; none: no list
};

class ListedLockFile : public ::testing::TestWithParam<ListedLock> {};

TEST_P(ListedLockFile, IsTakenOverOnlyWithoutAList) {
  for (const std::string& program : {updateProgram(), ageingProgram()}) {
    ScratchDir dir;
    layOutSetup(dir);
    ASSERT_EQ(chmod(dir.file("ADDRESS.TXT").c_str(), 0664), 0);
    dir.write("LARK-RUN.LCK", "");
    ASSERT_EQ(chmod(dir.file("LARK-RUN.LCK").c_str(), 0660), 0);
    const char* entries = GetParam().entries;
    if (entries != nullptr && !setAccessList(entries, dir.file("LARK-RUN.LCK"))) {
      GTEST_SKIP() << "setfacl is missing or the file system keeps no access lists";
    }
    const auto before = filesOf(dir);
    const std::string names = dir.listing();

    const ProgramResult check = runProgramWith(program, dir.path(), {.arguments = {"--check"}});
    const ProgramResult run = runProgram(program, dir.path());

    if (entries == nullptr) {
      EXPECT_EQ(check.output.find("LARK-RUN.LCK"), std::string::npos) << check.output;
      EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
      continue;
    }
    EXPECT_EQ(check.exitStatus, 1) << check.output;
    EXPECT_NE(check.output.find(kNotAsMadeLine), std::string::npos) << check.output;
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    ASSERT_GE(run.output.size(), std::string(kNotAsMadeLine).size());
    EXPECT_EQ(run.output.substr(run.output.size() - std::string(kNotAsMadeLine).size()), kNotAsMadeLine);
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_EQ(dir.listing(), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListedLockFile,
                         ::testing::Values(ListedLock{"NoList", nullptr}, ListedLock{"NamedUser", "-m u:65531:rw"},
                                           ListedLock{"NamedGroup", "-m g:65531:r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A member of the BBS group runs a program by hand where the group may not
// write the database (a sysop in a setup given to the BBS user): that run
// makes its own lock file and will fail for want of write access. A run of
// the owner meanwhile stops at once, naming that run rather than telling
// the operator to remove a live file; once that run has ended and left its
// file (killed), the file is one to remove. Either way, nothing touched.
struct MembersLock {
  const char* name;
  mode_t mode;  // of the member's lock file: the owner's run may open it or not
  bool held;    // the member's run is still at work
};

const MembersLock kMembersLocks[] = {
    {"PrivateHeld", 0600, true},
    {"ReadableHeld", 0644, true},
    {"PrivateLeft", 0600, false},
    {"ReadableLeft", 0644, false},
};

class MembersLockFile : public ::testing::TestWithParam<MembersLock> {};

TEST_P(MembersLockFile, StopsTheOwnersRunNamingWhatIsThere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hold a lock file as another user";
  const MembersLock& c = GetParam();
  for (const std::string& program : {updateProgram(), ageingProgram()}) {
    ScratchDir dir;
    layOutSetup(dir);
    shareWithTheGroup(dir.path());
    ASSERT_EQ(chmod(dir.file("ADDRESS.TXT").c_str(), 0644), 0);  // the group may not change it
    dir.write("LARK-RUN.LCK", "");
    ASSERT_EQ(chown(dir.file("LARK-RUN.LCK").c_str(), kMember, kBbsGroup), 0);
    ASSERT_EQ(chmod(dir.file("LARK-RUN.LCK").c_str(), c.mode), 0);
    const auto before = filesOf(dir.path());
    const std::string names = dir.listing();
    std::optional<HeldAs> member;
    if (c.held) {
      member.emplace(dir.file("LARK-RUN.LCK"), kMember, kBbsGroup);
      ASSERT_EQ(member->result(), 0);
    }

    const ProgramResult result = runProgram(program, dir.path(), runningAs(kOwner, kOwnerGroup));

    const std::string line =
        c.held ? "*** LARK-RUN.LCK in this directory is held by a run of " + userNameOf(kMember) +
                     ", who may not change ADDRESS.TXT - that run fails too; run again once it has ended\r\n"
               : "*** LARK-RUN.LCK in this directory belongs to " + userNameOf(kMember) +
                     ", who may not change ADDRESS.TXT - remove it, a run makes its own\r\n";
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    ASSERT_GE(result.output.size(), line.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - line.size()), line);
    const ProgramResult check =
        runProgramWith(program, dir.path(), {.arguments = {"--check"}, .environment = runningAs(kOwner, kOwnerGroup)});
    EXPECT_EQ(check.exitStatus, 1) << check.output;
    EXPECT_NE(check.output.find(line), std::string::npos) << check.output;
    EXPECT_EQ(filesOf(dir.path()), before);
    EXPECT_EQ(dir.listing(), names);
  }
}

INSTANTIATE_TEST_SUITE_P(SysopByHand, MembersLockFile, ::testing::ValuesIn(kMembersLocks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lark::testing
