// End-to-end: the look-ahead past a missing message where a mail
// subdirectory holds thousands of files. Such a folder is not read whole:
// the hundred names of the look-ahead are looked up in it, under every
// spelling, so the "*** Gap: " line and the skips are those of a folder read
// whole, whatever case the names on disk are in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

// Enough older files that bbs/MAIL3 is worth looking names up in: 100 names
// of 16 spellings against some 5,000 entries.
constexpr int kOlderFiles = 6000;

class LargeFolder : public UpdateProgramTest {
 protected:
  void SetUp() override {
    const std::string mail3 = dir.file("bbs/MAIL3");
    for (int i = 0; i < kOlderFiles; ++i) {
      char name[32];
      (void)std::snprintf(name, sizeof name, "/F_%06d.OLD", i);
      const int fd = ::open((mail3 + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    struct stat info {};
    ASSERT_EQ(::stat(mail3.c_str(), &info), 0);
    if (info.st_size <= off_t{1600} * 80) GTEST_SKIP() << "this file system gives directories no size to judge by";
  }
};

struct LargeFolderCase {
  const char* name;
  std::vector<std::string> files;  // the message files after 100, by relative path
  std::string gap;                 // the later message named, empty for none
};

class LargeFolderGap : public LargeFolder, public ::testing::WithParamInterface<LargeFolderCase> {};

TEST_P(LargeFolderGap, NamesWhatAWholeReadingWouldFind) {
  const LargeFolderCase& c = GetParam();
  configure(AgeOk::Off);
  startAt(100);
  message(100, addingMessage(100));
  for (const std::string& file : c.files) dir.write(file, addingMessage(100));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100),
                                           .scanning = {addedLine(100)},
                                           .last = shownPath(101),
                                           .gap = c.gap,
                                           .total = 1,
                                           .added = 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, LargeFolderGap,
    ::testing::Values(LargeFolderCase{"MixedCase", {"bbs/MAIL3/m_000113.MeS"}, shownPath(113)},
                      LargeFolderCase{"AsWrittenBehindASmallFolder",
                                      {"bbs/MAIL3/M_000103.MES", "bbs/MAIL2/m_000102.mes"},
                                      shownPath(102)},
                      LargeFolderCase{"TheLastNumber", {"bbs/MAIL3/M_001093.mES"}, shownPath(1093)},
                      LargeFolderCase{"BeyondAThousand", {"bbs/MAIL3/M_001103.MES"}, ""},
                      LargeFolderCase{"NotAMessageName", {"bbs/MAIL3/M_000103.BAK", "bbs/MAIL3/M_00013.MES"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The walk's own open of a message in a large folder: a name that is not
// there as written is looked up under its other spellings, and the folder
// read only when one is there, so the walk opens the message in whatever
// case it is and stops where no spelling is, with the gap a reading names.
TEST_F(LargeFolder, TheWalkOpensAMessageOfALargeFolderInAnyCase) {
  configure(AgeOk::Off);
  startAt(102);
  message(102, addingMessage(102));
  dir.write("bbs/MAIL3/m_000103.MeS", addingMessage(103));
  dir.write("bbs/MAIL3/M_000123.mes", addingMessage(123));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(102),
                                           .scanning = {addedLine(102), addedLine(103)},
                                           .last = shownPath(104),
                                           .gap = shownPath(123),
                                           .total = 2,
                                           .added = 2}));
}

TEST_F(LargeFolder, TheWalkStopsAtAMessageOfALargeFolderInNoCase) {
  configure(AgeOk::Off);
  startAt(102);
  message(102, addingMessage(102));
  dir.write("bbs/MAIL3/M_000113.MES", addingMessage(113));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(102),
                                           .scanning = {addedLine(102)},
                                           .last = shownPath(103),
                                           .gap = shownPath(113),
                                           .total = 1,
                                           .added = 1}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(103)}));
}

// Each gap of a skipping walk looks a thousand numbers ahead of itself:
// the names looked up for the first gap do not answer for the second.
TEST_F(LargeFolder, EachSkipLooksAheadOfItsOwnGap) {
  configureWith({"SKIPGAPS=OK"});
  startAt(100);
  message(100, addingMessage(100));
  dir.write("bbs/MAIL3/m_000103.mes", addingMessage(103));
  dir.write("bbs/MAIL3/M_001103.MES", addingMessage(1103));

  ProgramResult result = run();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.start = shownPath(100),
                                           .scanning = {addedLine(100), skippedLine(101, 103), addedLine(103),
                                                        skippedLine(104, 1103), addedLine(1103)},
                                           .last = shownPath(1104),
                                           .total = 3,
                                           .added = 3}));
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({shownPath(1104)}));
}

}  // namespace
}  // namespace lark::testing
