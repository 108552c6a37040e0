// A run as root works only in a setup that is root's alone: a working
// directory and a settings file of root's that no other user may write.
// Elsewhere its settings could send root to make, rewrite or read any file,
// so it stops at once with status 1 and one line naming the reason and the
// command to run instead, before it reads a setting or touches a file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kStranger = 65534;
constexpr int kRootStopped = 1;

std::string strangerName() {
  const passwd* entry = getpwuid(kStranger);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  return entry != nullptr ? std::string(entry->pw_name) : "user " + std::to_string(kStranger);
}

struct Program {
  const char* name;
  const char* settings;
  std::string (*binary)();
};
const Program kUpdate{"LARK-UPD", "LARK-UPD.CNF", updateProgram};
const Program kAgeing{"LARK-AGE", "LARK-AGE.CNF", ageingProgram};

// A setup both programs run in to the end: one message to learn from, seen
// flags and ages to merge.
void layOut(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
  dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  dir.write("LARK-AGE.DAT", crlf({"1"}));
  dir.write("LARK-AGE.SYS", crlf({"1", "0"}));
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ2BBB.#B", "Text"}));
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("LARK-UPD.CNF").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.file("LARK-AGE.CNF").c_str(), 0644), 0);
}

// Gives the path the access list entries; false when setfacl is missing or
// the file system keeps no access lists.
bool setAccessList(const char* entries, const std::string& path) {
  const std::string command = std::string("setfacl -m ") + entries + " '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;  // NOLINT(cert-env33-c): a fixed command on a scratch path
}

// What makes the setup not root's alone, as the line names it.
enum class Doubt : unsigned char { None, DirectoryOfOther, OpenDirectory, SettingsOfOther, OpenSettings, SettingsLink };

struct RootSetupCase {
  const char* label;
  // Makes the setup so for the program; false when the file system cannot.
  bool (*arrange)(const ScratchDir& dir, const ScratchDir& outside, const Program& program);
  Doubt doubt;
};

void PrintTo(const RootSetupCase& c, std::ostream* out) { *out << c.label; }

bool modeOf(const ScratchDir& dir, const char* name, mode_t mode) { return chmod(dir.file(name).c_str(), mode) == 0; }

const RootSetupCase kCases[] = {
    {"RootsAlone", [](const ScratchDir&, const ScratchDir&, const Program&) { return true; }, Doubt::None},
    {"RootsAloneWithListsThatLetOthersRead",
     [](const ScratchDir& dir, const ScratchDir&, const Program& program) {
       return setAccessList("u:65534:rx", dir.path()) && setAccessList("u:65534:r", dir.file(program.settings));
     },
     Doubt::None},
    {"DirectoryOfAnotherUser",
     [](const ScratchDir& dir, const ScratchDir&, const Program&) {
       return chown(dir.path().c_str(), kStranger, kStranger) == 0;
     },
     Doubt::DirectoryOfOther},
    {"GroupWritableDirectory",
     [](const ScratchDir& dir, const ScratchDir&, const Program&) { return modeOf(dir, ".", 0775); },
     Doubt::OpenDirectory},
    {"StickyDirectoryOpenToAll",
     [](const ScratchDir& dir, const ScratchDir&, const Program&) { return modeOf(dir, ".", 01777); },
     Doubt::OpenDirectory},
    {"DirectoryListLetsAUserWrite",
     [](const ScratchDir& dir, const ScratchDir&, const Program&) { return setAccessList("u:65534:rwx", dir.path()); },
     Doubt::OpenDirectory},
    {"SettingsOfAnotherUser",
     [](const ScratchDir& dir, const ScratchDir&, const Program& program) {
       return chown(dir.file(program.settings).c_str(), kStranger, kStranger) == 0;
     },
     Doubt::SettingsOfOther},
    {"GroupWritableSettings",
     [](const ScratchDir& dir, const ScratchDir&, const Program& program) {
       return modeOf(dir, program.settings, 0664);
     },
     Doubt::OpenSettings},
    {"SettingsListLetsAUserWrite",
     [](const ScratchDir& dir, const ScratchDir&, const Program& program) {
       return setAccessList("u:65534:rw", dir.file(program.settings));
     },
     Doubt::OpenSettings},
    // Root's own link leads to the settings of another user: judged by the
    // file it leads to.
    {"RootsLinkToSettingsOfAnotherUser",
     [](const ScratchDir& dir, const ScratchDir& outside, const Program& program) {
       outside.write("settings", dir.read(program.settings));
       fs::remove(dir.file(program.settings));
       fs::create_symlink(outside.file("settings"), dir.file(program.settings));
       return chown(outside.file("settings").c_str(), kStranger, kStranger) == 0;
     },
     Doubt::SettingsOfOther},
    // Root's own link to root's own settings: the file it leads to could be
    // swapped between the judging and the read, so a link is not followed.
    {"RootsLinkToRootsSettings",
     [](const ScratchDir& dir, const ScratchDir& outside, const Program& program) {
       outside.write("settings", dir.read(program.settings));
       fs::remove(dir.file(program.settings));
       fs::create_symlink(outside.file("settings"), dir.file(program.settings));
       return chmod(outside.file("settings").c_str(), 0644) == 0 && chmod(outside.path().c_str(), 0755) == 0;
     },
     Doubt::SettingsLink},
};

