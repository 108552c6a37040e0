// Working files planted by another user: a symbolic link to a file
// elsewhere, or a pipe, in place of LARKP.OLD, LARK-AGE.DAT, LARK-AGE.SYS or
// LARK-UPD.NXT, or of the database. The run neither writes nor reads
// through such a link, nor opens such a pipe: it stops with code 5, and no
// file outside the working directory is made, changed or shown. A link the
// user running made is followed as before. The line on standard error leads
// with what was refused and whose it is. The runs here are root's, in a
// directory of root's alone (root runs in no other), where the links got in
// by another user's hand; in a setup of that user a run as root stops
// before it reads anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "support/posix/background_run.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kStranger = 65534;
constexpr int kAccessDenied = 5;
constexpr int kFileNotOpen = 104;  // a counter whose open failed is read, as DOS reads it
constexpr int kRootStopped = 1;    // a run as root in another user's setup

const std::string kDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#R"});
const std::string kPasswd = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kPrivate = crlf({"BBS\\MAIL0\\M_SECRET.MES"});

// The working directory "work", and beside it the files a planted link
// points at. For root it is root's alone, for another user open to all
// and sticky, as a directory shared by many users.
struct Layout {
  ScratchDir root;
  std::string work = root.file("work");
  std::string outside = root.file("outside");

  Layout() {
    root.write("work/LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=BBS\\", "AGEOK=OK"}));
    root.write("work/LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
    root.write("work/ADDRESS.TXT", kDatabase);
    root.write("work/LARK-AGE.SYS", crlf({"1", "0"}));
    for (char digit = '0'; digit <= '9'; ++digit) root.makeDir(std::string("work/BBS/MAIL") + digit);
    root.write("outside/passwd", kPasswd);
    root.write("outside/private", kPrivate);
    if (geteuid() == 0) {
      fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    } else {
      fs::permissions(work, fs::perms::all | fs::perms::sticky_bit);
    }
  }
  [[nodiscard]] std::map<std::string, std::string> outsideFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(outside)) {
      files[entry.path().filename()] = root.read("outside/" + entry.path().filename().string());
    }
    return files;
  }
};

