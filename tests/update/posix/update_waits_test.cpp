// LARK-UPD end to end where a run would wait or read for ever: message
// files that never end or are no regular file, a database that never ends
// (/dev/zero: refused at once), a report that nobody reads, a file-size
// limit. A message is
// read without waiting and no further than 64 KiB, a pipe as far as it
// holds bytes; a stop request ends every other wait within a second, with
// status 255 and every file as it was; a file-size limit is a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "support/posix/background_run.h"
#include "support/scratch_dir.h"
#include "update/update_scenario.h"

namespace lark::testing {
namespace {

constexpr int kPromptly = 1000;  // milliseconds a stop may take

const std::string kDatabase = crlf({"#***START", "@ QQ1AAA  QQ1AAA.#OLD"});
const std::string kStart = "bbs\\MAIL0\\M_000100.MES\r\n";

void pause(int milliseconds) {
  struct timespec nap {
    milliseconds / 1000, (milliseconds % 1000) * 1000L * 1000L
  };
  nanosleep(&nap, nullptr);
}

class UpdateWait : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("LARK-UPD.CNF", crlf({"LARKFILE=ADDRESS.TXT", "BBSMAILDIR=bbs\\", "AGEOK=OK"}));
    dir.write("ADDRESS.TXT", kDatabase);
    dir.write("LARK-UPD.NXT", kStart);
    for (int d = 0; d < 10; ++d) dir.makeDir("bbs/MAIL" + std::to_string(d));
    dir.write("bbs/MAIL0/M_000100.MES", crlf({"R:1 @QQ1AAA.#NEW", "Text"}));
  }

  // The files of a run that changed nothing, the console file aside.
  void expectUntouched(const std::string& listing) const {
    EXPECT_EQ(dir.read("ADDRESS.TXT"), kDatabase);
    EXPECT_EQ(dir.read("LARK-UPD.NXT"), kStart);
    EXPECT_EQ(dir.listing(), listing);
  }

  ScratchDir dir;
};

constexpr long long kTerabyte = 1LL << 40;

// A file of that size whose first bytes are `start`, the rest a hole: it
// takes no disk. False when the file system cannot hold such a size.
bool sparseFile(const std::string& path, const std::string& start, long long size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool made = write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                    ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return made;
}

// A socket bound to the path, as a local service leaves one; -1 on failure.
int boundSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What stands at the name of message 101, between two ordinary messages.
struct UnusualMessage {
  const char* name;
  // Lays it down at the path; gives a descriptor to close after the run
  // (a pipe's writer, a socket), or -1. False when the system cannot.
  std::function<bool(const std::string& path, int& held)> make;
  std::vector<std::string> scanning;  // its console lines
  bool readToTheLimit = false;        // its scan wanted more than 64 KiB
  int stopCode = 0;                   // 0: read, and the walk goes on to 102
};

