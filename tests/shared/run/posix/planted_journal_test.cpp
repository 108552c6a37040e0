// Journals that no run of the setup wrote: planted by another user of a
// shared working directory, or naming files beyond the setup's own. Either
// program stops with status 1 and one line that says why, and no file
// changes anywhere, the would-be targets outside the setup included. A
// check lists the steps and says that a run refuses them. A journal of
// another user's run that only that user may read stops the run with code
// 5, and the line names its owner.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "shared/platform/commit_journal.h"
#include "shared/run/banner.h"
#include "support/posix/refused_call.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

// The two versions differ only in the last field, #R against #NEW. A commit that was carried out
// therefore shows at once in what ADDRESS.TXT holds.
const std::string kDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#R"});
const std::string kNewDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#NEW"});

// Encodes the plan with the programs' own encoder, so a planted journal is refused for its steps
// or its file and not for a garbled form. The encoder's return value is the length. The string
// copies that many bytes, so the static buffer may be overwritten by the next call.
std::string journalOf(const CommitPlan& plan) {
  static char text[kJournalCapacity];
  return {text, encodeJournal(plan, text, sizeof text)};
}

// A scratch directory holding the working directory "work" and, beside
// it, files of the same user that no run of the setup may reach.
struct Layout {
  // Must stay the first member: work and outside are initialised from it, and members are
  // initialised in the order they are declared.
  ScratchDir root;
  std::string work = root.file("work");
  std::string outside = root.file("outside");