void plantLink(const Layout& at, const std::string& name, const std::string& target, uid_t owner) {
  const std::string path = at.work + "/" + name;
  fs::remove(path);
  fs::create_symlink(target, path);
  // The group stays: an ordinary user may give a link to itself, but not to
  // a group whose number happens to equal its user number.
  ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

struct Program {
  const char* name;
  std::string (*binary)();
};
const Program kUpdate{"LARK-UPD", updateProgram};
const Program kAgeing{"LARK-AGE", ageingProgram};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

std::string strangerName() {
  const passwd* entry = getpwuid(kStranger);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  return entry != nullptr ? std::string(entry->pw_name) : "user " + std::to_string(kStranger);
}

// What a link of the stranger is called: what it is and whose, by name
// where the system knows one; and what the line on standard error begins
// with for it.
std::string refusedLinkWords() { return "a symbolic link of another user (" + strangerName() + "), not followed"; }
std::string refusedLinkLine(const char* program) { return std::string(program) + ": " + refusedLinkWords() + ": "; }

// The whole of standard error of a run as root in the stranger's setup,
// which stops before it reads a setting or opens a working file.
std::string rootStopLine(const char* program) {
  const std::string owner = strangerName();
  return std::string(program) + ": run as root in a directory of " + owner +
         ": its settings could send root to any file, so nothing was read or changed - run it as " + owner +
         ": runuser -u " + owner + " -- " + program + "\n";
}

struct PlantedLinkCase {
  const char* label;
  Program program;
  const char* name;    // the working file planted as a link
  const char* target;  // in "outside"
  int code;
  // The link's owner owns the working directory too: a run as root stops
  // before it looks at any of her files (status 1).
  bool ownersSetup = false;
};

const PlantedLinkCase kPlantedLinkCases[] = {
    {"BackupOverAFile", kAgeing, "LARKP.OLD", "passwd", kAccessDenied},
    {"BackupMadeElsewhere", kAgeing, "LARKP.OLD", "cron-job", kAccessDenied},
    {"AgesReadFromAPrivateFile", kAgeing, "LARK-AGE.SYS", "private", kAccessDenied},
    {"SeenFlagsOverAFile", kUpdate, "LARK-AGE.DAT", "passwd", kAccessDenied},
    {"SeenFlagsMadeElsewhere", kUpdate, "LARK-AGE.DAT", "cron-job", kAccessDenied},
    {"CounterReadFromAPrivateFile", kUpdate, "LARK-UPD.NXT", "private", kFileNotOpen},
    {"OwnersBackupOverAFile", kAgeing, "LARKP.OLD", "passwd", kAccessDenied, true},
    {"OwnersBackupMadeElsewhere", kUpdate, "LARKP.OLD", "cron-job", kAccessDenied, true},
    {"OwnersSeenFlagsMadeElsewhere", kUpdate, "LARK-AGE.DAT", "cron-job", kAccessDenied, true},
    {"OwnersCounterReadFromAPrivateFile", kUpdate, "LARK-UPD.NXT", "private", kFileNotOpen, true},
};

void PrintTo(const PlantedLinkCase& c, std::ostream* out) { *out << c.label; }

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {
 protected:
  Layout at;
};

TEST_P(PlantedLink, IsNeitherWrittenNorReadThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
  const PlantedLinkCase& c = GetParam();
  const std::string target = at.outside + "/" + c.target;
  plantLink(at, c.name, target, kStranger);
  if (c.ownersSetup) {
    ASSERT_EQ(chown(at.work.c_str(), kStranger, kStranger), 0);
  }
  const auto before = at.outsideFiles();

  ProgramResult result = runProgram(c.program.binary(), at.work);

  EXPECT_EQ(result.exitStatus, c.ownersSetup ? kRootStopped : c.code) << result.output;
  EXPECT_EQ(at.outsideFiles(), before);
  EXPECT_EQ(result.output.find("SECRET"), std::string::npos) << result.output;
  EXPECT_EQ(result.errors.find("SECRET"), std::string::npos) << result.errors;
  if (c.ownersSetup) {
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, rootStopLine(c.program.name));
    // Nothing of root's is left for her runs to stop on.
    if (std::string(c.name) != "LARK-UPD.NXT") EXPECT_FALSE(fs::exists(fs::symlink_status(at.work + "/LARK-UPD.NXT")));
  } else {
    EXPECT_EQ(result.errors.rfind(refusedLinkLine(c.program.name), 0), 0U) << result.errors;
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at.work + "/" + c.name)));
  EXPECT_EQ(fs::read_symlink(at.work + "/" + c.name), target);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLink, ::testing::ValuesIn(kPlantedLinkCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A pipe of another user as the seen flags: with no reader it must not
// hold the run in its open; with the planter reading, it must not get the
// flags.
struct PlantedPipeCase {
  const char* label;
  bool planterReads;
};

class PlantedPipe : public ::testing::TestWithParam<PlantedPipeCase> {};

TEST_P(PlantedPipe, IsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the pipe another owner";
  Layout at;
  const std::string pipe = at.work + "/LARK-AGE.DAT";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  ASSERT_EQ(lchown(pipe.c_str(), kStranger, kStranger), 0);
  const int reader = GetParam().planterReads ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;

  pid_t child = startInBackground(updateProgram(), at.work);
  EXPECT_EQ(exitStatusWithin(child, 20000), kAccessDenied);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  if (reader >= 0) {
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedPipe,
                         ::testing::Values(PlantedPipeCase{"NoReader", false},
                                           PlantedPipeCase{"ThePlanterReads", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The database planted as a link of another user is not opened at all,
// not even for its lock: an open alone may act (a device) or tell.
class PlantedDatabaseLink : public ::testing::TestWithParam<Program> {};

TEST_P(PlantedDatabaseLink, IsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
  Layout at;
  const std::string target = at.outside + "/passwd";
  plantLink(at, "ADDRESS.TXT", target, kStranger);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, target.c_str(), IN_OPEN), 0);

  ProgramResult result = runProgram(GetParam().binary(), at.work);

  EXPECT_EQ(result.exitStatus, kAccessDenied) << result.output;
  // Refused when the run takes its lock on the database.
  EXPECT_EQ(result.errors, refusedLinkLine(GetParam().name) + "cannot open ADDRESS.TXT (./ADDRESS.TXT), named by " +
                               "LARKFILE= in " + (GetParam().name[5] == 'U' ? "LARK-UPD.CNF" : "LARK-AGE.CNF") +
                               " (code 5)\n");
  alignas(struct inotify_event) char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the database's target was opened";
  close(watch);
  EXPECT_EQ(at.root.read("outside/passwd"), kPasswd);
}

// --check names the refused database once, in the run's words, as one
// problem: the lock it cannot take and the open it cannot make are that
// same refusal. It does not open the link's target either.
TEST_P(PlantedDatabaseLink, IsOneProblemForTheCheck) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
  Layout at;
  const std::string target = at.outside + "/passwd";
  plantLink(at, "ADDRESS.TXT", target, kStranger);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, target.c_str(), IN_OPEN), 0);

  ProgramRun how;
  how.arguments = {"--check"};
  ProgramResult check = runProgramWith(GetParam().binary(), at.work, how);

  std::string problems;
  std::istringstream lines(check.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("*** ", 0) == 0 && line.rfind("*** Checking", 0) != 0 && line.rfind("*** Warning", 0) != 0) {
      problems += line + "\n";
    }
  }
  EXPECT_EQ(problems, "*** ADDRESS.TXT (./ADDRESS.TXT) is " + refusedLinkWords() +
                          ": a run stops with code 5\r\n*** A run would not work: 1 problem.\r\n")
      << check.output;
  EXPECT_EQ(check.exitStatus, 1);
  alignas(struct inotify_event) char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the database's target was opened";
  close(watch);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, PlantedDatabaseLink, ::testing::Values(kUpdate, kAgeing),
                         [](const auto& info) { return std::string(info.param.name[5] == 'U' ? "Update" : "Ageing"); });

