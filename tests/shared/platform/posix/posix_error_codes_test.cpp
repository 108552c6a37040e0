// The I/O codes the POSIX file services give for real failures on real
// files: missing files and directories, refused access, no free handle, a
// full disk, a broken pipe.
#include "shared/platform/posix/posix_error_codes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>

#include "shared/platform/posix/posix_services_fixture.h"

namespace lark {
namespace {

using testing::asOtherUser;
using testing::inChildProcess;
using testing::PosixServicesTest;

enum class Step { OpenExisting, Create, Remove };

struct CodeCase {  // NOLINT(clang-analyzer-optin.performance.Padding): read as a table
  const char* what;
  Step step;
  std::string path;  // relative to the scratch directory
  IoCode expected;
};

class PosixErrorCodes : public PosixServicesTest {
 protected:
  void SetUp() override {
    PosixServicesTest::SetUp();
    dir.write("file.txt", "text\r\n");
    dir.makeDir("sub");
    dir.write("readonly.txt", "keep\r\n");
    // Root passes over permission bits, and deleting a file depends on its directory's mode, not
    // its own. The refusals expected for this file therefore have to come from the services
    // looking at the mode themselves.
    chmod(path("readonly.txt").c_str(), 0444);
  }

  // Brings the three operations down to one code each, so that a table can drive them. A create
  // that succeeds is closed at once with its content abandoned, so no case holds a handle into the
  // next.
  IoCode run(Step step, const std::string& p) {
    FileHandle handle = kNoHandle;
    switch (step) {
      case Step::OpenExisting:
        return openCode(p);
      case Step::Create: {
        IoCode code = services.create(p.c_str(), &handle);
        if (code == kIoOk) services.close(handle, NewContent::Abandon);
        return code;
      }
      case Step::Remove:
        return services.remove(p.c_str());
    }
    return kIoOk;
  }
};

TEST_F(PosixErrorCodes, EachRefusalGivesItsCode) {
  // A single name of 300 bytes is over the 255 that common file systems allow, though the path as
  // a whole is still short enough.
  const std::string tooLongName(300, 'a');
  const CodeCase cases[] = {
      {"missing file", Step::OpenExisting, "missing.txt", kFileNotFound},
      {"missing directory", Step::OpenExisting, "nodir/x.txt", kPathNotFound},
      {"missing directory, DOS form", Step::OpenExisting, "nodir\\x.txt", kPathNotFound},
      {"a file used as a directory", Step::OpenExisting, "file.txt/x", kPathNotFound},
      {"name too long", Step::OpenExisting, tooLongName, kPathNotFound},
      {"a directory opened for reading", Step::OpenExisting, "sub", kAccessDenied},
      {"new file in a missing directory", Step::Create, "nodir/x.txt", kPathNotFound},
      {"new file under a file", Step::Create, "file.txt\\x", kPathNotFound},
      {"new file, name too long", Step::Create, tooLongName, kPathNotFound},
      {"a directory written", Step::Create, "sub", kAccessDenied},
      {"a read-only file written (by root too)", Step::Create, "readonly.txt", kAccessDenied},
      {"missing file deleted", Step::Remove, "missing.txt", kFileNotFound},
      {"file in a missing directory deleted", Step::Remove, "nodir/x.txt", kPathNotFound},
      {"a directory deleted", Step::Remove, "sub", kAccessDenied},
      {"a read-only file deleted (by root too)", Step::Remove, "readonly.txt", kAccessDenied},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.step, path(c.path)), c.expected);
  }
  // A refused create or delete must also leave the old content alone, which the code by itself
  // would not show.
  EXPECT_EQ(dir.read("readonly.txt"), "keep\r\n");
  EXPECT_EQ(dir.listing(), "file.txt readonly.txt sub");  // nothing made, nothing left behind
  EXPECT_EQ(dir.listing("sub"), "");
}

