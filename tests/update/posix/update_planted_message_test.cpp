// LARK-UPD end to end with what another user planted at a message name: a
// symbolic link to a file elsewhere, a pipe holding routing lines, or a
// device node. The run stops with code 104 at that message, with nothing
// written, and the line on standard error says what it refused and whose it
// is; it neither waits, nor opens the link's target, nor reads the pipe.
// Where others may write the mail folder, the device is not even opened.
// Where nobody else may (the folder is sealed), a name there is one a
// trusted user put there, and the run opens it before it judges it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/posix/background_run.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kStranger = 65534;
constexpr int kFileNotOpen = 104;
constexpr int kPatiently = 20000;  // milliseconds: a run that waits on the pipe never ends

const std::string kDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
const std::string kPipedLines = "R:1 @QQ9PIP.#PIPE\r\nText\r\n";

enum class Planted : std::uint8_t { Link, Pipe, Device };

struct PlantedMessageCase {
  const char* label;
  const char* refused;   // how standard error names it, up to the owner
  fs::perms folderMode;  // of MAIL1, which holds message 101
  Planted planted;
  bool mayBeOpened;  // the open may come before the judgement
};

constexpr fs::perms kShared = fs::perms::all | fs::perms::sticky_bit;
constexpr fs::perms kSealed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;

const PlantedMessageCase kPlantedMessageCases[] = {
    {"LinkInASharedFolder", "a symbolic link", kShared, Planted::Link, false},
    {"PipeInASharedFolder", "a pipe", kShared, Planted::Pipe, false},
    {"DeviceInASharedFolder", "a device", kShared, Planted::Device, false},
    {"LinkInASealedFolder", "a symbolic link", kSealed, Planted::Link, false},
    {"PipeInASealedFolder", "a pipe", kSealed, Planted::Pipe, true},
    {"DeviceInASealedFolder", "a device", kSealed, Planted::Device, true},
};

void PrintTo(const PlantedMessageCase& c, std::ostream* out) { *out << c.label; }

std::string strangersName() {
  const passwd* entry = getpwuid(kStranger);  // NOLINT(concurrency-mt-unsafe): the test has one thread
  return entry != nullptr ? entry->pw_name : "user " + std::to_string(kStranger);
}

class PlantedMessage : public UpdateProgramTest, public ::testing::WithParamInterface<PlantedMessageCase> {};

TEST_P(PlantedMessage, StopsTheRunWithNothingReadThroughIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give what is planted another owner";
  const PlantedMessageCase& c = GetParam();
  configure(AgeOk::On);
  database(kDatabase);
  startAt(100);
  message(100, crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  dir.write("outside/M_000101.MES", kPipedLines);
  const std::string counter = dir.read("LARK-UPD.NXT");
  const std::string planted = dir.file(messageFile(101));
  const std::string target = dir.file("outside/M_000101.MES");
  int pipeEnd = -1;
  switch (c.planted) {
    case Planted::Link:
      ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
      break;
    case Planted::Pipe:
      ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
      pipeEnd = open(planted.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(pipeEnd, 0);
      ASSERT_EQ(write(pipeEnd, kPipedLines.data(), kPipedLines.size()), static_cast<ssize_t>(kPipedLines.size()));
      break;
    case Planted::Device:
      if (mknod(planted.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no device node can be made here";
      break;
  }
  ASSERT_EQ(lchown(planted.c_str(), kStranger, kStranger), 0);
  fs::permissions(dir.file("bbs/MAIL1"), c.folderMode);
  const std::string refusal = std::string(c.refused) + " of another user (" + strangersName() +
                              (c.planted == Planted::Link ? "), not followed" : "), not used");

  // The check refuses it as the walk does, in the run's words, and reads nothing through it either.
  const pid_t check = startInBackground(updateProgram(), dir.path(), {.arguments = {"--check"}});
  EXPECT_EQ(exitStatusWithin(check, kPatiently), 1);
  const std::string problem =
      "*** " + shownPath(101) + " (./bbs/MAIL1/M_000101.MES) is " + refusal + ": a run stops with code 104\r\n";
  EXPECT_NE(dir.read("console").find(problem), std::string::npos) << dir.read("console");
  // Every open of the link's target, or of the device node itself.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  const std::string watched = c.planted == Planted::Link ? target : planted;
  ASSERT_GE(inotify_add_watch(watch, watched.c_str(), IN_OPEN), 0);

  const pid_t child = startInBackground(updateProgram(), dir.path(), {.errorsToFile = true});
  const int status = exitStatusWithin(child, kPatiently);

  EXPECT_EQ(status, kFileNotOpen);
  const std::string before =
      bannerLines() + joinLines(loadingLines(1)) +
      crlf({"*** Starting at Message " + shownPath(100), "*** Scanning Headers and Updating Database",
            "QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW"});
  EXPECT_TRUE(endsWithErrorStop(dir.read("console"), before, kFileNotOpen));
  const std::string refused = "LARK-UPD: " + refusal + ": ";
  EXPECT_EQ(dir.read("errors").rfind(refused, 0), 0U) << dir.read("errors");
  EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), counter);
  EXPECT_FALSE(dir.exists("LARK-AGE.DAT"));
  alignas(struct inotify_event) char events[4096];
  if (!c.mayBeOpened) {
    EXPECT_LT(read(watch, events, sizeof events), 0) << watched << " was opened";
  }
  close(watch);
  if (pipeEnd >= 0) {
    std::string left(kPipedLines.size() + 1, '\0');
    EXPECT_EQ(read(pipeEnd, left.data(), left.size()), static_cast<ssize_t>(kPipedLines.size()));
    EXPECT_EQ(left.substr(0, kPipedLines.size()), kPipedLines) << "the pipe was read";
    close(pipeEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedMessage, ::testing::ValuesIn(kPlantedMessageCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
