// Both programs on a real FAT file system, mounted through the FUSE FAT
// driver from a fresh image: it keeps no modes or owners (chmod and chown
// fail with ENOSYS) and refuses an ftruncate that does not shrink a file
// (EPERM). A run there replaces its files by a rename, and finishes a
// journal's copy in place of the same length. Skipped where the machine
// cannot mount one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "shared/platform/commit_journal.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

constexpr long kFuseMagic = 0x65735546;

// NOLINTNEXTLINE(cert-env33-c,concurrency-mt-unsafe): the tools are started once, before any thread
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool onFuse(const std::string& path) {
  struct statfs info {};
  return ::statfs(path.c_str(), &info) == 0 && info.f_type == kFuseMagic;
}

// A FAT image of 16 MiB, formatted and mounted below a scratch directory.
class FatVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting through FUSE needs root here (/dev/fuse is root's)";
    if (!shell("command -v fusefat") || !shell("command -v mkfs.vfat || test -x /sbin/mkfs.vfat")) {
      GTEST_SKIP() << "needs fusefat and mkfs.vfat (Debian packages fusefat and dosfstools)";
    }
    const std::string image = tools_.file("fat.img");
    mount_ = tools_.file("volume");
    std::filesystem::create_directory(mount_);
    if (!shell("truncate -s 16M " + image + " && PATH=$PATH:/sbin:/usr/sbin mkfs.vfat " + image) ||
        !shell("fusefat -o rw+ " + image + " " + mount_) || !onFuse(mount_)) {
      GTEST_SKIP() << "this machine cannot mount a FAT image through FUSE (no /dev/fuse in the container?)";
    }
    mounted_ = true;
    volume_.emplace(ScratchDir::adopt(mount_));
  }

  void TearDown() override {
    if (mounted_) {
      EXPECT_TRUE(shell("umount " + mount_ + " || fusermount -u " + mount_));
    }
  }

  [[nodiscard]] const ScratchDir& volume() const { return *volume_; }

  void layOutSetup(const std::string& database) const {
    volume().write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=BBS\\", "AGEOK=OK"}));
    volume().write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=3"}));
    volume().write("ADDRESS.TXT", database);
    for (char digit = '0'; digit <= '9'; ++digit) volume().makeDir(std::string("BBS/MAIL") + digit);
  }

  std::string mount_;

 private:
  ScratchDir tools_;
  bool mounted_ = false;
  std::optional<ScratchDir> volume_;
};

const std::string kDatabase = crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#OLD"});

TEST_F(FatVolume, RunsReplaceTheirFilesAndLeaveNoJournal) {
  layOutSetup(kDatabase);
  volume().write("BBS/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "R:2 @QQ2BBB.#B", "Text"}));

  ProgramResult update = runProgram(updateProgram(), mount_);

  EXPECT_EQ(update.exitStatus, 0) << update.output;
  EXPECT_EQ(update.errors, "");
  const std::string updated = crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#NEW", "@ QQ2BBB  QQ2BBB.#B"});
  EXPECT_EQ(volume().read("ADDRESS.TXT"), updated);
  EXPECT_EQ(volume().read("LARKP.OLD"), kDatabase);
  EXPECT_EQ(volume().read("LARK-AGE.DAT"), crlf({"1", "1"}));
  EXPECT_EQ(volume().read("LARK-UPD.NXT"), crlf({"BBS\\MAIL1\\M_000101.MES"}));

  ProgramResult ageing = runProgram(ageingProgram(), mount_);

  EXPECT_EQ(ageing.exitStatus, 0) << ageing.output;
  EXPECT_EQ(ageing.errors, "");
  EXPECT_EQ(volume().read("ADDRESS.TXT"), updated);
  EXPECT_EQ(volume().read("LARKP.OLD"), updated);
  // The month of the run, then both entries at age 0.
  EXPECT_EQ(volume().read("LARK-AGE.SYS").substr(volume().read("LARK-AGE.SYS").find("\r\n")), crlf({"", "0", "0"}));
  EXPECT_EQ(volume().listing(), "ADDRESS.TXT BBS LARK-AGE.CNF LARK-AGE.SYS LARK-UPD.CNF LARK-UPD.NXT LARKP.OLD");
}

// A journal whose step copies new content of the old one's length into the
// database where it stands: nothing is left to cut, and the driver would
// refuse the ftruncate.
TEST_F(FatVolume, AJournalsCopyOfTheSameLengthIsFinished) {
  const std::string sameLength = crlf({"Our routes", "#***START", "@ QQ1AAA  QQ1AAA.#NEW"});
  ASSERT_EQ(sameLength.size(), kDatabase.size());
  layOutSetup(kDatabase);
  volume().write("ADDRESS.TXT.LARK-TMP.77", sameLength);
  CommitPlan plan;
  ASSERT_TRUE(plan.add(CommitStepKind::Copy, "ADDRESS.TXT.LARK-TMP.77", "ADDRESS.TXT"));
  std::string journal(kJournalCapacity, '\0');
  journal.resize(encodeJournal(plan, journal.data(), journal.size()));
  ASSERT_FALSE(journal.empty());
  volume().write(kJournalName, journal);

  ProgramResult update = runProgram(updateProgram(), mount_);

  EXPECT_EQ(update.exitStatus, 0) << update.output << update.errors;
  EXPECT_NE(update.output.find("*** Completed the interrupted commit in LARK.JNL\r\n"), std::string::npos);
  EXPECT_EQ(update.errors, "");
  EXPECT_EQ(volume().read("ADDRESS.TXT"), sameLength);
  EXPECT_EQ(volume().read("LARKP.OLD"), sameLength);
  EXPECT_FALSE(volume().exists(kJournalName));
  EXPECT_FALSE(volume().exists("ADDRESS.TXT.LARK-TMP.77"));
}

}  // namespace
}  // namespace lark::testing