// A pipe held open for writing by the test, holding these bytes.
std::function<bool(const std::string&, int&)> pipeHolding(const std::string& bytes, bool writer) {
  return [bytes, writer](const std::string& path, int& held) {
    if (mkfifo(path.c_str(), 0600) != 0) return false;
    if (!writer) return true;
    held = open(path.c_str(), O_RDWR);
    return held >= 0 && write(held, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  };
}

std::function<bool(const std::string&, int&)> sparseStartingWith(const std::string& start) {
  return [start](const std::string& path, int&) { return sparseFile(path, start, kTerabyte); };
}

std::function<bool(const std::string&, int&)> linkTo(const char* target) {
  return [target](const std::string& path, int&) { return symlink(target, path.c_str()) == 0; };
}

const std::string kAdded3 = "QQ3CCC.#X Added to Database.";

const UnusualMessage kUnusualMessages[] = {
    // Read: the walk takes what the name gives within 64 KiB, at once.
    {"DevZeroHasAFirstLineThatIsNoRoutingLine", linkTo("/dev/zero"), {}},
    {"DevNullIsEmpty", linkTo("/dev/null"), {}},
    {"ATerabyteOfNothing", sparseStartingWith(""), {}},
    {"AnEndlessSubjectLine", sparseStartingWith("Subject: hello"), {}},
    {"ARoutingLineFollowedByATerabyte", sparseStartingWith("R:3 @QQ3CCC.#X\r\n"), {kAdded3}},
    {"AnEndlessRoutingLine", sparseStartingWith("R:3 @QQ3CCC.#X"), {}, true},
    {"APipeWithoutWriterIsEmpty", pipeHolding("", false), {}},
    {"APipeWhoseWriterWritesNothingIsEmpty", pipeHolding("", true), {}},
    {"APipeGivesWhatItHolds", pipeHolding("R:3 @QQ3CCC.#X\r\nText\r\n", true), {kAdded3}},
    // Stops: a name that does not open or read as a file, with nothing
    // written; the next run stops there again until it is a message.
    {"ADirectory", [](const std::string& path, int&) { return mkdir(path.c_str(), 0700) == 0; }, {}, false, 104},
    {"ASocket", [](const std::string& path, int& held) { return (held = boundSocket(path)) >= 0; }, {}, false, 104},
    {"AFileThatCannotBeRead", linkTo("/proc/self/mem"), {}, false, 162},
};

void PrintTo(const UnusualMessage& c, std::ostream* os) { *os << c.name; }

class UnusualMessageRun : public UpdateWait, public ::testing::WithParamInterface<UnusualMessage> {};

TEST_P(UnusualMessageRun, EndsAtOnceWithTheRulesResult) {
  const UnusualMessage& c = GetParam();
  dir.write("bbs/MAIL2/M_000102.MES", crlf({"R:2 @QQ2BBB.#ADD", "Text"}));
  int held = -1;
  if (!c.make(dir.file("bbs/MAIL1/M_000101.MES"), held)) GTEST_SKIP() << "this system cannot make " << c.name;

  pid_t child = startInBackground(updateProgram(), dir.path());
  const int status = exitStatusWithin(child, 10000);

  std::vector<std::string> scanning{"QQ1AAA.#OLD  Updated to: QQ1AAA.#NEW"};
  if (c.stopCode != 0) {
    EXPECT_EQ(status, c.stopCode);
    const std::string before = bannerLines() + joinLines(loadingLines(1)) +
                               crlf({"*** Starting at Message " + std::string("bbs\\MAIL0\\M_000100.MES"),
                                     "*** Scanning Headers and Updating Database"}) +
                               joinLines(scanning);
    EXPECT_TRUE(endsWithErrorStop(dir.read("console"), before, c.stopCode));
    expectUntouched("ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
  } else {
    EXPECT_EQ(status, 0);
    scanning.insert(scanning.end(), c.scanning.begin(), c.scanning.end());
    if (c.readToTheLimit) scanning.emplace_back("*** Only the first 65536 bytes of bbs\\MAIL1\\M_000101.MES are read");
    scanning.emplace_back("QQ2BBB.#ADD Added to Database.");
    RunReport report;
    report.loading = loadingLines(1);
    report.start = "bbs\\MAIL0\\M_000100.MES";
    report.scanning = scanning;
    report.last = "bbs\\MAIL3\\M_000103.MES";
    report.added = static_cast<int>(c.scanning.size()) + 1;
    report.total = 1 + report.added;
    report.updated = 1;
    EXPECT_EQ(dir.read("console"), completeReport(report));
    std::vector<std::string> entries{"#***START", "@ QQ1AAA  QQ1AAA.#NEW"};
    if (!c.scanning.empty()) entries.emplace_back("@ QQ3CCC  QQ3CCC.#X");
    entries.emplace_back("@ QQ2BBB  QQ2BBB.#ADD");
    EXPECT_EQ(dir.read("ADDRESS.TXT"), joinLines(entries));
    EXPECT_EQ(dir.read("LARK-AGE.DAT"), joinLines(std::vector<std::string>(entries.size() - 1, "1")));
    EXPECT_EQ(dir.read("LARK-UPD.NXT"), crlf({"bbs\\MAIL3\\M_000103.MES"}));
  }

  // The check reads the start message as the run does: it ends at once,
  // and says that a run would work only where a run reads the message.
  dir.write("LARK-UPD.NXT", crlf({"bbs\\MAIL1\\M_000101.MES"}));
  pid_t check = startInBackground(updateProgram(), dir.path(), {.arguments = {"--check"}});
  EXPECT_EQ(exitStatusWithin(check, 10000), c.stopCode == 0 ? 0 : 1) << dir.read("console");
  if (held >= 0) close(held);
}

INSTANTIATE_TEST_SUITE_P(Names, UnusualMessageRun, ::testing::ValuesIn(kUnusualMessages),
                         [](const auto& info) { return std::string(info.param.name); });

// A device is no database: it is refused before a byte of it is read.
TEST_F(UpdateWait, ADatabaseWithoutEndIsRefusedAtOnce) {
  dir.write("LARK-UPD.CNF", crlf({"LARKFILE=/dev/zero", "BBSMAILDIR=bbs\\"}));
  pid_t child = startInBackground(updateProgram(), dir.path());
  EXPECT_EQ(exitStatusWithin(child, 10000), 5);
  EXPECT_EQ(dir.read("console").rfind(bannerLines() + "Runtime error 005 at ", 0), 0U) << dir.read("console");
  expectUntouched("ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
}

TEST_F(UpdateWait, AReportThatNobodyReadsStopsPromptlyOnTermination) {
  // Far more console text than a pipe holds: one line for every entry line
  // that a full table cannot take.
  std::string database = "#***START\r\n";
  for (int i = 0; i < 2850; ++i) database += "@ QQ" + std::to_string(i) + "  QQ" + std::to_string(i) + ".#R\r\n";
  dir.write("ADDRESS.TXT", database);
  int output = -1;
  pid_t child = startInBackground(updateProgram(), dir.path(), {.unreadOutput = &output});
  pause(300);  // the pipe is full by then, and the program waits to write
  EXPECT_EQ(signalUntilExit(child, SIGTERM, kPromptly), 255);
  close(output);
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), kStart);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs");
}

TEST_F(UpdateWait, AFileSizeLimitIsAFullDiskAndLeavesNoTemporary) {
  std::string database = "#***START\r\n";
  for (int i = 0; i < 60; ++i) database += "@ QQ" + std::to_string(i) + "  QQ" + std::to_string(i) + ".#RGN.ST\r\n";
  ASSERT_GT(database.size(), 1024U);
  dir.write("ADDRESS.TXT", database);
  pid_t child = startInBackground(updateProgram(), dir.path(), {.fileSizeLimit = 1024});

  EXPECT_EQ(exitStatusWithin(child, 10000), 101);
  const std::string console = dir.read("console");
  EXPECT_NE(console.find("\r\nRuntime error 101 at "), std::string::npos) << console;
  EXPECT_EQ(dir.read("ADDRESS.TXT"), database);
  EXPECT_EQ(dir.read("LARK-UPD.NXT"), kStart);
  EXPECT_EQ(dir.listing(), "ADDRESS.TXT LARK-UPD.CNF LARK-UPD.NXT bbs console");
}

}  // namespace
}  // namespace lark::testing