  // Lays out settings for both programs, so that either can run here. The journal is left out:
  // each test plants its own.
  Layout() {
    root.write("work/LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
    root.write("work/LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
    root.write("work/ADDRESS.TXT", kDatabase);
    // The form of a temporary in these journals: the name of its target, then ".LARK-TMP." and a
    // number.
    root.write("work/ADDRESS.TXT.LARK-TMP.42", kNewDatabase);
    root.write("work/LARK-AGE.SYS", crlf({"1", "0"}));
    // NOTES.TXT lies in the working directory, but neither settings file names it. Its temporary
    // has the right form, so in AForeignTarget only the target can be the cause of the refusal.
    root.write("work/NOTES.TXT", "the sysop's notes\r\n");
    root.write("work/NOTES.TXT.LARK-TMP.42", "planted notes\r\n");
    root.write("work/k.pub", "ssh-ed25519 AAAA planted\n");
    for (char digit = '0'; digit <= '9'; ++digit) root.makeDir(std::string("work/bbs/MAIL") + digit);
    root.write("outside/authorized_keys", "ssh-ed25519 AAAA sysop\n");
    root.write("outside/private.txt", "private\n");
    root.write("outside/.profile", "umask 077\n");
  }
  // The journal gets the owner and the mode that the test's own process gives a new file. Cases
  // that need another owner, mode or link change it afterwards.
  void plant(const CommitPlan& plan) const { root.write("work/LARK.JNL", journalOf(plan)); }
  // A journal whose steps are all the setup's own: only the file is wrong.
  void plantOwnSteps() const {
    CommitPlan plan;
    plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT");
    plant(plan);
  }
};

// The commit of the attack: a key put in, a private file copied out, a
// file of the user deleted.
void plantTheAttack(const Layout& at) {
  CommitPlan plan;
  // JournalCheck expects these three steps word for word as steps 1 to 3: a change of order, path
  // or kind here must be made there too.
  plan.add(CommitStepKind::Copy, "k.pub", at.outside + "/authorized_keys");
  plan.add(CommitStepKind::Copy, at.outside + "/private.txt", "./leak");
  // A Delete has no source, so its first path is empty and the check lists only the target.
  plan.add(CommitStepKind::Delete, "", at.outside + "/.profile");
  at.plant(plan);
}

struct PlantedCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get the layout
  // as their argument. It returns void, which the ASSERT macros inside them require.
  void (*plant)(const Layout& at);
  const char* why;  // what follows "LARK.JNL " in the line
  bool needsRoot = false;
};

constexpr const char* kForeignSteps = "names files that are not this setup's own";

// Each row gives one cause for refusal. The rows with kForeignSteps have an ordinary file with a
// wrong step; the later ones have only steps of the setup's own, and the file itself is wrong.
const PlantedCase kPlantedCases[] = {
    {"AbsolutePaths", plantTheAttack, kForeignSteps},
    {"AnAbsoluteSourceIntoTheDatabase",
     [](const Layout& at) {
       CommitPlan plan;
       // The target is the setup's own database, so the source alone must be enough for the
       // refusal.
       plan.add(CommitStepKind::Copy, at.outside + "/private.txt", "ADDRESS.TXT");
       at.plant(plan);
     },
     kForeignSteps},
    {"ADotDotTarget",
     [](const Layout& at) {
       CommitPlan plan;
       plan.add(CommitStepKind::Delete, "", "../outside/.profile");
       at.plant(plan);
     },
     kForeignSteps},
    // The database itself, but not as any run spells it.
    {"ADotDotWayToTheDatabase",
     [](const Layout& at) {
       CommitPlan plan;
       // Seen from "work" this path leads to the same ADDRESS.TXT, and still it is refused: it is
       // not enough that a path ends at the right file.
       plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "../work/ADDRESS.TXT");
       at.plant(plan);
     },
     kForeignSteps},
    // A temporary of the right form, for a file that is not the setup's.
    {"AForeignTarget",
     [](const Layout& at) {
       CommitPlan plan;
       plan.add(CommitStepKind::Move, "NOTES.TXT.LARK-TMP.42", "NOTES.TXT");
       at.plant(plan);
     },
     kForeignSteps},
    {"ASourceThatIsNoTemporary",
     [](const Layout& at) {
       CommitPlan plan;
       // A good step before the bad one: the whole journal must be judged before any step is done.
       // A run that worked step by step would have put kNewDatabase in place before it came to
       // k.pub.
       plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT");
       plan.add(CommitStepKind::Move, "k.pub", "LARK-AGE.SYS");
       at.plant(plan);
     },
     kForeignSteps},
    {"ASymbolicLink",
     [](const Layout& at) {
       CommitPlan plan;
       plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT");
       at.root.write("outside/journal", journalOf(plan));
       // The target is relative to the link's own directory, "work". The journal behind it holds a
       // step that would be accepted in a regular file, so the link is the only cause.
       fs::create_symlink("../outside/journal", at.work + "/LARK.JNL");
     },
     "is a symbolic link, not a journal a run made"},
    {"AGroupWritableMode",
     [](const Layout& at) {
       at.plantOwnSteps();
       // chmod sets exactly these bits, whatever the umask left when the file was written.
       ASSERT_EQ(chmod((at.work + "/LARK.JNL").c_str(), 0664), 0);
     },
     "may be written by other users, not by its owner alone"},
    {"AWorldWritableMode",
     [](const Layout& at) {
       at.plantOwnSteps();
       // Write permission for others without any for the group, so this case does not pass merely
       // because the group's bit is checked.
       ASSERT_EQ(chmod((at.work + "/LARK.JNL").c_str(), 0602), 0);
     },
     "may be written by other users, not by its owner alone"},
    {"AHardLink",
     [](const Layout& at) {
       at.plantOwnSteps();
       fs::create_hard_link(at.work + "/LARK.JNL", at.outside + "/journal");
     },
     "has other names (hard links), not a journal a run made"},
    {"AForeignOwner",
     [](const Layout& at) {
       at.plantOwnSteps();
       // Root can read this journal in spite of its owner, so the run gets as far as judging whose
       // it is. UnreadableJournal has the case where the reading itself fails.
       ASSERT_EQ(chown((at.work + "/LARK.JNL").c_str(), 65534, 65534), 0);
     },
     "belongs to another user, not to the one running", true},
};

struct Program {
  const char* name;
  std::string (*binary)();
  const char* title;
};
const Program kPrograms[] = {{"LARK-UPD", updateProgram, "LARK Hierarchial Address Lookup UPDATE V1.2"},
                             {"LARK-AGE", ageingProgram, "LARK Hierarchial Address Lookup AGEING V1.0"}};

