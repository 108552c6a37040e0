// Rewrites through create() and close(): the old content stays until the
// new content is complete, through links, with the old file's permission
// bits, owner and group; in place where a replacement would change more
// than the content; and nothing left behind when a rewrite is given up.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "shared/platform/posix/posix_services_fixture.h"
#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::asOtherUser;
using testing::inChildProcess;
using testing::kOtherUser;
using testing::PosixServicesTest;
using testing::statOf;
using testing::temporaryName;

// Each test in a working directory of its own: the journal of a copy in
// place is written there, and not where the suite happens to be run.
class PosixRewrite : public PosixServicesTest {
  testing::InsideScratchDir work_;
};

TEST_F(PosixRewrite, TheOldContentStaysUntilTheClose) {
  dir.write("lark.dat", "old\r\n");
  ino_t oldInode = statOf(path("lark.dat")).st_ino;
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create(path("LARK.DAT").c_str(), &handle), kIoOk);
  EXPECT_FALSE(services.isCharacterDevice(handle));
  ASSERT_EQ(writeBytes(handle, "new content\r\n"), kIoOk);
  ASSERT_EQ(services.sync(handle), kIoOk);
  EXPECT_EQ(dir.read("lark.dat"), "old\r\n");
  EXPECT_EQ(dir.listing(), "lark.dat " + temporaryName("lark.dat"));
  ASSERT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(dir.read("lark.dat"), "new content\r\n");
  EXPECT_EQ(dir.listing(), "lark.dat");
  EXPECT_NE(statOf(path("lark.dat")).st_ino, oldInode);
}

TEST_F(PosixRewrite, AnEmptyRewriteEmptiesTheFile) {
  dir.write("lark.dat", "old\r\n");
  ASSERT_EQ(rewrite(path("lark.dat"), ""), kIoOk);
  EXPECT_EQ(dir.read("lark.dat"), "");
}

TEST_F(PosixRewrite, ANewFileAppearsAtTheCloseWithTheUmasksMode) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {027, 0640}, {0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    mode_t previous = umask(c.umask);
    FileHandle handle = kNoHandle;
    ASSERT_EQ(services.create(path("new.dat").c_str(), &handle), kIoOk);
    ASSERT_EQ(writeBytes(handle, "fresh"), kIoOk);
    EXPECT_EQ(dir.listing(), temporaryName("new.dat"));
    ASSERT_EQ(services.close(handle), kIoOk);
    umask(previous);
    EXPECT_EQ(dir.listing(), "new.dat");
    EXPECT_EQ(dir.read("new.dat"), "fresh");
    EXPECT_EQ(statOf(path("new.dat")).st_mode & 07777, c.mode);
    unlink(path("new.dat").c_str());
  }
}

TEST_F(PosixRewrite, ThePermissionBitsStay) {
  for (mode_t mode : {0600, 0640, 0604, 0660, 0200, 0755, 02664}) {
    SCOPED_TRACE(mode);
    dir.write("lark.dat", "old");
    chmod(path("lark.dat").c_str(), mode);
    ASSERT_EQ(rewrite(path("lark.dat"), "new"), kIoOk);
    EXPECT_EQ(statOf(path("lark.dat")).st_mode & 07777, mode);
    chmod(path("lark.dat").c_str(), 0600);  // readable again for an ordinary user (0200)
    EXPECT_EQ(dir.read("lark.dat"), "new");
  }
}

TEST_F(PosixRewrite, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  enum class Form { Relative, Absolute, ToALink };
  for (Form form : {Form::Relative, Form::Absolute, Form::ToALink}) {
    SCOPED_TRACE(static_cast<int>(form));
    testing::ScratchDir own;
    own.write("data/real.dat", "old");
    chmod(own.file("data/real.dat").c_str(), 0640);
    ASSERT_EQ(symlink("../data/real.dat", own.file("data/second.lnk").c_str()), 0);
    std::string linkText = form == Form::Relative   ? "data/real.dat"
                           : form == Form::Absolute ? own.file("data/real.dat")
                                                    : "data/second.lnk";
    ASSERT_EQ(symlink(linkText.c_str(), own.file("lark.dat").c_str()), 0);
    ASSERT_EQ(rewrite(own.file("LARK.DAT"), "new"), kIoOk);
    EXPECT_TRUE(S_ISLNK(statOf(own.file("lark.dat")).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(own.file("data/second.lnk")).st_mode));
    EXPECT_EQ(own.read("data/real.dat"), "new");
    EXPECT_EQ(statOf(own.file("data/real.dat")).st_mode & 07777, 0640u);
    EXPECT_EQ(own.listing(), "data lark.dat");
    EXPECT_EQ(own.listing("data"), "real.dat second.lnk");
  }
}