// --check looks at a working file as the run's open will: a pipe, or a link
// to a device, planted by another user is the problem the run stops on,
// in the run's words, and the run then stops with 5 on it.
enum class Planted : unsigned char { Pipe, LinkToDevice };

struct PlantedCheckCase {
  const char* label;
  Program program;
  const char* name;
  Planted what;
};

void PrintTo(const PlantedCheckCase& c, std::ostream* out) { *out << c.label; }

const PlantedCheckCase kPlantedCheckCases[] = {
    {"UpdateBackupPipe", kUpdate, "LARKP.OLD", Planted::Pipe},
    {"UpdateBackupLinkToDevice", kUpdate, "LARKP.OLD", Planted::LinkToDevice},
    {"AgeingBackupPipe", kAgeing, "LARKP.OLD", Planted::Pipe},
    {"AgeingBackupLinkToDevice", kAgeing, "LARKP.OLD", Planted::LinkToDevice},
    {"AgeingNewAgesPipe", kAgeing, "LARK-AGE.NEW", Planted::Pipe},
    {"AgeingNewAgesLinkToDevice", kAgeing, "LARK-AGE.NEW", Planted::LinkToDevice},
};

class PlantedForCheck : public ::testing::TestWithParam<PlantedCheckCase> {};

TEST_P(PlantedForCheck, IsTheProblemTheRunStopsOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the pipe or link another owner";
  const PlantedCheckCase& c = GetParam();
  Layout at;
  at.root.write("work/LARK-AGE.DAT", crlf({"1"}));
  const std::string path = at.work + "/" + c.name;
  std::string refused;
  if (c.what == Planted::Pipe) {
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    ASSERT_EQ(lchown(path.c_str(), kStranger, kStranger), 0);
    refused = "a pipe of another user (";
  } else {
    plantLink(at, c.name, "/dev/zero", kStranger);
    refused = "a symbolic link of another user (";
  }
  const passwd* entry = getpwuid(kStranger);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  refused += (entry != nullptr ? std::string(entry->pw_name) : "user " + std::to_string(kStranger)) +
             (c.what == Planted::Pipe ? "), not used" : "), not followed");

  ProgramRun how;
  how.arguments = {"--check"};
  ProgramResult check = runProgramWith(c.program.binary(), at.work, how);

  const std::string problem =
      "*** " + std::string(c.name) + " (./" + c.name + ") is " + refused + ": a run stops with code 5\r\n";
  EXPECT_NE(check.output.find(problem), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("*** A run would work"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("*** A run would not work: "), std::string::npos) << check.output;

  ProgramResult result = runProgram(c.program.binary(), at.work);

  EXPECT_EQ(result.exitStatus, kAccessDenied) << result.output;
  EXPECT_EQ(result.errors.rfind(std::string(c.program.name) + ": " + refused + ": ", 0), 0U) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedForCheck, ::testing::ValuesIn(kPlantedCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A mail folder that is a symbolic link: the operator's (or root's), to a
// folder of theirs on another disk, is gone through; one that another user
// made, or one that leads to another user's folder or to a folder anyone
// may write (without the sticky bit), is not, by root's hand runs least of
// all. The walk then stops at its first message there with code 104, as
// at any message it may not read, and the line names what was refused.
enum class FolderLink : unsigned char { Ours, OfAnotherUser, ToAFolderOfAnotherUser, ToAFolderOpenToAll, ToASticky };

struct LinkedFolderCase {
  const char* label;
  FolderLink link;
  const char* refused;  // what the line on standard error begins with, after the program's name; none: followed
};

void PrintTo(const LinkedFolderCase& c, std::ostream* out) { *out << c.label; }

const LinkedFolderCase kLinkedFolderCases[] = {
    {"OwnersLinkToItsFolder", FolderLink::Ours, nullptr},
    {"OwnersLinkToAStickyFolder", FolderLink::ToASticky, nullptr},
    {"LinkOfAnotherUser", FolderLink::OfAnotherUser, "a symbolic link of another user ("},
    {"LinkToAFolderOfAnotherUser", FolderLink::ToAFolderOfAnotherUser, "a linked folder of another user ("},
    {"LinkToAFolderOpenToAll", FolderLink::ToAFolderOpenToAll, "a linked folder that every user may write ("},
};

class LinkedMailFolder : public ::testing::TestWithParam<LinkedFolderCase> {};

TEST_P(LinkedMailFolder, IsGoneThroughOnlyWhenTheSetupsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link or its folder another owner";
  const LinkedFolderCase& c = GetParam();
  Layout at;
  at.root.write("work/LARK-UPD.NXT", crlf({"BBS\\MAIL0\\M_000100.MES"}));
  at.root.write("outside/mail0/M_000100.MES", crlf({"R:1 @QQ9SEC.#SECRET", "Text"}));
  const std::string folder = at.outside + "/mail0";
  fs::remove(at.work + "/BBS/MAIL0");
  ASSERT_EQ(symlink(folder.c_str(), (at.work + "/BBS/MAIL0").c_str()), 0);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  switch (c.link) {
    case FolderLink::Ours:
      break;
    case FolderLink::OfAnotherUser:
      ASSERT_EQ(lchown((at.work + "/BBS/MAIL0").c_str(), kStranger, static_cast<gid_t>(-1)), 0);
      break;
    case FolderLink::ToAFolderOfAnotherUser:
      ASSERT_EQ(chown(folder.c_str(), kStranger, kStranger), 0);
      break;
    case FolderLink::ToAFolderOpenToAll:
      fs::permissions(folder, fs::perms::all);
      break;
    case FolderLink::ToASticky:
      fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
      break;
  }
  const std::string database = at.root.read("work/ADDRESS.TXT");
  const std::string owner = c.link == FolderLink::ToAFolderOpenToAll ? "root's" : strangerName();

  // The check gives the run's own cause, of the folder, once.
  ProgramRun how;
  how.arguments = {"--check"};
  ProgramResult check = runProgramWith(updateProgram(), at.work, how);
  if (c.refused == nullptr) {
    EXPECT_EQ(check.output.find("*** A run would not work"), std::string::npos) << check.output;
  } else {
    EXPECT_NE(
        check.output.find("*** BBS\\MAIL0 (./BBS/MAIL0) is " + std::string(c.refused) + owner +
                          "), not followed: a run stops with code 104 at the first message whose number ends in 0\r\n"),
        std::string::npos)
        << check.output;
    EXPECT_EQ(check.output.find("file not open for reading"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("*** A run would not work: 1 problem."), std::string::npos) << check.output;
  }

  ProgramResult result = runProgram(updateProgram(), at.work);

  if (c.refused == nullptr) {
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    EXPECT_NE(at.root.read("work/ADDRESS.TXT").find("@ QQ9SEC  QQ9SEC.#SECRET"), std::string::npos);
    return;
  }
  EXPECT_EQ(result.exitStatus, kFileNotOpen) << result.output;
  EXPECT_EQ(result.errors.rfind("LARK-UPD: " + std::string(c.refused) + owner + "), not followed: ", 0), 0U)
      << result.errors;
  EXPECT_EQ(result.output.find("SECRET"), std::string::npos) << result.output;
  EXPECT_EQ(at.root.read("work/ADDRESS.TXT"), database);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedMailFolder, ::testing::ValuesIn(kLinkedFolderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A mail folder that is a real folder of another user (the BBS program's
// in a directory of root's, or one a member made where the setup lets its
// group write, having renamed MAIL0 away): its messages are read, but her
// links in it are not followed, by root's hand runs least of all, and
// --check says so. In a setup of the folder's owner (the working
// directory's) a run as root stops before it reads anything.
enum class MailFolder : unsigned char { OfAnotherUser, OfAnotherUserWithHerLink, OfTheSetupsOwner };

struct MailFolderCase {
  const char* label;
  MailFolder folder;
};

void PrintTo(const MailFolderCase& c, std::ostream* out) { *out << c.label; }

class MailFolderOwner : public ::testing::TestWithParam<MailFolderCase> {};

TEST_P(MailFolderOwner, LendsNoTrustToItsLinksUnlessTheSetupsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder another owner";
  const MailFolderCase& c = GetParam();
  Layout at;
  at.root.write("work/LARK-UPD.NXT", crlf({"BBS\\MAIL0\\M_000100.MES"}));
  at.root.write("outside/secret.MES", crlf({"R:1 @QQ9SEC.#SECRET", "Text"}));
  const std::string folder = at.work + "/BBS/MAIL0";
  const std::string message = folder + "/M_000100.MES";
  if (c.folder == MailFolder::OfAnotherUser) {
    at.root.write("work/BBS/MAIL0/M_000100.MES", crlf({"R:1 @QQ8HER.#HERS", "Text"}));
    ASSERT_EQ(chown(message.c_str(), kStranger, kStranger), 0);  // her message in her folder
  } else if (c.folder == MailFolder::OfTheSetupsOwner) {
    at.root.write("work/BBS/MAIL0/M_000100.MES", crlf({"R:1 @QQ9SEC.#SECRET", "Text"}));
  } else {
    ASSERT_EQ(symlink((at.outside + "/secret.MES").c_str(), message.c_str()), 0);
    ASSERT_EQ(lchown(message.c_str(), kStranger, kStranger), 0);
  }
  ASSERT_EQ(chown(folder.c_str(), kStranger, kStranger), 0);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  if (c.folder == MailFolder::OfTheSetupsOwner) {
    ASSERT_EQ(chown(at.work.c_str(), kStranger, kStranger), 0);
  }
  const std::string database = at.root.read("work/ADDRESS.TXT");

  ProgramRun how;
  how.arguments = {"--check"};
  ProgramResult check = runProgramWith(updateProgram(), at.work, how);
  ProgramResult result = runProgram(updateProgram(), at.work);

  if (c.folder == MailFolder::OfTheSetupsOwner) {
    EXPECT_EQ(result.exitStatus, kRootStopped) << result.output;
    EXPECT_EQ(result.errors, rootStopLine("LARK-UPD"));
    EXPECT_EQ(at.root.read("work/ADDRESS.TXT"), database);
    EXPECT_NE(check.output.find("*** A run would not work: 1 problem."), std::string::npos) << check.output;
    return;
  }
  if (c.folder == MailFolder::OfAnotherUser) {
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    EXPECT_NE(at.root.read("work/ADDRESS.TXT").find("@ QQ8HER  QQ8HER.#HERS"), std::string::npos);
    EXPECT_EQ(check.output.find("*** A run would not work"), std::string::npos) << check.output;
    return;
  }
  const std::string refused = "a symbolic link of another user (" + strangerName() + "), not followed";
  EXPECT_NE(check.output.find(refused), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("*** A run would not work: "), std::string::npos) << check.output;
  EXPECT_EQ(result.exitStatus, kFileNotOpen) << result.output;
  EXPECT_EQ(result.errors, "LARK-UPD: " + refused +
                               ": cannot read BBS\\MAIL0\\M_000100.MES (./BBS/MAIL0/M_000100.MES), named by "
                               "LARK-UPD.NXT (code 104, as its open failed with code 5)\n");
  EXPECT_EQ(result.output.find("SEC"), std::string::npos) << result.output;
  EXPECT_EQ(at.root.read("work/ADDRESS.TXT"), database);
}

INSTANTIATE_TEST_SUITE_P(Cases, MailFolderOwner,
                         ::testing::Values(MailFolderCase{"OfAnotherUser", MailFolder::OfAnotherUser},
                                           MailFolderCase{"OfAnotherUserWithHerLink",
                                                          MailFolder::OfAnotherUserWithHerLink},
                                           MailFolderCase{"OfTheSetupsOwner", MailFolder::OfTheSetupsOwner}),
                         [](const auto& info) { return std::string(info.param.label); });

// A database kept in another user's directory and written in place is the
// setup's own file: reached as before, though the folder is not the
// setup's.
TEST(DatabaseInAFolderOfAnotherUser, IsNotReachedByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder another owner";
  Layout at;
  at.root.write("work/LARK-UPD.CNF", crlf({"LARKFILE=../outside/ADDRESS.TXT", "BBSMAILDIR=BBS\\"}));
  at.root.write("outside/ADDRESS.TXT", kDatabase);
  at.root.write("work/BBS/MAIL0/M_000100.MES", crlf({"R:1 @QQ7NEW.#NEW", "Text"}));
  ASSERT_EQ(chown(at.outside.c_str(), kStranger, kStranger), 0);

  const auto before = at.outsideFiles();

  ProgramResult result = runProgram(updateProgram(), at.work);

  // The folder's owner may swap its names for links between root's look and
  // root's use: a run as root goes nowhere through it, and says so.
  EXPECT_EQ(result.exitStatus, 1) << result.output << result.errors;
  EXPECT_TRUE(result.output.ends_with("*** Read Config File.\r\n")) << result.output;
  EXPECT_EQ(result.errors.rfind("LARK-UPD: run as root with LARKFILE= \"../outside/ADDRESS.TXT\" on a path through a "
                                "directory of ",
                                0),
            0U)
      << result.errors;
  EXPECT_EQ(at.outsideFiles(), before);
}

// A run as root goes through no link but root's at any level of a path: a
// link "sub" of another user to the folder above the working directory
// would make "sub/outside" a folder of root's, where the database would be
// made as root.
TEST(LinkAboveAFolder, IsNotGoneThroughByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link another owner";
  Layout at;
  at.root.write("work/LARK-UPD.CNF", crlf({"LARKFILE=sub/outside/MADE.TXT", "BBSMAILDIR=BBS\\"}));
  plantLink(at, "sub", at.root.path(), kStranger);
  const auto before = at.outsideFiles();

  ProgramResult result = runProgram(updateProgram(), at.work);

  EXPECT_NE(result.exitStatus, 0) << result.output;
  EXPECT_EQ(at.outsideFiles(), before);
  EXPECT_EQ(result.errors.rfind(refusedLinkLine("LARK-UPD"), 0), 0U) << result.errors;
}

// The user running, or root, may point a working file elsewhere.
TEST(OwnLink, IsFollowed) {
  Layout at;
  plantLink(at, "LARKP.OLD", at.outside + "/backup", geteuid());

  ProgramResult result = runProgram(ageingProgram(), at.work);

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(at.root.read("outside/backup"), kDatabase);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at.work + "/LARKP.OLD")));
}

}  // namespace
}  // namespace lark::testing