// GoogleTest finds these by the type of the argument, so they must stay in the namespace of the
// types. Without them a failing case is shown as raw bytes.
void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// The run's line, the same on the console after "*** " and on standard error after the program's
// name. The check words its ending differently and does not use this.
std::string refusal(const char* why) {
  return std::string("LARK.JNL ") + why +
         " - no file was changed, remove it if you did not expect it (see RECOVERY in the manual page)";
}

class PlantedJournal : public ::testing::TestWithParam<std::tuple<Program, PlantedCase>> {
 protected:
  [[nodiscard]] static const Program& program() { return std::get<0>(GetParam()); }
  [[nodiscard]] static const PlantedCase& planted() { return std::get<1>(GetParam()); }
  Layout at;
};

TEST_P(PlantedJournal, StopsTheRunWithEveryFileAsItWas) {
  if (planted().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give the journal another owner";
  planted().plant(at);
  // Taken after the planting, as the journal and any link or second name would otherwise count as
  // changes by the run.
  const auto before = at.root.contents();
  // symlink_status looks at the link itself. A run that put a regular file in place of the link,
  // or tightened the mode, would be noticed below.
  const fs::file_status journal = fs::symlink_status(at.work + "/LARK.JNL");

  ProgramResult result = runProgram(program().binary(), at.work);

  EXPECT_EQ(result.exitStatus, 1);
  const std::string line = refusal(planted().why);
  // The whole output is compared, so the run must stop straight after the settings, with no line
  // about the database or the mail.
  EXPECT_EQ(result.output, crlf({"", program().title, kCreditLine, "", "*** Read Config File.", "*** " + line}));
  EXPECT_EQ(result.errors, std::string(program().name) + ": " + line + "\n");
  EXPECT_EQ(at.root.contents(), before);
  const fs::file_status after = fs::symlink_status(at.work + "/LARK.JNL");
  EXPECT_EQ(after.type(), journal.type());
  EXPECT_EQ(after.permissions(), journal.permissions());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedJournal,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kPlantedCases)),
                         [](const auto& info) {
                           // Index 5 is the first letter after "LARK-", U or A, which gives names
                           // such as AbsolutePaths_Update.
                           return std::string(std::get<1>(info.param).name) +
                                  (std::get<0>(info.param).name[5] == 'U' ? "_Update" : "_Ageing");
                         });

class JournalCheck : public ::testing::TestWithParam<Program> {
 protected:
  [[nodiscard]] ProgramResult check() const {
    return runProgramWith(GetParam().binary(), at.work, {.arguments = {"--check"}});
  }
  Layout at;
};

TEST_P(JournalCheck, ListsTheStepsOfAPlantedJournalAndThatARunRefusesThem) {
  plantTheAttack(at);
  const auto before = at.root.contents();

  ProgramResult result = check();

  EXPECT_EQ(result.exitStatus, 1);
  const std::string listed = crlf({
      std::string("*** LARK.JNL ") + kForeignSteps + " - a run stops there, remove it if you did not expect it",
      "LARK.JNL step 1: COPY \"k.pub\" to \"" + at.outside + "/authorized_keys\" - not a step of this setup",
      "LARK.JNL step 2: COPY \"" + at.outside + "/private.txt\" to \"./leak\" - not a step of this setup",
      "LARK.JNL step 3: DELETE \"" + at.outside + "/.profile\" - not a step of this setup",
  });
  // The leading line end ties the list to the start of a line, and as one string its lines must
  // follow each other with nothing between.
  EXPECT_NE(result.output.find("\r\n" + listed), std::string::npos) << result.output;
  EXPECT_EQ(at.root.contents(), before);
}

TEST_P(JournalCheck, ListsTheStepsOfAJournalARunCompletes) {
  CommitPlan plan;
  plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT");
  // The layout has no LARK-AGE.DAT: the step is listed from the journal, whether or not its file
  // is there.
  plan.add(CommitStepKind::Delete, "", "LARK-AGE.DAT");
  at.plant(plan);
  const auto before = at.root.contents();

  ProgramResult result = check();

  const std::string listed = crlf({
      "LARK.JNL: a commit that a stop cut short, which a run completes first; what follows shows the files as "
      "they are now",
      "LARK.JNL step 1: MOVE \"ADDRESS.TXT.LARK-TMP.42\" to \"ADDRESS.TXT\"",
      "LARK.JNL step 2: DELETE \"LARK-AGE.DAT\"",
  });
  EXPECT_NE(result.output.find("\r\n" + listed), std::string::npos) << result.output;
  EXPECT_EQ(at.root.contents(), before);
}