TEST_F(PosixRewrite, ALinkToAMissingFileMakesThatFile) {
  dir.makeDir("data");
  ASSERT_EQ(symlink("data/fresh.dat", path("lark.dat").c_str()), 0);
  ASSERT_EQ(rewrite(path("lark.dat"), "made"), kIoOk);
  EXPECT_TRUE(S_ISLNK(statOf(path("lark.dat")).st_mode));
  EXPECT_EQ(dir.read("data/fresh.dat"), "made");
}

// A file with another hard link keeps its inode: the new content waits in a
// staging file and is copied into it at the close, through the journal.
TEST_F(PosixRewrite, AHardLinkedFileKeepsItsInodeAndItsOldContentUntilTheClose) {
  dir.write("lark.dat", "old content");
  ASSERT_EQ(link(path("lark.dat").c_str(), path("other.dat").c_str()), 0);
  ino_t inode = statOf(path("lark.dat")).st_ino;
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create(path("lark.dat").c_str(), &handle), kIoOk);
  ASSERT_EQ(writeBytes(handle, "new"), kIoOk);
  EXPECT_EQ(dir.read("other.dat"), "old content");
  EXPECT_EQ(dir.listing(), "lark.dat " + temporaryName("lark.dat") + " other.dat");
  ASSERT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(statOf(path("lark.dat")).st_ino, inode);
  EXPECT_EQ(dir.read("other.dat"), "new");
  EXPECT_EQ(dir.listing(), "lark.dat other.dat");
}

TEST_F(PosixRewrite, RootKeepsTheOwnerAndGroupOfAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  dir.write("lark.dat", "old");
  ASSERT_EQ(chown(path("lark.dat").c_str(), 12345, 12346), 0);
  chmod(path("lark.dat").c_str(), 0640);
  ino_t oldInode = statOf(path("lark.dat")).st_ino;
  ASSERT_EQ(rewrite(path("lark.dat"), "new"), kIoOk);
  struct stat after = statOf(path("lark.dat"));
  EXPECT_NE(after.st_ino, oldInode);  // really replaced
  EXPECT_EQ(after.st_uid, 12345u);
  EXPECT_EQ(after.st_gid, 12346u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("lark.dat"), "new");
}

// As an ordinary user: files whose owner we cannot give to a new file, and
// files in directories that take no new file, keep their inode and owner:
// their new content is copied into them at the close (staged beside the one,
// in the working directory for the other).
TEST_F(PosixRewrite, WhatAReplacementCannotKeepIsCopiedInPlaceAtTheClose) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  chmod(dir.path().c_str(), 0777);
  dir.write("theirs.dat", "old");  // root's, writable for all
  chmod(path("theirs.dat").c_str(), 0666);
  dir.write("locked/ours.dat", "old");  // ours, in a directory we may not add to
  ASSERT_EQ(chown(path("locked/ours.dat").c_str(), kOtherUser, testing::kOtherGroup), 0);
  chmod(path("locked").c_str(), 0555);
  ino_t theirs = statOf(path("theirs.dat")).st_ino;
  ino_t ours = statOf(path("locked/ours.dat")).st_ino;
  int status = asOtherUser([&] {
    if (chdir(dir.path().c_str()) != 0) return 4;  // the journal's directory
    PosixFileServices own;
    FileHandle handle = kNoHandle;
    for (const char* name : {"theirs.dat", "locked/ours.dat"}) {
      if (own.create(path(name).c_str(), &handle) != kIoOk) return 1;
      if (own.write(handle, reinterpret_cast<const std::uint8_t*>("new"), 3) != kIoOk) return 2;
      if (own.close(handle) != kIoOk) return 3;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("theirs.dat"), "new");
  EXPECT_EQ(statOf(path("theirs.dat")).st_ino, theirs);
  EXPECT_EQ(statOf(path("theirs.dat")).st_uid, 0u);
  EXPECT_EQ(dir.read("locked/ours.dat"), "new");
  EXPECT_EQ(statOf(path("locked/ours.dat")).st_ino, ours);
  EXPECT_EQ(dir.listing(), "locked theirs.dat");
}

// A child whose files may not grow past 64 bytes: the write that crosses
// the limit fails (a short write, then EFBIG), as on a full disk.
TEST_F(PosixRewrite, AFailedWriteKeepsTheTargetAndLeavesNoTemporary) {
  const std::string old = "@ DB0AAA  DB0AAA.#BAY.DEU.EU\r\n#***START\r\n";
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "existing file" : "new file");
    testing::ScratchDir own;
    if (exists) own.write("lark.dat", old);
    int status = inChildProcess([&] {
      (void)signal(SIGXFSZ, SIG_IGN);
      rlimit limit{64, 64};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 250;
      FileHandle handle = kNoHandle;
      if (services.create(own.file("lark.dat").c_str(), &handle) != kIoOk) return 251;
      if (writeBytes(handle, std::string(40, 'x')) != kIoOk) return 252;
      IoCode failed = writeBytes(handle, std::string(40, 'y'));
      IoCode later = writeBytes(handle, "z");
      IoCode closed = services.close(handle);
      return failed == kDiskWriteError && later == kDiskWriteError ? closed : 253;
    });
    EXPECT_EQ(status, kDiskWriteError);
    EXPECT_EQ(own.listing(), exists ? "lark.dat" : "");
    if (exists) {
      EXPECT_EQ(own.read("lark.dat"), old);
    }
  }
}

