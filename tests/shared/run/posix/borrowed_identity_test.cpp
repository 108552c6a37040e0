// A program installed set-user-ID or set-group-ID (its real and effective
// user or group differ) would act for whoever starts it with the rights of
// another: it stops at once with status 1 and one line on standard error,
// before it reads or writes any file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kBorrowedUser = 65534;
constexpr gid_t kBorrowedGroup = 65534;

struct BorrowedIdentity {
  const char* name;
  bool ageing;  // LARK-AGE, else LARK-UPD
  mode_t mode;  // of the installed copy, owned by the borrowed user and group
};

const BorrowedIdentity kInstalls[] = {
    {"UpdateSetUserId", false, 04755},
    {"UpdateSetGroupId", false, 02755},
    {"AgeingSetUserId", true, 04755},
    {"AgeingSetGroupId", true, 02755},
};

class BorrowedIdentityInstall : public ::testing::TestWithParam<BorrowedIdentity> {};

TEST_P(BorrowedIdentityInstall, StopsBeforeReadingAnything) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the program file another owner";
  const BorrowedIdentity& c = GetParam();
  ScratchDir install;
  struct statvfs volume {};
  ASSERT_EQ(statvfs(install.path().c_str(), &volume), 0);
  if ((volume.f_flag & ST_NOSUID) != 0) GTEST_SKIP() << "the scratch file system ignores set-user-ID bits";
  const std::string program = install.file(c.ageing ? "LARK-AGE" : "LARK-UPD");
  fs::copy_file(c.ageing ? ageingProgram() : updateProgram(), program);
  ASSERT_EQ(chown(program.c_str(), kBorrowedUser, kBorrowedGroup), 0);
  ASSERT_EQ(chmod(program.c_str(), c.mode), 0);
  ScratchDir dir;  // a setup the run would read and write
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
  dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const auto before = dir.contents();
  const std::string names = dir.listing();

  const ProgramResult result = runProgram(program, dir.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, std::string(c.ageing ? "LARK-AGE" : "LARK-UPD") +
                               ": a set-user-ID or set-group-ID install is not supported: run it as the user it is "
                               "for\n");
  EXPECT_EQ(dir.contents(), before);
  EXPECT_EQ(dir.listing(), names);
}

INSTANTIATE_TEST_SUITE_P(Installs, BorrowedIdentityInstall, ::testing::ValuesIn(kInstalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lark::testing
