// The files a run reads whole (the database, LARKP.OLD, LARK-AGE.DAT,
// LARK-AGE.SYS, LARK-AGE.NEW) as a pipe or a device of the user running:
// the run's own, so no owner rule refuses it, yet a pipe would give part of
// the file (and the rewrite would lose the rest) and a device would never
// end. The run stops at once with code 5 and the line of the refused open,
// naming the file and what it is, every file of the setup as it was and
// the pipe's bytes unread; --check names it as the one problem, and ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "support/posix/background_run.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kAccessDenied = 5;
constexpr int kWithin = 10000;  // milliseconds: a run that reads for ever fails here

const std::string kDatabase = crlf({"Header", "#***START", "@ QQ1AAA  QQ1AAA.#OLD", "@ QQ2BBB  QQ2BBB.#OLD"});
const std::string kPipeText = kDatabase;  // what the pipe's writer has put in it

enum class Planted : unsigned char { Pipe, LinkToDevice };

struct Program {
  const char* name;
  std::string (*binary)();
  const char* config;
};
const Program kUpdate{"LARK-UPD", updateProgram, "LARK-UPD.CNF"};
const Program kAgeing{"LARK-AGE", ageingProgram, "LARK-AGE.CNF"};

struct WholeFileCase {
  const char* label;
  Program program;
  const char* name;  // the file planted
  Planted what;
};

void PrintTo(const WholeFileCase& c, std::ostream* out) { *out << c.label; }

const WholeFileCase kCases[] = {
    {"UpdateDatabasePipe", kUpdate, "ADDRESS.TXT", Planted::Pipe},
    {"UpdateDatabaseDevice", kUpdate, "ADDRESS.TXT", Planted::LinkToDevice},
    {"UpdateBackupPipe", kUpdate, "LARKP.OLD", Planted::Pipe},
    {"UpdateBackupDevice", kUpdate, "LARKP.OLD", Planted::LinkToDevice},
    {"UpdateKeptFlagsPipe", kUpdate, "LARK-AGE.DAT", Planted::Pipe},
    {"UpdateKeptFlagsDevice", kUpdate, "LARK-AGE.DAT", Planted::LinkToDevice},
    {"AgeingDatabasePipe", kAgeing, "ADDRESS.TXT", Planted::Pipe},
    {"AgeingDatabaseDevice", kAgeing, "ADDRESS.TXT", Planted::LinkToDevice},
    {"AgeingBackupPipe", kAgeing, "LARKP.OLD", Planted::Pipe},
    {"AgeingBackupDevice", kAgeing, "LARKP.OLD", Planted::LinkToDevice},
    {"AgeingSeenFlagsPipe", kAgeing, "LARK-AGE.DAT", Planted::Pipe},
    {"AgeingSeenFlagsDevice", kAgeing, "LARK-AGE.DAT", Planted::LinkToDevice},
    {"AgeingAgesPipe", kAgeing, "LARK-AGE.SYS", Planted::Pipe},
    {"AgeingAgesDevice", kAgeing, "LARK-AGE.SYS", Planted::LinkToDevice},
    {"AgeingNewAgesPipe", kAgeing, "LARK-AGE.NEW", Planted::Pipe},
    {"AgeingNewAgesDevice", kAgeing, "LARK-AGE.NEW", Planted::LinkToDevice},
};

// Everything in the directory as it stands, without opening a pipe or
// following a link: a file's bytes, a link's target, a pipe as such.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(entry.path(), dir).generic_string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      tree[relative] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_fifo(status)) {
      tree[relative] = "<pipe>";
    } else if (fs::is_directory(status)) {
      tree[relative] = "<directory>";
    } else {
      tree[relative] = ScratchDir::adopt(dir).read(relative);
    }
  }
  return tree;
}

