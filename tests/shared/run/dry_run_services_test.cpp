// The file services of a dry run over the in-memory services of the tests:
// what the run writes is read back from memory, the files below never
// change, deletions are remembered, and a full store is a clear failure.
#include "shared/run/dry_run_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "support/fake_file_services.h"

namespace lark {
namespace {

using testing::Call;
using testing::FakeFileServices;

class DryRun : public ::testing::Test {
 public:
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

 protected:
  DryRun() : store_(std::make_unique<DryRunStore>()), dry_(fake, *store_, run_) { run_.useServices(dry_); }
  ~DryRun() override = default;

  std::string readAll(const char* path, IoCode* code = nullptr) {
    FileHandle handle = kNoHandle;
    IoCode opened = dry_.openExisting(path, &handle);
    if (code != nullptr) *code = opened;
    if (opened != kIoOk) return "<" + std::to_string(opened) + ">";
    std::string text;
    std::uint8_t chunk[1000];
    for (std::size_t got = 1; got > 0;) {
      EXPECT_EQ(dry_.read(handle, chunk, sizeof chunk, &got), kIoOk);
      text.append(reinterpret_cast<const char*>(chunk), got);
    }
    EXPECT_EQ(dry_.close(handle), kIoOk);
    return text;
  }
  FileHandle startWriting(const char* path, const std::string& text) {
    FileHandle handle = kNoHandle;
    EXPECT_EQ(dry_.create(path, &handle), kIoOk);
    EXPECT_EQ(dry_.write(handle, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), kIoOk);
    return handle;
  }

  FakeFileServices fake;
  lark::Run run_{fake};  // the text layer's steps go through dry_, put under it
  std::unique_ptr<DryRunStore> store_;
  DryRunServices dry_;
};

TEST_F(DryRun, WrittenFilesReplaceTheOldOnesInMemoryOnly) {
  fake.files["ADDRESS.TXT"] = "old";
  FileHandle handle = startWriting("address.txt", std::string(10000, 'n'));
  EXPECT_EQ(readAll("ADDRESS.TXT"), "old");  // not before the close
  EXPECT_EQ(dry_.close(handle), kIoOk);

  EXPECT_EQ(readAll("ADDRESS.TXT"), std::string(10000, 'n'));  // any case, as both platforms find it
  EXPECT_EQ(readAll("Address.Txt"), std::string(10000, 'n'));
  EXPECT_EQ(fake.files.at("ADDRESS.TXT"), "old");
  EXPECT_EQ(fake.count(Call::Create), 0);
  EXPECT_EQ(fake.count(Call::Write), 0);
}

TEST_F(DryRun, DeletionsAreRemembered) {
  fake.files["LARK-AGE.DAT"] = "1\r\n";
  IoCode code = kIoOk;

  EXPECT_EQ(dry_.remove("LARK-AGE.DAT"), kIoOk);
  EXPECT_EQ(readAll("LARK-AGE.DAT", &code), "<2>");
  EXPECT_EQ(dry_.remove("LARK-AGE.DAT"), kFileNotFound);
  EXPECT_EQ(dry_.remove("NONE.TXT"), kFileNotFound);
  EXPECT_EQ(fake.files.at("LARK-AGE.DAT"), "1\r\n");
  EXPECT_EQ(fake.count(Call::Remove), 0);

  // Written again, it is there again.
  EXPECT_EQ(dry_.close(startWriting("LARK-AGE.DAT", "0\r\n")), kIoOk);
  EXPECT_EQ(readAll("LARK-AGE.DAT"), "0\r\n");
}

TEST_F(DryRun, AReaderKeepsWhatItOpenedWhenTheFileIsReplaced) {
  EXPECT_EQ(dry_.close(startWriting("LARKP.OLD", std::string(5000, 'a'))), kIoOk);
  FileHandle reader = kNoHandle;
  ASSERT_EQ(dry_.openExisting("LARKP.OLD", &reader), kIoOk);
  EXPECT_EQ(dry_.close(startWriting("LARKP.OLD", std::string(9000, 'b'))), kIoOk);

  std::string text;
  std::uint8_t chunk[700];
  for (std::size_t got = 1; got > 0;) {
    ASSERT_EQ(dry_.read(reader, chunk, sizeof chunk, &got), kIoOk);
    text.append(reinterpret_cast<const char*>(chunk), got);
  }
  EXPECT_EQ(text, std::string(5000, 'a'));
  EXPECT_EQ(dry_.close(reader), kIoOk);
  EXPECT_EQ(readAll("LARKP.OLD"), std::string(9000, 'b'));
}

TEST_F(DryRun, AbandonedFilesLeaveNoTrace) {
  fake.files["LARK-AGE.SYS"] = "5\r\n";
  dry_.close(startWriting("LARK-AGE.SYS", "6\r\n"), NewContent::Abandon);
  EXPECT_EQ(readAll("LARK-AGE.SYS"), "5\r\n");
}

// More than the store holds: the write that does not fit fails with 101,
// the old content stays, and the error report says why.
TEST_F(DryRun, AFullStoreFailsTheWriteClearly) {
  TextFile big{run_};
  nameFile(big, "BIG.TXT");
  openForWriting(big);
  const std::string line(1000, 'x');
  // Past the store's end by one write block: the text layer holds one back.
  const std::size_t beyond = kDryRunBlocks * kDryRunBlockSize + kDiskWriteBlock;
  for (std::size_t written = 0; lastIoError(run_) == kIoOk && written <= beyond; written += line.size() + 2) {
    writeString(big, line);
    writeLineEnd(big);
  }
  EXPECT_EQ(lastIoError(run_), kDiskWriteError);
  reportErrorStop(run_, kDiskWriteError);
  closeFile(big);
  (void)takeIoError(run_);

  IoCode code = kIoOk;
  EXPECT_EQ(readAll("BIG.TXT", &code), "<2>");
  EXPECT_EQ(fake.standardErrorText,
            "LARK: more written than a dry run holds in memory (8 MiB): cannot write BIG.TXT (BIG.TXT) (code 101)\n");
  // The store is whole again for what comes after.
  EXPECT_EQ(dry_.close(startWriting("SMALL.TXT", "s")), kIoOk);
  EXPECT_EQ(readAll("SMALL.TXT"), "s");
}

TEST_F(DryRun, EveryEndSaysOnceThatNothingChanged) {
  FileHandle pending = startWriting("ADDRESS.TXT", "new");
  dry_.setupLock(SetupLockUse::Release, nullptr, nullptr);
  dry_.setupLock(SetupLockUse::Release, nullptr, nullptr);

  EXPECT_EQ(fake.standardOutputText, std::string(kDryRunNote) + "\r\n");
  EXPECT_EQ(dry_.close(pending), kIoOk);  // the handle is gone: the services below answer
  EXPECT_FALSE(fake.files.contains("ADDRESS.TXT"));
}

}  // namespace
}  // namespace lark
