// The update program with failures injected into its system calls (fiu-run
// preloads them): a rewrite whose sync or rename fails stops the run with
// the failure's code, leaves every file as it was and leaves no temporary
// file behind. Skipped where fiu-run is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark {
namespace {

using testing::crlf;
using testing::ScratchDir;

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Every file and directory below root with its content ("<dir>" for a
// directory).
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      files[relative] = "<dir>";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    files[relative] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    // NOLINTNEXTLINE(cert-env33-c): asks the shell whether the tool is installed
    if (std::system("command -v fiu-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "fiu-run is not installed";
    if (kSanitized) GTEST_SKIP() << "fiu-run's preloaded library does not go with the sanitizer runtime";
    dir.write("LARK-UPD.CNF", crlf({"LARKFILE=LARK.DAT", "BBSMAILDIR=bbs\\", "AGEOK=NO"}));
    dir.write("LARK.DAT", crlf({"; header", "#***START", "@ DB0AAA  DB0AAA.#BAY.DEU.EU"}));
    dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL0\\M_000100.MES"}));
    for (int d = 0; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
    dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:920314/0203Z @:DB0BBB.#NDS.DEU.EU #:4711",
                                              "R:920314/0101Z @:DB0AAA.#HES.DEU.EU", "", "Subject: hello"}));
  }

  // Runs the update program under fiu-run with one failure point enabled.
  testing::ProgramResult runWithFault(const std::string& point, int error) {
    std::string script = tools.file("upd-with-fault");
    std::ofstream(script) << "#!/bin/sh\nexec fiu-run -x -c 'enable name=" << point << ",failinfo=" << error << "' '"
                          << testing::updateProgram() << "'\n";
    chmod(script.c_str(), 0755);
    return testing::runProgram(script, dir.path());
  }

  ScratchDir dir;
  ScratchDir tools;
};

TEST_F(FaultInjection, AFailedSyncOrRenameLeavesEveryFileAsItWas) {
  const auto before = snapshot(dir.path());
  {
    // Without a failure the run rewrites the files, so what stays below
    // stays because of the failure.
    ScratchDir control;
    fs::copy(dir.path(), control.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    testing::ProgramResult result = testing::runProgram(testing::updateProgram(), control.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    ASSERT_NE(snapshot(control.path()), before);
  }
  const struct {
    const char* point;
    int error;
    int code;
  } cases[] = {
      {"posix/io/sync/fsync", EIO, 162},   {"posix/io/sync/fsync", ENOSPC, 101}, {"posix/io/dir/rename", EIO, 162},
      {"posix/io/dir/rename", EROFS, 150}, {"posix/io/dir/rename", EDQUOT, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " errno " + std::to_string(c.error));
    testing::ProgramResult result = runWithFault(c.point, c.error);
    EXPECT_EQ(result.exitStatus, c.code) << result.output;
    std::string report = "Runtime error " + std::to_string(c.code) + " at ";
    std::size_t at = result.output.rfind(report);
    ASSERT_NE(at, std::string::npos) << result.output;
    // "XXXX:YYYY." and CR LF end the output.
    EXPECT_EQ(result.output.size(), at + report.size() + 12) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - 3), ".\r\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// The first block of a file is read when it is opened; a failure of that
// read still stops the run with its own code, at the read, as any failed
// read does, and leaves every file as it was.
TEST_F(FaultInjection, AFailedReadStopsTheRunWithItsCode) {
  const auto before = snapshot(dir.path());
  testing::ProgramResult result = runWithFault("posix/io/rw/read", EIO);
  EXPECT_EQ(result.exitStatus, 162) << result.output;
  EXPECT_NE(result.output.find("Runtime error 162 at "), std::string::npos) << result.output;
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace lark
