// A visitor that seeks a few names in a directory: in a large one each is
// looked up under every spelling its letters allow, and exactly the entries
// that match one of them ignoring case are visited, as a reading of the
// whole directory would find them; where the lookups cost more, or cannot
// be made, the directory is read whole. One name missing from a large
// directory is looked up the same way before the directory is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/platform/posix/directory_cache.h"
#include "support/scratch_dir.h"

namespace lark {
namespace {

class SeekingNames final : public NameVisitor {
 public:
  explicit SeekingNames(std::vector<std::string> sought) : sought_(std::move(sought)) {}

  void visit(std::string_view name) override { visited_.emplace_back(name); }
  std::size_t soughtNames(std::string_view* names, std::size_t capacity) override {
    std::size_t n = 0;
    for (; n < sought_.size() && n < capacity; ++n) names[n] = sought_[n];
    return n;
  }
  void lookingUpOnly() override { lookedUp_ = true; }

  // What was visited that matches a sought name ignoring case, sorted.
  [[nodiscard]] std::vector<std::string> matching() const {
    std::vector<std::string> found;
    for (const std::string& name : visited_) {
      const bool sought = std::any_of(sought_.begin(), sought_.end(), [&](const std::string& s) {
        return s.size() == name.size() && std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) {
                 return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
               });
      });
      if (sought) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  [[nodiscard]] std::size_t visits() const { return visited_.size(); }
  [[nodiscard]] bool lookedUp() const { return lookedUp_; }

 private:
  std::vector<std::string> sought_;
  std::vector<std::string> visited_;
  bool lookedUp_ = false;
};

// A mail subdirectory of `fillers` other entries and the given messages.
std::string mailDirectory(testing::ScratchDir& tree, int fillers, const std::vector<std::string>& messages) {
  tree.makeDir("mail3");
  std::string dir = tree.file("mail3");
  for (int i = 0; i < fillers; ++i) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "/F_%06d.OLD", i);
    const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    ::close(fd);
  }
  for (const std::string& message : messages) tree.write("mail3/" + message, "R:");
  return dir;
}

const std::vector<std::string> kSought = {"M_000103.MES", "M_000113.MES", "M_000123.MES", "M_000133.MES"};
const std::vector<std::string> kOnDisk = {"M_000103.MES", "m_000113.mes", "M_000123.mEs",
                                          "m_000123.MES", "M_000143.MES", "M_000133.BAK"};
const std::vector<std::string> kMatching = {"M_000103.MES", "M_000123.mEs", "m_000113.mes", "m_000123.MES"};

// However the entries are found, the visitor learns the same of the names
// it seeks: every spelling on disk, and nothing of a name it did not seek
// when it was told the names were looked up.
TEST(SoughtNames, ALargeDirectoryGivesEverySpellingOfTheSoughtNamesAlone) {
  testing::ScratchDir tree;
  // 4 names of 4 letters are 64 lookups: a directory of some 6 KiB or more
  // is worth looking them up in.
  const std::string dir = mailDirectory(tree, 400, kOnDisk);
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  if (info.st_size <= off_t{64} * 80) GTEST_SKIP() << "this file system gives directories no size";

  DirectoryCache listings;
  SeekingNames seeker(kSought);
  EXPECT_EQ(listings.listEntries(dir.c_str(), seeker), 0);
  EXPECT_TRUE(seeker.lookedUp());
  EXPECT_EQ(seeker.matching(), kMatching);
  EXPECT_EQ(seeker.visits(), kMatching.size());
}

