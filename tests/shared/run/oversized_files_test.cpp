// Both programs against a file that is small by nature (the settings,
// LARK-UPD.NXT, the seen flags and the ages) made huge, as a sparse file
// of some GiB costs nothing to plant: the run reads it only up to its
// largest size, stops with status 1 and one line, and touches nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "shared/run/banner.h"
#include "support/months.h"
#ifndef _WIN32
#include "support/posix/background_run.h"
#endif
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/test_platform.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMebibyte = std::uintmax_t{1024} * 1024;
constexpr std::uintmax_t kLargestSettings = kMebibyte;
// A hole after the first bytes: 4 GiB; under Wine, which refuses to make a
// file longer than the free space of its disk, a quarter of one.
#ifdef _WIN32
constexpr std::uintmax_t kHuge = std::uintmax_t{256} * kMebibyte;
#else
constexpr std::uintmax_t kHuge = std::uintmax_t{4096} * kMebibyte;
#endif

const std::string kStartPath = "bbs\\MAIL0\\M_000100.MES";

// A setup both programs run in, seen flags kept; the first message adds a
// BBS, so a run that went on would change the database.
void layOutSetup(const ScratchDir& dir) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK", "AGEKEEP=OK"}));
  dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
  dir.write("ADDRESS.TXT", crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A", "@ QQ2BBB  QQ2BBB.#B"}));
  dir.write("LARK-AGE.DAT", crlf({"1", "0"}));
  dir.write("LARK-AGE.SYS", crlf({std::to_string(monthsAgo(1)), "0", "3"}));
  dir.write("LARK-UPD.NXT", crlf({kStartPath}));
  for (int d = 1; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ3CCC.#C", "Text"}));
}

// Every file by its relative path: its size and its first bytes, which is
// all of every file but the huge one.
std::map<std::string, std::string> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = fs::relative(entry.path(), dir.path()).generic_string();
    if (!entry.is_regular_file()) {
      files[name] = "<not a file>";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    files[name] = std::to_string(entry.file_size()) + ":" + head;
  }
  return files;
}

std::string updateBanner() {
  return crlf({"", "LARK Hierarchial Address Lookup UPDATE V1.2", kCreditLine, "", "*** Read Config File."});
}
std::string ageingBanner() {
  return crlf({"", "LARK Hierarchial Address Lookup AGEING V1.0", kCreditLine, "", "*** Read Config File."});
}

std::string oversized(const std::string& name, const std::string& largest, const std::string& what,
                      const std::string& remedy) {
  return "larger than " + largest + ", far more than " + what + ": stopped reading " + name + " (" + asOpened(name) +
         ") - " + remedy;
}

const std::string kSettingsProblem = "a settings file holds";
const std::string kPutBack = "put back the settings from a copy";
const std::string kNextMessageProblem = oversized("LARK-UPD.NXT", "1 MiB", "the one line of LARK-UPD.NXT",
                                                  "set the next message with LARK-UPD --start-at=N");
const std::string kAgesProblem =
    oversized("LARK-AGE.SYS", "64 MiB", "a file of ages holds", "delete it to start the ages afresh");

struct OversizedCase {
  const char* label;
  bool update;  // LARK-UPD, else LARK-AGE
  const char* name;
  std::string before;  // the console lines between the banner and the problem
  std::string problem;
};

void PrintTo(const OversizedCase& c, std::ostream* out) { *out << c.label; }

std::vector<OversizedCase> oversizedCases() {
  const std::string load = crlf({"*** Loading Database", "*** Database Load Complete - 2 entries Loaded"});
  const std::string merge = crlf({"*** Update last time a BBS was Seen information"});
  const std::string flags = "a file of seen flags holds";
  const std::string freshFlags = "delete it to start the month's flags afresh";
  return {
      {"UpdateSettings", true, "LARK-UPD.CNF", "", oversized("LARK-UPD.CNF", "1 MiB", kSettingsProblem, kPutBack)},
      {"NextMessage", true, "LARK-UPD.NXT", "", kNextMessageProblem},
      {"KeptSeenFlags", true, "LARK-AGE.DAT", load, oversized("LARK-AGE.DAT", "64 MiB", flags, freshFlags)},
      {"AgeingSettings", false, "LARK-AGE.CNF", "", oversized("LARK-AGE.CNF", "1 MiB", kSettingsProblem, kPutBack)},
      {"MergedSeenFlags", false, "LARK-AGE.DAT", merge, oversized("LARK-AGE.DAT", "64 MiB", flags, freshFlags)},
      {"Ages", false, "LARK-AGE.SYS", merge, kAgesProblem},
  };
}

