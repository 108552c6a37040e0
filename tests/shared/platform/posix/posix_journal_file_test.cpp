// The journal file as the POSIX commit writes it: private whatever the
// umask, so that the next run, which refuses a journal that others may
// write, finishes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "shared/platform/commit_runner.h"
#include "shared/platform/system_commit_files.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

// The journal lives in the working directory: the test works in a scratch
// one, with the umask that would make a new file writable by everyone.
class JournalFile : public ::testing::Test {
 public:
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

 protected:
  JournalFile() : previousMask_(umask(0)) {
    EXPECT_NE(getcwd(previousDir_, sizeof previousDir_), nullptr);
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
  }
  ~JournalFile() override {
    umask(previousMask_);
    EXPECT_EQ(chdir(previousDir_), 0);
  }

  ScratchDir dir_;
  PosixDoor names_;
  SystemCommitFiles files_{names_};

 private:
  mode_t previousMask_;
  char previousDir_[4096] = {};
};

TEST_F(JournalFile, IsWrittenPrivateUnderAnyUmaskAndFoundPending) {
  static JournalScope scope;
  scope.clear();
  scope.add("ADDRESS.TXT");
  CommitPlan& plan = files_.plan();
  plan.count = 0;
  ASSERT_TRUE(plan.add(CommitStepKind::Move, "ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT"));

  ASSERT_EQ(writeCommitJournal(files_, plan), kIoOk);

  struct stat info {};
  ASSERT_EQ(lstat(kJournalName, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  JournalFinding found = findInterruptedCommit(files_, &plan, scope);
  EXPECT_EQ(found.state, InterruptedCommit::Pending);
  EXPECT_EQ(found.doubt, JournalDoubt::None);
}

// A pipe in the journal's place is judged without waiting for a writer,
// and not read.
TEST_F(JournalFile, APipeIsNoJournalAndIsNotWaitedFor) {
  ASSERT_EQ(mkfifo(kJournalName, 0600), 0);
  static char bytes[kJournalCapacity];
  std::size_t length = 1;
  JournalDoubt doubt = JournalDoubt::None;

  EXPECT_EQ(files_.readJournal(bytes, sizeof bytes, &length, &doubt), kIoOk);

  EXPECT_EQ(doubt, JournalDoubt::NotRegularFile);
  EXPECT_EQ(length, 0U);
}

// A copy step's source that is no longer the temporary the run made when
// the step comes (another name for a private file, a pipe, renamed there by
// another user after the run judged it): nothing is copied.
struct ChangedSourceCase {
  const char* label;
  void (*plant)(const ScratchDir& dir);
};

const ChangedSourceCase kChangedSources[] = {
    {"AHardLinkToAPrivateFile",
     [](const ScratchDir& dir) {
       dir.write("private", "private\n");
       ASSERT_EQ(link(dir.file("private").c_str(), "ADDRESS.TXT.LARK-TMP.42"), 0);
     }},
    {"APipe", [](const ScratchDir& /*dir*/) { ASSERT_EQ(mkfifo("ADDRESS.TXT.LARK-TMP.42", 0600), 0); }},
};

void PrintTo(const ChangedSourceCase& c, std::ostream* out) { *out << c.label; }

class ChangedCopySource : public JournalFile, public ::testing::WithParamInterface<ChangedSourceCase> {};

TEST_P(ChangedCopySource, IsNotCopied) {
  dir_.write("ADDRESS.TXT", "database\n");
  GetParam().plant(dir_);

  EXPECT_NE(files_.copyInto("ADDRESS.TXT.LARK-TMP.42", "ADDRESS.TXT"), kIoOk);

  EXPECT_EQ(dir_.read("ADDRESS.TXT"), "database\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedCopySource, ::testing::ValuesIn(kChangedSources),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