std::string stopLine(const Program& program, Doubt doubt, const std::string& command) {
  const std::string owner = strangerName();
  std::string reason;
  std::string remedy;
  switch (doubt) {
    case Doubt::DirectoryOfOther:
      reason = "run as root in a directory of " + owner;
      remedy = "run it as " + owner + ": runuser -u " + owner + " -- " + command;
      break;
    case Doubt::OpenDirectory:
      reason = "run as root in a directory that users other than root may write";
      remedy = "let root alone write it (chmod go-w), or run it as the job's user: runuser -u USER -- " + command;
      break;
    case Doubt::SettingsOfOther:
      reason = std::string("run as root with a ") + program.settings + " of " + owner;
      remedy = "run it as " + owner + ": runuser -u " + owner + " -- " + command;
      break;
    case Doubt::OpenSettings:
      reason = std::string("run as root with a ") + program.settings + " that users other than root may write";
      remedy = std::string("let root alone write ") + program.settings +
               " (chmod go-w), or run it as the job's user: runuser -u USER -- " + command;
      break;
    case Doubt::SettingsLink:
      reason = std::string("run as root with a ") + program.settings + " that is a symbolic link";
      remedy = "put the file itself in its place, or run it as the job's user: runuser -u USER -- " + command;
      break;
    case Doubt::None:
      break;
  }
  return reason + ": its settings could send root to any file, so nothing was read or changed - " + remedy;
}

class RootSetup : public ::testing::TestWithParam<RootSetupCase> {};

