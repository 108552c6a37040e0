// DOS paths on a POSIX file system: backslashes as "/", names that do not
// exist as written found ignoring case (the first in byte order), new files
// made as written, and directory listings read once per directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shared/platform/posix/case_blind_names.h"
#include "shared/platform/posix/posix_services_fixture.h"
#include "support/listed_names.h"

namespace lark {
namespace {

using testing::PosixServicesTest;

struct LookupCase {
  const char* what;
  std::vector<std::string> onDisk;  // each file holds its own name
  std::string asked;                // DOS path relative to the scratch directory
  std::string expected;             // the content read, or "<code N>"
};

class PosixCaseLookup : public PosixServicesTest {};

TEST_F(PosixCaseLookup, ReadingFindsTheFileWhateverTheCase) {
  const LookupCase cases[] = {
      {"upper case asked, lower case on disk", {"mail0/m_000100.mes"}, "MAIL0\\M_000100.MES", "mail0/m_000100.mes"},
      {"lower case asked, upper case on disk", {"MAIL1/M_000101.MES"}, "mail1\\m_000101.mes", "MAIL1/M_000101.MES"},
      {"mixed case, several directories", {"Bbs/Mail/Data.Txt"}, "bBS\\MAIL/dATA.tXT", "Bbs/Mail/Data.Txt"},
      {"the exact name wins", {"ABC", "Abc", "abc"}, "Abc", "Abc"},
      {"else the first in byte order", {"abc", "aBc", "Abc"}, "ABC", "Abc"},
      {"first in byte order, directories too", {"dir/x", "DIR/x", "Dir/x"}, "dIR\\X", "DIR/x"},
      {"only ASCII letters fold", {"\xc3\xa4.txt"}, "\xc3\x84.TXT", "<code 2>"},
      {"a missing file", {"mail0/m_000100.mes"}, "MAIL0\\M_000101.MES", "<code 2>"},
      {"a missing directory", {"mail0/m_000100.mes"}, "MAIL2\\M_000100.MES", "<code 3>"},
      {"a file where a directory should be", {"f.txt"}, "F.TXT\\X", "<code 3>"},
      {"a drive letter is not mapped", {"bbs/x.txt"}, "C:\\bbs\\x.txt", "<code 3>"},
      {"a missing directory named with a final backslash", {"bbs/x.txt"}, "nodir\\", "<code 3>"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir own;
    for (const std::string& name : c.onDisk) own.write(name, name);
    EXPECT_EQ(readThrough(own.path() + "/" + c.asked), c.expected);
  }
}

// The listing of a directory serves every later lookup in it, in any order:
// each finds what it would find alone, also next to other spellings of the
// same name and right after a lookup of one of them.
TEST_F(PosixCaseLookup, LookupsInOneListingFindWhatEachFindsAlone) {
  for (const char* name : {"ABC", "Abc", "abc", "abd", "ABE", "m_000100.mes", "m_000110.mes", "M_000120.MES"}) {
    dir.write(std::string("d/") + name, name);
  }
  const std::pair<const char*, const char*> asked[] = {
      {"ABD", "abd"},
      {"aBC", "ABC"},
      {"abc", "abc"},
      {"ABC", "ABC"},
      {"Abc", "Abc"},
      {"ABC", "ABC"},
      {"aBc", "ABC"},
      {"aBD", "abd"},
      {"abe", "ABE"},
      {"ABF", "<code 2>"},
      {"M_000100.MES", "m_000100.mes"},
      {"M_000110.MES", "m_000110.mes"},
      {"M_000120.MES", "M_000120.MES"},
      {"M_000130.MES", "<code 2>"},
      {"M_000100.MES", "m_000100.mes"},
      {"ABE", "ABE"},
  };
  for (const auto& [name, expected] : asked) {
    EXPECT_EQ(readThrough(path(std::string("D\\") + name)), expected) << name;
  }
}

// A directory that may be entered but not listed (mode 711 or 733, as a
// mail directory shared between users may be): a file missing as written is
// missing, whatever other spellings the directory may hold; a present one is
// found as written, and a new one can be made where the directory takes it.
TEST_F(PosixCaseLookup, ADirectoryThatCannotBeListedStillTellsAMissingFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  dir.write("enter-only/PRESENT.TXT", "here");
  dir.makeDir("write-only");
  ASSERT_EQ(chmod(dir.file("enter-only").c_str(), 0711), 0);
  ASSERT_EQ(chmod(dir.file("write-only").c_str(), 0733), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(testing::asOtherUser([&] {
              int failures = 0;
              failures += readThrough(path("enter-only/MISSING.TXT")) != "<code 2>";
              failures += readThrough(path("enter-only/present.txt")) != "<code 2>";
              failures += readThrough(path("enter-only/PRESENT.TXT")) != "here";
              failures += readThrough(path("enter-only/sub/X.TXT")) != "<code 3>";
              failures += readThrough(path("write-only/MISSING.TXT")) != "<code 2>";
              failures += rewrite(path("write-only/NEW.TXT"), "made") != kIoOk;
              return failures;
            }),
            0);
  EXPECT_EQ(dir.read("write-only/NEW.TXT"), "made");
}

TEST_F(PosixCaseLookup, ANewFileKeepsItsNameAsWrittenInsideTheDirectoryFound) {
  dir.makeDir("sub");
  ASSERT_EQ(rewrite(path("SUB\\New.Txt"), "fresh"), kIoOk);
  EXPECT_EQ(dir.listing(), "sub");
  EXPECT_EQ(dir.listing("sub"), "New.Txt");
  EXPECT_EQ(dir.read("sub/New.Txt"), "fresh");
}

TEST_F(PosixCaseLookup, RewritingReplacesTheFileFoundIgnoringCase) {
  dir.write("sub/lark.dat", "old");
  ASSERT_EQ(rewrite(path("SUB\\LARK.DAT"), "new"), kIoOk);
  EXPECT_EQ(dir.listing("sub"), "lark.dat");
  EXPECT_EQ(dir.read("sub/lark.dat"), "new");
}

TEST_F(PosixCaseLookup, DeletingRemovesTheFirstMatchAndThenFindsTheNext) {
  dir.write("Data.txt", "first");
  dir.write("data.TXT", "second");
  EXPECT_EQ(services.remove(path("DATA.TXT").c_str()), kIoOk);
  EXPECT_EQ(dir.listing(), "data.TXT");
  EXPECT_EQ(readThrough(path("DATA.TXT")), "second");  // not the listing from before the delete
  EXPECT_EQ(services.remove(path("DATA.TXT").c_str()), kIoOk);
  EXPECT_EQ(dir.listing(), "");
  EXPECT_EQ(services.remove(path("DATA.TXT").c_str()), kFileNotFound);
}

TEST_F(PosixCaseLookup, FilesThatComeAfterAListingAreFound) {
  dir.write("sub/old.txt", "old");
  EXPECT_EQ(readThrough(path("SUB\\NEW.TXT")), "<code 2>");  // the directory has been listed
  ASSERT_EQ(rewrite(path("sub/new.txt"), "ours"), kIoOk);
  EXPECT_EQ(readThrough(path("SUB\\NEW.TXT")), "ours");
  dir.write("sub/other.txt", "someone else's");
  EXPECT_EQ(readThrough(path("SUB\\OTHER.TXT")), "someone else's");
}

TEST_F(PosixCaseLookup, AWalkListsEachDirectoryOnce) {
  const int kDirectories = 10;
  const int kFilesEach = 50;
  for (int d = 0; d < kDirectories; ++d) {
    for (int f = 0; f < kFilesEach; ++f) {
      dir.write("mail" + std::to_string(d) + "/m_" + std::to_string(100 + f * kDirectories + d) + ".mes", "R:");
    }
  }
  std::uint64_t before = directoryListings(services);
  for (int n = 100; n < 100 + kDirectories * kFilesEach; ++n) {
    std::string asked = path("MAIL" + std::to_string(n % 10) + "\\M_" + std::to_string(n) + ".MES");
    ASSERT_EQ(openCode(asked), kIoOk) << asked;
  }
  EXPECT_EQ(openCode(path("MAIL0\\M_600.MES")), kFileNotFound);
  // The scratch directory (to find "MAILn") and each mail directory, once.
  EXPECT_LE(directoryListings(services) - before, std::uint64_t{kDirectories + 1});
}

TEST_F(PosixCaseLookup, ARelativePathFollowsTheCurrentDirectory) {
  testing::ScratchDir other;
  dir.write("lark.dat", "here");
  other.write("Lark.Dat", "there");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string first = readThrough("LARK.DAT");
  ASSERT_EQ(chdir(other.path().c_str()), 0);
  std::string second = readThrough("LARK.DAT");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(first, "here");
  EXPECT_EQ(second, "there");
}

// A name once matched is opened under the spelling found, straight from the
// listing; when that file has gone, the name is looked up on the disk again.
TEST_F(PosixCaseLookup, AMatchedNameThatHasGoneIsLookedUpAgain) {
  dir.write("mail0/m_000100.mes", "first");
  EXPECT_EQ(readThrough(path("MAIL0\\M_000100.MES")), "first");
  ASSERT_EQ(std::rename(path("mail0/m_000100.mes").c_str(), path("mail0/M_000100.mes").c_str()), 0);
  EXPECT_EQ(readThrough(path("MAIL0\\M_000100.MES")), "first");
  ASSERT_EQ(std::rename(path("mail0").c_str(), path("Mail0").c_str()), 0);
  EXPECT_EQ(readThrough(path("MAIL0\\M_000100.MES")), "first");
  ASSERT_EQ(std::remove(path("Mail0/M_000100.mes").c_str()), 0);
  EXPECT_EQ(readThrough(path("MAIL0\\M_000100.MES")), "<code 2>");
}

// A directory is listed as an open finds its files: the directory path in
// DOS form, each component found ignoring case.
TEST_F(PosixCaseLookup, ListingFindsTheDirectoryWhateverTheCase) {
  const LookupCase cases[] = {
      {"as written", {"bbs/MAIL0/M_000100.MES", "bbs/MAIL0/m_000110.mes"}, "bbs\\MAIL0", "M_000100.MES m_000110.mes"},
      {"in another case", {"bbs/mail0/m_000100.mes"}, "BBS\\MAIL0", "m_000100.mes"},
      {"an empty directory", {"bbs/mail0/m_000100.mes", "bbs/mail1/"}, "bbs\\MAIL1", ""},
      {"a missing directory", {"bbs/mail0/m_000100.mes"}, "bbs\\MAIL2", "<code 3>"},
      {"below a missing directory", {"bbs/mail0/m_000100.mes"}, "BBX\\MAIL0", "<code 3>"},
      {"a file, not a directory", {"bbs/mail0"}, "BBS\\MAIL0", "<code 3>"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir own;
    for (const std::string& name : c.onDisk) {
      if (name.back() == '/') {
        own.makeDir(name);
      } else {
        own.write(name, name);
      }
    }
    EXPECT_EQ(testing::listedNames(services, own.path() + "/" + c.asked), c.expected);
    // Again, with the spelling now known from the listings in memory.
    EXPECT_EQ(testing::listedNames(services, own.path() + "/" + c.asked), c.expected);
  }
}

// Files may be opened in a directory that may not be read (mode 311); its
// listing is refused with 5.
TEST_F(PosixCaseLookup, ADirectoryThatMayNotBeReadIsNotListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  dir.write("mail0/M_000100.MES", "R:");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path("mail0").c_str(), 0311), 0);
  const std::string mail = path("mail0");
  const std::string message = path("mail0\\M_000100.MES");
  EXPECT_EQ(testing::asOtherUser([&] {
              PosixFileServices own;
              if (testing::listedNames(own, mail) != "<code 5>") return 1;
              FileHandle handle = kNoHandle;
              return own.openExisting(message.c_str(), &handle) == kIoOk ? 0 : 2;
            }),
            0);
}

// What spellFromListings gives when every directory of the path is
// looked up in the listings again, as it did before directory parts were
// kept: the measure of the kept ones.
bool matchEveryDirectory(DirectoryCache& listings, PosixPath* path) {
  std::string original(path->view());
  bool changed = false;
  bool unconfirmed = false;
  std::size_t pos = 0;
  while (pos < path->length && path->chars[pos] == '/') ++pos;
  while (pos < path->length) {
    std::size_t start = pos;
    while (pos < path->length && path->chars[pos] != '/') ++pos;
    std::size_t end = pos;
    while (pos < path->length && path->chars[pos] == '/') ++pos;
    std::string_view component(path->chars + start, end - start);
    if (component == "." || component == "..") continue;
    std::string_view dir(path->chars, start);
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    if (start == 0) dir = ".";
    if (dir.empty()) dir = "/";
    switch (listings.findNameInListing(listings.listingOf(dir), path->chars + start, end - start)) {
      case NameLookup::AsWritten:
        unconfirmed = false;
        break;
      case NameLookup::Matched:
        unconfirmed = false;
        changed = true;
        break;
      case NameLookup::Unlistable:
        unconfirmed = true;
        break;
      case NameLookup::Missing:
        (void)path->assign(original);
        return false;
    }
  }
  if (changed && !unconfirmed) return true;
  (void)path->assign(original);
  return false;
}

std::string randomCase(std::string text, std::mt19937& random) {
  for (char& c : text) {
    if (random() % 2 == 0) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return text;
}

// A walk asks for thousands of files in a few directories; the spelling of
// each directory part is kept, so only the last name is looked up again.
// Through listings read, found out of date and dropped in between, every
// path must come out as matching each directory again would give it: also
// with doubled "/", "." and a path that is only a name.
TEST(KeptDirectorySpellings, GiveWhatMatchingEveryDirectoryAgainGives) {
  testing::ScratchDir tree;
  const char* const directories[] = {"Bbs/mail0", "Bbs/mail1", "Bbs/MAIL2", "bbs/mail0", "Other/Sub"};
  for (const char* d : directories) {
    for (int n = 0; n < 6; ++n) tree.write(std::string(d) + "/m_00010" + std::to_string(n) + ".mes", "R:");
  }
  std::mt19937 random(15);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases each run, so a failure repeats
  CaseBlindNames names;
  auto randomPath = [&] {
    std::string d = directories[random() % std::size(directories)];
    if (random() % 8 == 0) d.replace(d.find('/'), 1, random() % 2 == 0 ? "//" : "/./");
    std::string name = "m_00010" + std::to_string(random() % 8) + ".mes";
    if (random() % 16 == 0) return randomCase(name, random);  // relative to the test's own directory
    return tree.path() + "/" + randomCase(d, random) + (random() % 8 == 0 ? "//" : "/") + randomCase(name, random);
  };
  int kept = 0;
  for (int step = 0; step < 4000; ++step) {
    const unsigned what = random() % 100;
    if (what < 20) {  // an open that looks on the disk, and may read listings
      PosixPath asked;
      ASSERT_TRUE(asked.assign(randomPath()));
      (void)names.spellOnDisk(&asked, PathPurpose::ExistingFile);
    } else if (what < 23) {  // someone else changes a directory
      const std::string d = tree.path() + "/" + directories[random() % std::size(directories)];
      tree.write(d.substr(tree.path().size() + 1) + "/new" + std::to_string(step), "");
    } else if (what < 24) {
      names.forget();
    } else {
      const std::string text = randomPath();
      PosixPath fromKept;
      PosixPath fromEach;
      ASSERT_TRUE(fromKept.assign(text));
      ASSERT_TRUE(fromEach.assign(text));
      const bool each = matchEveryDirectory(names.listings(), &fromEach);
      ASSERT_EQ(names.spellFromListings(&fromKept), each) << text << " at step " << step;
      ASSERT_EQ(fromKept.view(), fromEach.view()) << text << " at step " << step;
      kept += each ? 1 : 0;
    }
  }
  EXPECT_GT(kept, 500);  // most paths were found in the listings: the kept spellings were used
}

struct CollectedNames final : NameVisitor {
  void visit(std::string_view name) override { names.emplace_back(name); }
  std::string sorted() {
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
    return all;
  }
  std::vector<std::string> names;
};

void setModified(const std::string& dir, std::time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0) << dir;
}

// The look-ahead lists the mail directories a lower-case walk has listed
// already: a listing in memory stands in for reading the directory again
// only while a change since it was read must show in the modification
// time, that is while the directory's last change came two seconds or more
// before the listing was read. Here the time stamp is put back after a new
// file, so that only the listing's age tells which way was taken.
TEST(ListingsInMemory, StandInForTheDirectoryOnlyWhenItWasQuietBeforeTheyWereRead) {
  testing::ScratchDir tree;
  tree.write("mail0/m_000100.mes", "R:");
  const std::string mail = tree.file("mail0");
  auto listFresh = [&](DirectoryCache& listings) {
    char name[] = "M_000100.MES";
    int error = 0;
    ASSERT_EQ(listings.findName(mail, name, sizeof name - 1, &error), NameLookup::Matched);
  };
  auto listed = [&](DirectoryCache& listings) {
    CollectedNames names;
    EXPECT_EQ(listings.listEntries(mail.c_str(), names), 0);
    return names.sorted();
  };
  const std::time_t now = std::time(nullptr);

  DirectoryCache quiet;
  setModified(mail, now - 60);
  listFresh(quiet);
  tree.write("mail0/m_000110.mes", "R:");
  setModified(mail, now - 60);
  EXPECT_EQ(listed(quiet), "m_000100.mes");  // from memory
  setModified(mail, now - 59);
  EXPECT_EQ(listed(quiet), "m_000100.mes m_000110.mes");  // the directory has changed since

  DirectoryCache busy;
  setModified(mail, now);
  listFresh(busy);
  tree.write("mail0/m_000120.mes", "R:");
  setModified(mail, now);
  EXPECT_EQ(listed(busy), "m_000100.mes m_000110.mes m_000120.mes");  // read again: it may have missed one
}

}  // namespace
}  // namespace lark