TEST(SoughtNames, ASmallDirectoryOrTooManyLettersIsReadWhole) {
  testing::ScratchDir tree;
  const std::string dir = mailDirectory(tree, 0, kOnDisk);
  for (const std::vector<std::string>& sought :
       {kSought, std::vector<std::string>(kSought.begin(), kSought.begin() + 1)}) {
    // A name of seven letters has 128 spellings: never looked up.
    std::vector<std::string> asked = sought;
    asked.emplace_back("ABCDEFG.HIJ");
    DirectoryCache listings;
    SeekingNames seeker(asked);
    EXPECT_EQ(listings.listEntries(dir.c_str(), seeker), 0);
    EXPECT_FALSE(seeker.lookedUp());
    EXPECT_EQ(seeker.visits(), kOnDisk.size());
  }
  // Many names sought in a directory of six entries: reading it costs less.
  std::vector<std::string> many;
  for (int n = 0; n < 100; ++n) {
    char name[16];
    (void)std::snprintf(name, sizeof name, "M_%06d.MES", 3 + 10 * n);
    many.emplace_back(name);
  }
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  ASSERT_LT(info.st_size, off_t{1600} * 80);
  DirectoryCache listings;
  SeekingNames seeker(many);
  EXPECT_EQ(listings.listEntries(dir.c_str(), seeker), 0);
  EXPECT_FALSE(seeker.lookedUp());
  EXPECT_EQ(seeker.visits(), kOnDisk.size());
}

// A directory that may be read but not searched refuses the lookups: it is
// read whole, as before, and gives the same names.
TEST(SoughtNames, ADirectoryThatCannotBeSearchedIsReadWhole) {
  if (::geteuid() == 0) GTEST_SKIP() << "root searches any directory";
  testing::ScratchDir tree;
  const std::string dir = mailDirectory(tree, 400, kOnDisk);
  ASSERT_EQ(::chmod(dir.c_str(), 0400), 0);
  DirectoryCache listings;
  SeekingNames seeker(kSought);
  EXPECT_EQ(listings.listEntries(dir.c_str(), seeker), 0);
  EXPECT_FALSE(seeker.lookedUp());
  EXPECT_EQ(seeker.matching(), kMatching);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
}

// A directory of some 150 KiB: 700 entries of long names beside the files given.
std::string largeDirectory(testing::ScratchDir& tree, const std::vector<std::string>& files) {
  tree.makeDir("mail3");
  std::string dir = tree.file("mail3");
  const std::string filler = "/" + std::string(200, 'F');
  for (int i = 0; i < 700; ++i) {
    std::string name = dir;
    name.append(filler).append(std::to_string(i));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    ::close(fd);
  }
  for (const std::string& file : files) tree.write("mail3/" + file, "R:");
  return dir;
}

// One name in a large directory, as a walk's open asks for it: where no
// spelling of it is there, the lookups say so and nothing is read; where
// one is, the directory is read and the first match in byte order found,
// as in any directory.
TEST(SoughtNames, OneNameInALargeDirectoryIsLookedUpBeforeItIsRead) {
  testing::ScratchDir tree;
  const std::string dir = largeDirectory(tree, {"m_000113.mes", "M_000123.mEs", "m_000123.MES"});
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  if (info.st_size <= off_t{1600} * 80) GTEST_SKIP() << "this file system gives directories no size";

  struct Case {
    std::string asked;
    NameLookup lookup;
    std::string found;
    std::uint64_t readings;
  };
  const Case cases[] = {
      {"M_000103.MES", NameLookup::Missing, "M_000103.MES", 0},
      {"M_000113.MES", NameLookup::Matched, "m_000113.mes", 1},
      {"m_000123.mes", NameLookup::Matched, "M_000123.mEs", 1},
      {"m_000123.MES", NameLookup::AsWritten, "m_000123.MES", 0},
      {"M_0001234567.MESSAGE", NameLookup::Missing, "M_0001234567.MESSAGE", 1},  // too many letters: read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    DirectoryCache listings;
    std::string name = c.asked;
    int error = 0;
    EXPECT_EQ(listings.findName(dir, name.data(), name.size(), &error), c.lookup);
    EXPECT_EQ(name, c.found);
    EXPECT_EQ(listings.listingsRead(), c.readings);
  }
}

}  // namespace
}  // namespace lark