TEST_F(PosixErrorCodes, APathLongerThanTheSystemTakesIsPathNotFound) {
  // Here the whole path is over the limit, 4096 bytes on Linux, and not just one name in it.
  std::string longPath = path(std::string(5000, 'x'));
  EXPECT_EQ(openCode(longPath), kPathNotFound);
  EXPECT_EQ(run(Step::Create, longPath), kPathNotFound);
  EXPECT_EQ(services.remove(longPath.c_str()), kPathNotFound);
}

TEST_F(PosixErrorCodes, AnOrdinaryUserIsRefusedWhatThePermissionsForbid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The other user must be able to enter the scratch directory; otherwise each call would be
  // refused there, before reaching the file it is meant to test.
  chmod(dir.path().c_str(), 0755);
  dir.makeDir("locked");
  dir.write("locked/inside.txt", "x");
  dir.write("private.txt", "secret");
  // Mode 0555 lets anyone enter and list the directory but bars an ordinary user from adding or
  // removing names, so both the create and the delete inside must fail.
  chmod(path("locked").c_str(), 0555);
  chmod(path("private.txt").c_str(), 0600);
  int status = asOtherUser([&] {
    PosixFileServices own;
    FileHandle handle = kNoHandle;
    IoCode read = own.openExisting(path("private.txt").c_str(), &handle);
    IoCode created = own.create(path("locked/new.txt").c_str(), &handle);
    IoCode removed = own.remove(path("locked/inside.txt").c_str());
    return read == kAccessDenied && created == kAccessDenied && removed == kAccessDenied ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.listing("locked"), "inside.txt");
}

TEST_F(PosixErrorCodes, AFullHandleTableGivesTooManyOpenFiles) {
  // Opens one file again and again: each open takes a slot of its own, and the loop ends at the
  // first refusal.
  std::vector<FileHandle> open;
  FileHandle handle = kNoHandle;
  while (services.openExisting(path("file.txt").c_str(), &handle) == kIoOk) open.push_back(handle);
  EXPECT_EQ(open.size(), std::size_t{kOpenFileSlots - kStandardStreams});  // all but the standard streams
  EXPECT_EQ(services.openExisting(path("file.txt").c_str(), &handle), kTooManyOpenFiles);
  EXPECT_EQ(services.create(path("new.txt").c_str(), &handle), kTooManyOpenFiles);
  // One freed slot is enough for the next open to succeed, so the refusal does not outlast the
  // shortage.
  EXPECT_EQ(services.close(open.back()), kIoOk);
  EXPECT_EQ(services.openExisting(path("file.txt").c_str(), &handle), kIoOk);
}

TEST_F(PosixErrorCodes, NoDescriptorLeftGivesTooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime needs descriptors of its own for its checks.
  GTEST_SKIP() << "not with the sanitizers";
#endif
  int status = inChildProcess([&] {
    // POSIX hands out the lowest free number, so every descriptor below the probe is in use.
    int probe = open("/dev/null", O_RDONLY);  // the lowest free descriptor
    close(probe);
    // The limit is one above the highest descriptor allowed. If the probe was 5, only 0 to 4
    // remain, all taken, and the next open fails with EMFILE. The hard limit drops too, so this
    // must not happen in the process that runs the other tests.
    rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
    // 250 tells a limit that could not be set from a wrong code, which gives 1.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 250;
    FileHandle handle = kNoHandle;
    IoCode read = services.openExisting(path("file.txt").c_str(), &handle);
    IoCode written = services.create(path("file.txt").c_str(), &handle);
    return read == kTooManyOpenFiles && written == kTooManyOpenFiles ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  // The create was aimed at an existing file, which must come through the failure with its text
  // whole.
  EXPECT_EQ(dir.read("file.txt"), "text\r\n");
}

TEST_F(PosixErrorCodes, AFullDeviceGivesDiskWriteError) {
  FileHandle handle = kNoHandle;
  // This Linux device opens normally and fails each write with ENOSPC, which gives a full disk
  // without filling one.
  ASSERT_EQ(services.create("/dev/full", &handle), kIoOk);
  EXPECT_TRUE(services.isCharacterDevice(handle));
  EXPECT_EQ(writeBytes(handle, "AB\r\n"), kDiskWriteError);
  EXPECT_EQ(services.close(handle), kIoOk);
}

TEST_F(PosixErrorCodes, APipeWithNoReaderGivesWriteFault) {
  struct sigaction ignore {};
  struct sigaction previous {};
  // By default, writing to a pipe without a reader kills the process with SIGPIPE. With the signal
  // ignored the write fails with EPIPE instead, which can be turned into a code.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  // The reader has to come first, since opening a FIFO for writing normally waits for one.
  // O_NONBLOCK keeps this open from waiting for a writer in turn, which would hang the test.
  int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create(path("pipe").c_str(), &handle), kIoOk);
  EXPECT_FALSE(services.isCharacterDevice(handle));
  EXPECT_EQ(dir.listing(), "file.txt pipe readonly.txt sub");  // a pipe is written directly
  EXPECT_EQ(writeBytes(handle, "first"), kIoOk);
  // Closes the only reader, so the same handle that just wrote "first" now meets a broken pipe.
  close(reader);
  EXPECT_EQ(writeBytes(handle, "second"), kDeviceWriteFault);
  EXPECT_EQ(services.close(handle), kIoOk);
  // Signal handling belongs to the whole process, so later tests need the earlier setting back.
  sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(PosixErrorCodes, AHandleUsedTheWrongWayIsRefused) {
  FileHandle reading = kNoHandle;
  FileHandle writing = kNoHandle;
  ASSERT_EQ(services.openExisting(path("file.txt").c_str(), &reading), kIoOk);
  ASSERT_EQ(services.create(path("new.txt").c_str(), &writing), kIoOk);
  std::uint8_t block[8];
  // Starts at a value other than 0, so the check below proves that a refused read sets the count
  // itself.
  std::size_t n = 99;
  EXPECT_EQ(writeBytes(reading, "x"), kNotOpenForWriting);
  EXPECT_EQ(services.read(writing, block, sizeof block, &n), kNotOpenForReading);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(services.close(reading), kIoOk);
  // Nothing is opened between the two closes, so the slot is still empty and the old handle cannot
  // stand for another file.
  EXPECT_EQ(services.close(reading), kFileNotOpen);
  EXPECT_EQ(services.read(reading, block, sizeof block, &n), kFileNotOpen);
  EXPECT_EQ(services.close(writing), kIoOk);
  EXPECT_EQ(services.close(kNoHandle), kFileNotOpen);
}

TEST(ErrnoTable, GivesTheDosCodesAndNeverARawErrno) {
  // The codes are written as numbers, so a changed constant shows up here too.
  const struct {
    int error;
    IoCode code;
  } required[] = {
      {ENOENT, 2}, {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},  {ENFILE, 4}, {EACCES, 5},  {EPERM, 5},
      {EISDIR, 5}, {ENOSPC, 101}, {EFBIG, 101},      {EDQUOT, 101}, {EROFS, 150}, {EIO, 162},  {EPIPE, 160},
  };
  for (const auto& r : required) EXPECT_EQ(ioCodeForErrno(r.error), r.code) << "errno " << r.error;
  // The loop checks only that a code belongs to this set, so a raw errno of 2 to 5 would slip
  // through it. The table above catches those it lists: EIO is 5 on Linux but must give 162.
  const std::set<IoCode> ours = {2, 3, 4, 5, 101, 103, 150, 152, 160, 162};
  for (int error = 1; error < 256; ++error) {
    EXPECT_TRUE(ours.count(ioCodeForErrno(error)) == 1) << "errno " << error << " gives " << ioCodeForErrno(error);
  }
  EXPECT_EQ(ioCodeForErrno(0), kIoOk);
}

}  // namespace
}  // namespace lark