// A setup of both programs in which each file a run reads whole is there,
// and every run would change something.
class WholeFileRead : public ::testing::TestWithParam<WholeFileCase> {
 protected:
  void SetUp() override {
    dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=BBS\\", "AGEOK=OK", "AGEKEEP=OK"}));
    dir.write("LARK-AGE.CNF", crlf({"LARKFILE=ADDRESS.TXT", "AGE=6"}));
    dir.write("ADDRESS.TXT", kDatabase);
    dir.write("LARKP.OLD", crlf({"Header", "#***START", "@ QQ1AAA  QQ1AAA.#OLDER"}));
    dir.write("LARK-AGE.DAT", crlf({"1", "0"}));
    dir.write("LARK-AGE.SYS", crlf({"1", "3", "9"}));
    dir.write("LARK-UPD.NXT", crlf({"BBS\\MAIL0\\M_000100.MES"}));
    for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("BBS/MAIL") + digit);
    dir.write("BBS/MAIL0/M_000100.MES", crlf({"R:1 @:QQ3CCC.#NEW", "Text"}));
  }

  void TearDown() override {
    if (writer_ >= 0) close(writer_);
  }

  // The file at name made a pipe holding kPipeText, its writer held open
  // by the test, or a link of the user running to /dev/zero.
  void plant(const std::string& name, Planted what) {
    const std::string path = dir.file(name);
    fs::remove(path);
    if (what == Planted::LinkToDevice) {
      fs::create_symlink("/dev/zero", path);
      return;
    }
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    writer_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer_, 0);
    ASSERT_EQ(write(writer_, kPipeText.data(), kPipeText.size()), static_cast<ssize_t>(kPipeText.size()));
  }

  // What is still in the pipe, read without waiting.
  [[nodiscard]] std::string pipeText() const {
    std::string text;
    char block[4096];
    for (ssize_t n = 0; (n = read(writer_, block, sizeof block)) > 0;) text.append(block, static_cast<std::size_t>(n));
    return text;
  }

  ScratchDir dir;

 private:
  int writer_ = -1;
};

// The words of the refusal, as the whole-file open gives them.
std::string refusal(Planted what) { return what == Planted::Pipe ? "a pipe, not a file" : "a device, not a file"; }

TEST_P(WholeFileRead, StopsWithTheRefusedOpenAndTouchesNothing) {
  const WholeFileCase& c = GetParam();
  plant(c.name, c.what);
  const auto before = snapshot(dir.path());

  pid_t child = startInBackground(c.program.binary(), dir.path(), {.errorsToFile = true});

  EXPECT_EQ(exitStatusWithin(child, kWithin), kAccessDenied);
  // The database is the setup's: its setting is named.
  const std::string named =
      std::string(c.name) == "ADDRESS.TXT" ? std::string(", named by LARKFILE= in ") + c.program.config : "";
  EXPECT_EQ(dir.read("errors"), std::string(c.program.name) + ": " + refusal(c.what) + ": cannot open " + c.name +
                                    " (./" + c.name + ")" + named + " (code 5)\n");
  EXPECT_NE(dir.read("console").find("\r\nRuntime error 005 at "), std::string::npos) << dir.read("console");
  auto after = snapshot(dir.path());
  after.erase("console");
  after.erase("errors");
  EXPECT_EQ(after, before);
  if (c.what == Planted::Pipe) {
    EXPECT_EQ(pipeText(), kPipeText);
  }
}

TEST_P(WholeFileRead, IsTheOneProblemACheckNames) {
  const WholeFileCase& c = GetParam();
  plant(c.name, c.what);
  const auto before = snapshot(dir.path());

  pid_t child = startInBackground(c.program.binary(), dir.path(), {.arguments = {"--check"}, .errorsToFile = true});

  EXPECT_EQ(exitStatusWithin(child, kWithin), 1);
  const std::string console = dir.read("console");
  EXPECT_NE(console.find("\r\n*** " + std::string(c.name) + " (./" + c.name + ") is " + refusal(c.what) +
                         ": a run stops with code 5\r\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("\r\n*** A run would not work: 1 problem.\r\n"), std::string::npos) << console;
  auto after = snapshot(dir.path());
  after.erase("console");
  after.erase("errors");
  EXPECT_EQ(after, before);
  if (c.what == Planted::Pipe) {
    EXPECT_EQ(pipeText(), kPipeText);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeFileRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A message keeps its rule: a pipe of the user running at a message name
// is read for what it holds at once.
TEST(MessageAsAPipe, IsReadForWhatItHolds) {
  ScratchDir dir;
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=BBS\\"}));
  dir.write("ADDRESS.TXT", kDatabase);
  dir.write("LARK-UPD.NXT", crlf({"BBS\\MAIL0\\M_000100.MES"}));
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("BBS/MAIL") + digit);
  const std::string message = dir.file("BBS/MAIL0/M_000100.MES");
  ASSERT_EQ(mkfifo(message.c_str(), 0600), 0);
  const int writer = open(message.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string text = crlf({"R:1 @:QQ3CCC.#NEW", "Text"});
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));

  pid_t child = startInBackground(updateProgram(), dir.path());

  EXPECT_EQ(exitStatusWithin(child, kWithin), 0);
  close(writer);
  EXPECT_NE(dir.read("ADDRESS.TXT").find("@ QQ3CCC  QQ3CCC.#NEW\r\n"), std::string::npos) << dir.read("ADDRESS.TXT");
}

}  // namespace
}  // namespace lark::testing
