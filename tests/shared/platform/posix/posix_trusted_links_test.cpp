// Opening through trusted links only: a symbolic link is followed when the
// user running, root or the owner of its directory made it, that owner
// being the setup's (the working directory's), and by root only when root
// made it; a pipe is opened when one of them owns it. A link or pipe put in place of the name between the walk
// and the open (another user renaming one over it) is not followed or used
// either. A folder is entered, and kept open as a door, only when it
// belongs to one of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "shared/platform/posix/folder_doors.h"
#include "shared/platform/posix/symbolic_links.h"
#include "support/scratch_dir.h"

namespace lark {
namespace {

constexpr uid_t kStranger = 65534;
constexpr uid_t kThirdUser = 65533;  // runs where the stranger is not root's only other user

enum class Planted : std::uint8_t { File, StrangersLink, OwnLink };
enum class SwappedIn : std::uint8_t { Nothing, StrangersLink, StrangersPipe };
// Whose the directory holding "name" is: the runner's, the stranger's, or
// the stranger's in a working directory of the stranger's.
enum class DirOwner : std::uint8_t { Runner, Stranger, StrangerOwningTheSetup };

// Works in `dir` while it lives.
class WorkingIn {
 public:
  explicit WorkingIn(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingIn() { std::filesystem::current_path(previous_); }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  std::filesystem::path previous_;
};

struct TrustCase {
  const char* label;
  Planted planted;      // what "dir/name" is before the open
  SwappedIn swappedIn;  // renamed over "dir/name" just before the open
  DirOwner dirOwner;
  const char* expected;      // the content read, or "EACCES"
  bool byThirdUser = false;  // opened as kThirdUser, not as root
};

const TrustCase kTrustCases[] = {
    {"AFile", Planted::File, SwappedIn::Nothing, DirOwner::Runner, "own\n"},
    {"AStrangersLink", Planted::StrangersLink, SwappedIn::Nothing, DirOwner::Runner, "EACCES"},
    {"AnOwnLink", Planted::OwnLink, SwappedIn::Nothing, DirOwner::Runner, "private\n"},
    {"ALinkOfTheSetupsOwnerForAnotherUser", Planted::StrangersLink, SwappedIn::Nothing,
     DirOwner::StrangerOwningTheSetup, "private\n", true},
    {"ALinkOfTheSetupsOwnerForRoot", Planted::StrangersLink, SwappedIn::Nothing, DirOwner::StrangerOwningTheSetup,
     "EACCES"},
    {"ALinkOfAnotherUserInHerDirectory", Planted::StrangersLink, SwappedIn::Nothing, DirOwner::Stranger, "EACCES",
     true},
    {"ALinkSwappedInAfterTheWalk", Planted::File, SwappedIn::StrangersLink, DirOwner::Runner, "EACCES"},
    {"APipeSwappedInAfterTheWalk", Planted::File, SwappedIn::StrangersPipe, DirOwner::Runner, "EACCES"},
};

void PrintTo(const TrustCase& c, std::ostream* out) { *out << c.label; }

class TrustedLinks : public ::testing::TestWithParam<TrustCase> {
 protected:
  testing::ScratchDir scratch;
};

std::string readAll(int fd) {
  std::string text;
  char buffer[64];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST_P(TrustedLinks, OpensOnlyWhatMayBeUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give links, pipes and directories another owner";
  const TrustCase& c = GetParam();
  scratch.write("private", "private\n");
  scratch.makeDir("dir");
  const std::string dir = scratch.file("dir");
  const std::string name = dir + "/name";
  const std::string spare = dir + "/spare";
  if (c.dirOwner != DirOwner::Runner) {
    ASSERT_EQ(chown(dir.c_str(), kStranger, kStranger), 0);
  }
  if (c.dirOwner == DirOwner::StrangerOwningTheSetup) {
    ASSERT_EQ(chown(scratch.path().c_str(), kStranger, kStranger), 0);
  }
  const WorkingIn setup(scratch.path());
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  if (c.planted == Planted::File) {
    scratch.write("dir/name", "own\n");
  } else {
    ASSERT_EQ(symlink(scratch.file("private").c_str(), name.c_str()), 0);
    if (c.planted == Planted::StrangersLink) {
      ASSERT_EQ(lchown(name.c_str(), kStranger, kStranger), 0);
    }
  }
  if (c.swappedIn == SwappedIn::StrangersLink) {
    ASSERT_EQ(symlink(scratch.file("private").c_str(), spare.c_str()), 0);
  }
  if (c.swappedIn == SwappedIn::StrangersPipe) {
    ASSERT_EQ(mkfifo(spare.c_str(), 0666), 0);
  }
  if (c.swappedIn != SwappedIn::Nothing) {
    ASSERT_EQ(lchown(spare.c_str(), kStranger, kStranger), 0);
  }
  const int reader = c.swappedIn == SwappedIn::StrangersPipe ? open(spare.c_str(), O_RDONLY | O_NONBLOCK) : -1;

  PosixPath path;
  ASSERT_TRUE(path.assign(name));
  FailedCallNote note;
  if (c.byThirdUser) {
    ASSERT_EQ(seteuid(kThirdUser), 0);
  }
  int fd = openThroughTrustedLinks(note, path, O_RDONLY | O_NONBLOCK, [&](const char* opened, int flags) {
    if (c.swappedIn != SwappedIn::Nothing) {
      EXPECT_EQ(std::rename(spare.c_str(), name.c_str()), 0);
    }
    return open(opened, flags);
  });
  const int error = errno;
  if (c.byThirdUser) {
    ASSERT_EQ(seteuid(0), 0);
  }

  if (std::string(c.expected) == "EACCES") {
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EACCES);
  } else {
    ASSERT_GE(fd, 0) << "errno " << error;
    EXPECT_EQ(readAll(fd), c.expected);
  }
  if (fd >= 0) close(fd);
  if (reader >= 0) close(reader);
  EXPECT_EQ(scratch.read("private"), "private\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustedLinks, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A real folder is gone through whoever owns it, but a door is kept for it
// only by its owner: not for one of the stranger, sealed or not, unless the
// stranger owns the setup.
struct FolderCase {
  const char* label;
  DirOwner owner;
  bool entered;
  bool door;
  bool runnersFile = false;  // the message is the runner's, not the folder owner's
};

const FolderCase kFolderCases[] = {
    {"TheRunners", DirOwner::Runner, true, true},
    {"AnotherUsers", DirOwner::Stranger, true, false},
    {"TheSetupOwners", DirOwner::StrangerOwningTheSetup, true, true},
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class FolderTrust : public ::testing::TestWithParam<FolderCase> {
 protected:
  testing::ScratchDir scratch;
};

TEST_P(FolderTrust, KeepsADoorOnlyForATrustedOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder another owner";
  const FolderCase& c = GetParam();
  scratch.write("mail/M_000100.MES", "R:\r\n");
  const std::string folder = scratch.file("mail");
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);  // sealed: no one else may write it
  if (c.owner != DirOwner::Runner) {
    ASSERT_EQ(chown(folder.c_str(), kStranger, kStranger), 0);
  }
  if (c.owner != DirOwner::Runner && !c.runnersFile) {
    ASSERT_EQ(chown((folder + "/M_000100.MES").c_str(), kStranger, kStranger), 0);
  }
  if (c.owner == DirOwner::StrangerOwningTheSetup) {
    ASSERT_EQ(chown(scratch.path().c_str(), kStranger, kStranger), 0);
  }
  const WorkingIn setup(scratch.path());
  PosixPath message;
  ASSERT_TRUE(message.assign("mail/M_000100.MES"));
  FailedCallNote note;
  FolderDoors doors;

  EXPECT_EQ(mayEnterFolderOf(note, message), c.entered);
  EXPECT_EQ(doors.sealedDoor("mail") >= 0, c.door);

  char words[96];
  const std::size_t n = note.takeWords(words, sizeof words);
  EXPECT_EQ(std::string(words, n), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderTrust, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark
