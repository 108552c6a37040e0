// Two system services objects in one process keep their state apart: the
// privacy that one takes from the database whose lock it holds is not the
// other's, and neither sees the other's journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "shared/platform/commit_runner.h"
#include "shared/platform/system_file_services.h"
#include "support/working_dir.h"

namespace lark::testing {
namespace {

mode_t modeOf(const ScratchDir& dir, const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(dir.file(name).c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

// Makes the named file anew through the services and commits it.
void makeFile(FileServices& services, const char* name) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create(name, &handle), kIoOk) << name;
  const std::string_view text = "x\r\n";
  ASSERT_EQ(services.write(handle, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kIoOk);
  ASSERT_EQ(services.close(handle), kIoOk) << name;
}

class TwoSystemServices : public ::testing::Test {
 public:
  TwoSystemServices(const TwoSystemServices&) = delete;
  TwoSystemServices& operator=(const TwoSystemServices&) = delete;

 protected:
  TwoSystemServices() : previousMask_(umask(022)) {}
  ~TwoSystemServices() override { umask(previousMask_); }

  InsideScratchDir inside_;
  // Each far larger than a stack frame should hold: its open files and
  // listings are fixed storage.
  std::unique_ptr<SystemFileServices> locking_ = std::make_unique<SystemFileServices>();
  std::unique_ptr<SystemFileServices> other_ = std::make_unique<SystemFileServices>();

 private:
  mode_t previousMask_;
};

TEST_F(TwoSystemServices, OnlyTheOneHoldingTheLockFollowsAPrivateDatabase) {
  const ScratchDir& dir = inside_.dir();
  dir.write("ADDRESS.TXT", "#***START\r\n");
  ASSERT_EQ(chmod(dir.file("ADDRESS.TXT").c_str(), 0600), 0);
  SetupLockAttempt attempt;
  ASSERT_EQ(locking_->tryLockSetup("ADDRESS.TXT", SetupLockUse::Take, &attempt), kIoOk);
  ASSERT_FALSE(attempt.heldElsewhere);

  makeFile(*locking_, "BYLOCK.TXT");
  makeFile(*other_, "BYOTHER.TXT");
  locking_->releaseSetupLock();

  EXPECT_EQ(modeOf(dir, "BYLOCK.TXT"), 0600);   // as private as the database
  EXPECT_EQ(modeOf(dir, "BYOTHER.TXT"), 0644);  // 0666 less the umask alone
}

TEST_F(TwoSystemServices, KeepTheTextOfTheirJournalsApart) {
  CommitFiles& first = *locking_->commitFiles();
  CommitFiles& second = *other_->commitFiles();
  EXPECT_NE(first.journalText().data(), second.journalText().data());
}

}  // namespace
}  // namespace lark::testing
