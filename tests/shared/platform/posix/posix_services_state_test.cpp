// Two system services objects in one process keep their state apart: the
// privacy that one takes from the database whose lock it holds is not the
// other's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shared/platform/system_file_services.h"
#include "support/posix/file_mode.h"
#include "support/working_dir.h"

namespace lark::testing {
namespace {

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
  ASSERT_EQ(locking_->setupLock(SetupLockUse::Take, "ADDRESS.TXT", &attempt), kIoOk);
  ASSERT_FALSE(attempt.heldElsewhere);

  makeFile(*locking_, "BYLOCK.TXT");
  makeFile(*other_, "BYOTHER.TXT");
  locking_->setupLock(SetupLockUse::Release, nullptr, nullptr);

  EXPECT_EQ(modeOf(dir, "BYLOCK.TXT"), 0600);   // as private as the database
  EXPECT_EQ(modeOf(dir, "BYOTHER.TXT"), 0644);  // 0666 less the umask alone
}

}  // namespace
}  // namespace lark::testing