TEST_P(RootSetup, RunsOnlyWhereTheSetupIsRootsAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  const RootSetupCase& c = GetParam();
  for (const Program& program : {kUpdate, kAgeing}) {
    SCOPED_TRACE(program.name);
    ScratchDir dir;
    ScratchDir outside;
    layOut(dir);
    if (!c.arrange(dir, outside, program)) GTEST_SKIP() << "the scratch file system keeps no access lists";
    const auto before = dir.contents();
    const std::string names = dir.listing();

    const ProgramResult result = runProgram(program.binary(), dir.path());

    if (c.doubt == Doubt::None) {
      // As in a setup that was never looked at for this.
      ScratchDir twin;
      layOut(twin);
      const ProgramResult alone = runProgram(program.binary(), twin.path());
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      EXPECT_EQ(result.output, alone.output);
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(dir.contents(), twin.contents());
      continue;
    }
    EXPECT_EQ(result.exitStatus, kRootStopped);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, std::string(program.name) + ": " + stopLine(program, c.doubt, program.name) + "\n");
    EXPECT_EQ(dir.contents(), before);
    EXPECT_EQ(dir.listing(), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RootSetup, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// In a setup of root's alone, the paths its settings name: every directory
// a lookup of the database or the mail tree passes through must be root's
// alone too, else a user who may rename names there swaps a folder for her
// link between root's look and root's use. The run stops before it opens or
// makes a file, naming the setting and the directory.
struct OpenPathCase {
  const char* label;
  const char* key;    // the setting that names the path
  const char* value;  // as written, from the working directory "work"
  bool ageingToo;     // LARK-AGE reads the setting too
  // Makes the layout below the scratch directory; false when it cannot.
  bool (*arrange)(const ScratchDir& base);
  const char* doubtful;  // the directory the line names; nullptr: the run works
  bool ofStranger;       // that directory is another user's (else others may write it)
};

void PrintTo(const OpenPathCase& c, std::ostream* out) { *out << c.label; }

bool sharedWithMode(const ScratchDir& base, mode_t mode) {
  base.write("shared/ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  base.makeDir("shared/bbs/MAIL0");
  return chmod(base.file("shared").c_str(), mode) == 0;
}

const OpenPathCase kOpenPathCases[] = {
    {"DatabaseInRootsOwnFolder", "LARKFILE=", "../shared/ADDRESS.TXT", true,
     [](const ScratchDir& base) { return sharedWithMode(base, 0755); }, nullptr, false},
    {"DatabaseInAGroupWritableFolder", "LARKFILE=", "../shared/ADDRESS.TXT", true,
     [](const ScratchDir& base) { return sharedWithMode(base, 02775); }, "../shared", false},
    {"DatabaseInAStickyFolderOpenToAll", "LARKFILE=", "../shared/ADDRESS.TXT", true,
     [](const ScratchDir& base) { return sharedWithMode(base, 01777); }, "../shared", false},
    {"DatabaseInAFolderOfAnotherUser", "LARKFILE=", "../shared/ADDRESS.TXT", true,
     [](const ScratchDir& base) {
       return sharedWithMode(base, 0755) && chown(base.file("shared").c_str(), kStranger, kStranger) == 0;
     },
     "../shared", true},
    {"DatabaseFolderBelowAGroupWritableOne", "LARKFILE=", "../shared/DB/ADDRESS.TXT", true,
     [](const ScratchDir& base) {
       base.write("shared/DB/ADDRESS.TXT", crlf({"#***START"}));
       return sharedWithMode(base, 02775) && chmod(base.file("shared/DB").c_str(), 0755) == 0;
     },
     "../shared", false},
    {"RootsLinkIntoAGroupWritableFolder", "LARKFILE=", "db/ADDRESS.TXT", true,
     [](const ScratchDir& base) {
       fs::create_symlink("../shared", base.file("work/db"));
       return sharedWithMode(base, 02775);
     },
     "../shared", false},
    {"MailTreeInAGroupWritableFolder", "BBSMAILDIR=", "../shared/bbs\\", false,
     [](const ScratchDir& base) { return sharedWithMode(base, 02775); }, "../shared", false},
};

class RootOpenPath : public ::testing::TestWithParam<OpenPathCase> {};

TEST_P(RootOpenPath, IsNotGoneThroughByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  const OpenPathCase& c = GetParam();
  for (const Program& program : {kUpdate, kAgeing}) {
    if (!c.ageingToo && program.binary == kAgeing.binary) continue;
    SCOPED_TRACE(program.name);
    ScratchDir base;
    ASSERT_EQ(chmod(base.path().c_str(), 0755), 0);
    const std::string work = base.file("work");
    fs::create_directory(work);
    ScratchDir dir = ScratchDir::adopt(work);
    layOut(dir);
    const std::string setting = std::string(c.key) + c.value;
    if (program.binary == kUpdate.binary) {
      dir.write("LARK-UPD.CNF", crlf({std::string(c.key) == "LARKFILE=" ? setting : "LARKFILE=ADDRESS.TXT",
                                      std::string(c.key) == "BBSMAILDIR=" ? setting : "BBSMAILDIR=bbs\\"}));
    } else {
      dir.write("LARK-AGE.CNF", crlf({setting, "AGE=6"}));
    }
    ASSERT_TRUE(c.arrange(base));
    const auto before = base.contents();
    const std::string names = base.listing();

    const ProgramResult result = runProgram(program.binary(), work);
    const ProgramResult check = runProgramWith(program.binary(), work, {.arguments = {"--check"}});

    if (c.doubtful == nullptr) {
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      EXPECT_EQ(result.errors, "");
      continue;
    }
    const std::string owner = strangerName();
    std::string reason = std::string("run as root with ") + c.key + " \"" + c.value + "\" on a path through ";
    reason += c.ofStranger ? "a directory of " + owner : "a directory that users other than root may write";
    reason += std::string(" (") + c.doubtful + "): a user who may change it could send root to any file, so ";
    std::string remedy;
    if (c.ofStranger) {
      remedy += " - run it as " + owner;
      remedy += ": runuser -u " + owner;
      remedy += " -- ";
    } else {
      remedy = " - let root alone write it (chmod go-w), or run it as the job's user: runuser -u USER -- ";
    }
    remedy += program.name;
    std::string stopped = std::string(program.name) + ": " + reason;
    stopped += "nothing was read or changed" + remedy + "\n";
    std::string problem = "\r\n*** " + reason;
    problem += "a run stops here with status 1" + remedy + " --check\r\n";
    EXPECT_EQ(result.exitStatus, kRootStopped);
    EXPECT_EQ(result.errors, stopped);
    EXPECT_EQ(check.exitStatus, kRootStopped);
    EXPECT_NE(check.output.find(problem), std::string::npos) << check.output;
    EXPECT_TRUE(check.output.ends_with("*** A run would not work: 1 problem.\r\n")) << check.output;
    EXPECT_EQ(base.contents(), before);
    EXPECT_EQ(base.listing(), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RootOpenPath, ::testing::ValuesIn(kOpenPathCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A database named by its full path below the scratch directory: the
// sticky directory above it (the system's /tmp) lets every user rename the
// scratch directory itself, so a run as root stops on it.
TEST(RootOpenPathAbove, CountsAStickyDirectoryAsOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  ScratchDir dir;
  layOut(dir);
  const fs::path above = fs::path(dir.path()).parent_path();
  struct stat status {};
  ASSERT_EQ(stat(above.c_str(), &status), 0);
  if ((status.st_mode & S_IWOTH) == 0 || status.st_uid != 0) GTEST_SKIP() << "the scratch directory is not in a /tmp";
  const std::string database = dir.file("ADDRESS.TXT");
  if (database.size() > 50) GTEST_SKIP() << "the scratch path is too long for LARKFILE=";
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=" + database, "AGE=6"}));
  const auto before = dir.contents();

  const ProgramResult result = runProgram(ageingProgram(), dir.path());

  EXPECT_EQ(result.exitStatus, kRootStopped);
  EXPECT_EQ(result.errors,
            "LARK-AGE: run as root with LARKFILE= \"" + database +
                "\" on a path through a directory that users other than root may write (" + above.string() +
                "): a user who may change it could send root to any file, so nothing was read or "
                "changed - let root alone write it (chmod go-w), or run it as the job's user: runuser -u "
                "USER -- LARK-AGE\n");
  EXPECT_EQ(dir.contents(), before);
}

// The settings a group member may edit name a file outside the setup and a
// folder of root's: root's run makes, rewrites and reads none of them.
TEST(RootInAGroupsSetup, FollowsNoSettingAMemberMayEdit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  ScratchDir dir;
  ScratchDir outside;
  layOut(dir);
  outside.write("system-file", crlf({"#***START", "kept as it is"}));
  outside.write("private/MAIL0/M_000100.MES", crlf({"R:1 @QQ9SEC.#SECRET", "Text"}));
  dir.write("LARK-UPD.CNF",
            crlf({"LARKFILE=" + outside.file("system-file"), "BBSMAILDIR=" + outside.file("private/")}));
  ASSERT_EQ(chmod(dir.file("LARK-UPD.CNF").c_str(), 0664), 0);
  const auto outsideBefore = outside.contents();
  const std::string outsideNames = outside.listing();

  for (const char* mode : {"--check", "--dry-run", ""}) {
    ProgramRun how;
    if (*mode != '\0') how.arguments = {mode};
    const ProgramResult result = runProgramWith(updateProgram(), dir.path(), how);

    EXPECT_EQ(result.exitStatus, kRootStopped) << mode;
    EXPECT_EQ(result.output.find("SECRET"), std::string::npos) << result.output;
    EXPECT_EQ(outside.contents(), outsideBefore) << mode;
    EXPECT_EQ(outside.listing(), outsideNames) << mode;
    EXPECT_FALSE(dir.exists("LARK-UPD.NXT")) << mode;
    EXPECT_FALSE(dir.exists("LARKP.OLD")) << mode;
  }
}

// The line names the command as given, with -C and the mode, a directory
// with a blank or a quote in shell quotes; --check says it as the report's
// one problem.
TEST(RootStopLine, NamesTheCommandToRunInstead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  ScratchDir base;
  const std::string setup = base.file("the bbs's setup");
  ScratchDir dir = ScratchDir::adopt(setup);
  fs::create_directory(setup);
  layOut(dir);
  ASSERT_EQ(chown(setup.c_str(), kStranger, kStranger), 0);
  const std::string owner = strangerName();
  const std::string quoted = "'" + base.file("the bbs'\\''s setup") + "'";

  const ProgramResult dry =
      runProgramWith(updateProgram(), base.path(), {.arguments = {"-C", setup, "--dry-run", "--start-at=7"}});
  const ProgramResult check = runProgramWith(ageingProgram(), base.path(), {.arguments = {"--check", "-C", setup}});

  EXPECT_EQ(dry.exitStatus, kRootStopped);
  EXPECT_EQ(dry.errors,
            "LARK-UPD: " +
                stopLine(kUpdate, Doubt::DirectoryOfOther, "LARK-UPD -C " + quoted + " --dry-run --start-at=7") + "\n");
  EXPECT_EQ(check.exitStatus, kRootStopped);
  EXPECT_EQ(check.errors, "");
  EXPECT_EQ(check.output, crlf({"*** Checking the setup of LARK-AGE",
                                "*** run as root in a directory of " + owner +
                                    ": its settings could send root to any file, so a run stops here with status 1 - "
                                    "run it as " +
                                    owner + ": runuser -u " + owner + " -- LARK-AGE -C " + quoted + " --check",
                                "*** A run would not work: 1 problem."}));
}

// Where the job runs as its own user in a directory of another (the BBS
// program's, in a BBS group's setup), the user to run as is the one whose
// runs wrote the working files, not the directory's owner: a run as the
// owner could not replace the job's files.
TEST(RootStopLine, NamesTheUserWhoseRunsWroteTheWorkingFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the rule is that of a run as root";
  const passwd* job = getpwuid(1);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  if (job == nullptr) GTEST_SKIP() << "no user 1 to stand for the job's user";
  const std::string jobUser = job->pw_name;
  ScratchDir dir;
  layOut(dir);
  dir.write("LARK-UPD.NXT", crlf({"BBS\\MAIL0\\M_000100.MES"}));
  ASSERT_EQ(chown(dir.path().c_str(), kStranger, kStranger), 0);
  ASSERT_EQ(chown(dir.file("LARK-UPD.NXT").c_str(), 1, 1), 0);
  const auto before = dir.contents();

  const ProgramResult result = runProgram(updateProgram(), dir.path());

  EXPECT_EQ(result.exitStatus, kRootStopped);
  EXPECT_EQ(result.errors, "LARK-UPD: run as root in a directory of " + strangerName() +
                               ": its settings could send root to any file, so nothing was read or changed - run it "
                               "as the job's user, " +
                               jobUser + ", whose runs wrote LARK-UPD.NXT: runuser -u " + jobUser + " -- LARK-UPD\n");
  EXPECT_EQ(dir.contents(), before);
}

}  // namespace
}  // namespace lark::testing