class OversizedFile : public ::testing::TestWithParam<OversizedCase> {
 protected:
  ScratchDir dir;
};

TEST_P(OversizedFile, StopsWithStatusOneAndTouchesNothing) {
  const OversizedCase& c = GetParam();
  layOutSetup(dir);
  fs::resize_file(dir.file(c.name), kHuge);
  const auto before = snapshot(dir);

  const ProgramResult result = runProgram(c.update ? updateProgram() : ageingProgram(), dir.path());

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, (c.update ? updateBanner() : ageingBanner()) + c.before + "*** " + c.problem + "\r\n");
  EXPECT_EQ(result.errors, (c.update ? "LARK-UPD: " : "LARK-AGE: ") + c.problem + kErrorLineEnd);
  EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedFile, ::testing::ValuesIn(oversizedCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The check reads these files as a run does, and reports the same problem
// before it reads a line of them: a line reader goes on to the line's end,
// which a hole of zeros does not have.
struct OversizedCheckCase {
  const char* label;
  bool update;
  const char* name;
  bool lines;  // the file keeps its lines before the hole; else it is all hole
  std::uintmax_t size;
};

void PrintTo(const OversizedCheckCase& c, std::ostream* out) { *out << c.label; }

const OversizedCheckCase kOversizedCheckCases[] = {
    {"NextMessageHoleAfterItsLine", true, "LARK-UPD.NXT", true, kHuge},
    {"NextMessageWithoutALineEnd", true, "LARK-UPD.NXT", false, 2 * kMebibyte + 1},
    {"AgesHoleAfterTheirLines", false, "LARK-AGE.SYS", true, kHuge},
};

class OversizedFileCheck : public ::testing::TestWithParam<OversizedCheckCase> {};

TEST_P(OversizedFileCheck, IsAProblemOfTheCheck) {
  const OversizedCheckCase& c = GetParam();
  ScratchDir dir;
  layOutSetup(dir);
  if (!c.lines) dir.write(c.name, "");
  fs::resize_file(dir.file(c.name), c.size);
  const auto before = snapshot(dir);

  const ProgramResult result =
      runProgramWith(c.update ? updateProgram() : ageingProgram(), dir.path(), {.arguments = {"--check"}});

  EXPECT_EQ(result.exitStatus, 1);
  const std::string& problem = c.update ? kNextMessageProblem : kAgesProblem;
  EXPECT_NE(result.output.find("\r\n*** " + problem + "\r\n"), std::string::npos) << result.output;
  EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedFileCheck, ::testing::ValuesIn(kOversizedCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

#ifndef _WIN32
// A file that never ends, a link to /dev/zero the user running made: the
// check stops reading it at the largest size, as the run does, and does
// not read on for ever.
TEST(EndlessFileCheck, IsCutAtTheLargestSize) {
  ScratchDir dir;
  layOutSetup(dir);
  fs::remove(dir.file("LARK-UPD.NXT"));
  fs::create_symlink("/dev/zero", dir.file("LARK-UPD.NXT"));

  const pid_t check = startInBackground(updateProgram(), dir.path(), {.arguments = {"--check"}});

  ASSERT_EQ(exitStatusWithin(check, 20000), 1) << "the check still read after 20 s";
  EXPECT_NE(dir.read("console").find("\r\n*** " + kNextMessageProblem + "\r\n"), std::string::npos)
      << dir.read("console");
}
#endif

// The largest size itself is a file like any other: padding after the
// Ctrl-Z up to it is read as padding, one byte more is refused.
TEST(OversizedFileBoundary, TheLargestSizeIsReadOneByteMoreIsNot) {
  for (const std::uintmax_t size : {kLargestSettings, kLargestSettings + 1}) {
    ScratchDir dir;
    layOutSetup(dir);
    dir.write("LARK-UPD.NXT", crlf({kStartPath}) + "\x1a");
    fs::resize_file(dir.file("LARK-UPD.NXT"), size);
    const ProgramResult result = runProgram(updateProgram(), dir.path());
    EXPECT_EQ(result.exitStatus, size == kLargestSettings ? 0 : 1) << size << "\n" << result.output;
  }
}

}  // namespace
}  // namespace lark::testing