// The settings of the two programs may spell the one database differently:
// a journal of either is finished by both.
TEST_P(JournalCheck, AJournalOfTheOtherProgramsSpellingIsCompleted) {
  // LARK-AGE.CNF keeps the plain spelling, so in the loop each program meets one journal in its
  // own spelling and one in the other's.
  at.root.write("work/LARK-UPD.CNF", crlf({"LARKFILE=.\\ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
  at.root.write("work/LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
  for (const char* spelling : {"./ADDRESS.TXT", "ADDRESS.TXT"}) {
    SCOPED_TRACE(spelling);
    // The commit uses up the temporary and replaces the database, so each round has to lay out
    // both again.
    at.root.write("work/ADDRESS.TXT", kDatabase);
    at.root.write(std::string("work/") + spelling + ".LARK-TMP.42", kNewDatabase);
    CommitPlan plan;
    plan.add(CommitStepKind::Move, std::string(spelling) + ".LARK-TMP.42", spelling);
    at.plant(plan);

    ProgramResult result = runProgram(GetParam().binary(), at.work);

    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\r\n*** Completed the interrupted commit in LARK.JNL\r\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(at.root.read("work/LARKP.OLD"), kNewDatabase);  // the run backed up what the commit put in place
    EXPECT_FALSE(at.root.exists("work/LARK.JNL"));
    EXPECT_FALSE(at.root.exists("work/ADDRESS.TXT.LARK-TMP.42"));
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, JournalCheck, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name[5] == 'U' ? "Update" : "Ageing"); });

// The journal of another user's stopped run, readable by that user alone:
// a run of this user cannot read it, and says whose it is.
class UnreadableJournal : public ::testing::TestWithParam<Program> {};

TEST_P(UnreadableJournal, StopsTheRunAndNamesItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to one user and run as another";
  // Two different ordinary users: root as the runner would read the journal whatever its mode.
  constexpr unsigned kOwner = 65534;
  constexpr unsigned kRunner = 65533;
  Layout at;
  at.plantOwnSteps();
  const std::string journal = at.work + "/LARK.JNL";
  ASSERT_EQ(chown(journal.c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chmod(journal.c_str(), 0600), 0);
  // Lets the runner pass through the scratch directory to "work", but not write in it.
  fs::permissions(at.root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // The runner may make files here, as in a shared directory, while the sticky bit keeps it from
  // removing or renaming the owner's journal.
  fs::permissions(at.work, fs::perms::all | fs::perms::sticky_bit);
  const auto before = at.root.contents();

  ProgramResult result = runProgram(GetParam().binary(), at.work, runningAs(kRunner, kRunner));

  // Code 5 and not the 1 of a refused journal: here the open fails, so nothing in the journal
  // could be judged.
  EXPECT_EQ(result.exitStatus, 5);
  const std::string stopped = crlf({"", GetParam().title, kCreditLine, "", "*** Read Config File.",
                                    "*** LARK.JNL cannot be read - no file was changed"});
  EXPECT_EQ(result.output.substr(0, stopped.size()), stopped);
  // Only the start of this line is compared, as what follows "at" is not fixed by the test.
  EXPECT_EQ(result.output.substr(stopped.size()).rfind("Runtime error 005 at ", 0), 0U) << result.output;
  const passwd* owner = getpwuid(kOwner);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  // getpwuid gives null for a number without an account. The expected line then has "user 65534"
  // in place of a name.
  const std::string ownerName = owner != nullptr ? owner->pw_name : "user " + std::to_string(kOwner);
  EXPECT_EQ(result.errors, std::string(GetParam().name) + ": a file of another user (" + ownerName +
                               "), who alone may read it: cannot read LARK.JNL (./LARK.JNL) (code 5)\n");
  EXPECT_EQ(at.root.contents(), before);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, UnreadableJournal, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name[5] == 'U' ? "Update" : "Ageing"); });

}  // namespace
}  // namespace lark::testing
