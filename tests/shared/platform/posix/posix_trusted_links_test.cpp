// Opening through trusted links only: a symbolic link is followed when the
// user running, root or the owner of its directory made it; a pipe is
// opened when one of them owns it. A link or pipe put in place of the name
// between the walk and the open (another user renaming one over it) is not
// followed or used either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>

#include "shared/platform/posix/symbolic_links.h"
#include "support/scratch_dir.h"

namespace lark {
namespace {

constexpr uid_t kStranger = 65534;

enum class Planted : std::uint8_t { File, StrangersLink, OwnLink };
enum class SwappedIn : std::uint8_t { Nothing, StrangersLink, StrangersPipe };

struct TrustCase {
  const char* label;
  Planted planted;       // what "dir/name" is before the open
  SwappedIn swappedIn;   // renamed over "dir/name" just before the open
  bool strangerOwnsDir;  // the directory holding "name" belongs to the stranger
  const char* expected;  // the content read, or "EACCES"
};

const TrustCase kTrustCases[] = {
    {"AFile", Planted::File, SwappedIn::Nothing, false, "own\n"},
    {"AStrangersLink", Planted::StrangersLink, SwappedIn::Nothing, false, "EACCES"},
    {"AnOwnLink", Planted::OwnLink, SwappedIn::Nothing, false, "private\n"},
    {"ALinkOfTheDirectorysOwner", Planted::StrangersLink, SwappedIn::Nothing, true, "private\n"},
    {"ALinkSwappedInAfterTheWalk", Planted::File, SwappedIn::StrangersLink, false, "EACCES"},
    {"APipeSwappedInAfterTheWalk", Planted::File, SwappedIn::StrangersPipe, false, "EACCES"},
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
  if (c.strangerOwnsDir) {
    ASSERT_EQ(chown(dir.c_str(), kStranger, kStranger), 0);
  }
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
  int fd = openThroughTrustedLinks(note, path, O_RDONLY | O_NONBLOCK, [&](const char* opened, int flags) {
    if (c.swappedIn != SwappedIn::Nothing) {
      EXPECT_EQ(std::rename(spare.c_str(), name.c_str()), 0);
    }
    return open(opened, flags);
  });
  const int error = errno;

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

}  // namespace
}  // namespace lark