TEST_F(PosixRewrite, AFailedRenameRemovesTheTemporary) {
  dir.write("lark.dat", "old");
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create(path("lark.dat").c_str(), &handle), kIoOk);
  ASSERT_EQ(writeBytes(handle, "new"), kIoOk);
  // Someone puts a directory where the file was: the rename cannot replace it.
  ASSERT_EQ(unlink(path("lark.dat").c_str()), 0);
  dir.makeDir("lark.dat/inside");
  EXPECT_EQ(services.close(handle), kAccessDenied);
  EXPECT_EQ(dir.listing(), "lark.dat");
  EXPECT_EQ(dir.listing("lark.dat"), "inside");
}

TEST_F(PosixRewrite, AbandonKeepsTheOldFile) {
  dir.write("lark.dat", "old");
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create(path("lark.dat").c_str(), &handle), kIoOk);
  ASSERT_EQ(writeBytes(handle, "new"), kIoOk);
  services.close(handle, NewContent::Abandon);
  EXPECT_EQ(dir.read("lark.dat"), "old");
  EXPECT_EQ(dir.listing(), "lark.dat");
  EXPECT_EQ(services.close(handle), kFileNotOpen);
}

// The end of a run that stops with files still being written: each is
// abandoned, and a file being read stays open until the process ends.
TEST_F(PosixRewrite, AStopRemovesEveryPendingTemporary) {
  dir.write("a.dat", "old a");
  dir.write("c.dat", "read me");
  lark::Run run{services};
  TextFile a(run);
  TextFile b(run);
  TextFile c(run);
  ASSERT_LE(path("a.dat").size(), static_cast<std::size_t>(kFileNameCapacity));
  nameFile(a, path("a.dat"));
  nameFile(b, path("b.dat"));
  nameFile(c, path("c.dat"));
  openForWriting(a);
  openForWriting(b);
  openForReading(c);
  writeString(a, "new a");
  writeString(b, "new b");
  endWrite(a);
  endWrite(b);
  ASSERT_EQ(lastIoError(run), kIoOk);
  ASSERT_NE(dir.listing(), "a.dat c.dat");  // the new contents wait beside them

  EXPECT_EQ(finishRun(run, Stop::end(1)), 1);
  EXPECT_EQ(dir.listing(), "a.dat c.dat");
  EXPECT_EQ(dir.read("a.dat"), "old a");
  EXPECT_EQ(services.close(a.handle), kFileNotOpen);
  std::uint8_t block[16];
  std::size_t n = 0;
  EXPECT_EQ(services.read(c.handle, block, sizeof block, &n), kIoOk);
  EXPECT_EQ(std::string(block, block + n), "read me");
  EXPECT_EQ(services.close(c.handle), kIoOk);
}

TEST_F(PosixRewrite, ADeviceIsWrittenDirectly) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create("/dev/null", &handle), kIoOk);
  EXPECT_TRUE(services.isCharacterDevice(handle));
  EXPECT_EQ(writeBytes(handle, "gone"), kIoOk);
  EXPECT_EQ(services.sync(handle), kIoOk);
  EXPECT_EQ(services.close(handle), kIoOk);
  EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
}

TEST_F(PosixRewrite, TheStandardStreamsStayOpen) {
  EXPECT_EQ(services.close(FileServices::standardOutput()), kIoOk);
  EXPECT_EQ(services.close(FileServices::standardInput()), kIoOk);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  EXPECT_EQ(services.write(FileServices::standardOutput(), reinterpret_cast<const std::uint8_t*>(""), 0), kIoOk);
}

}  // namespace
}  // namespace lark
