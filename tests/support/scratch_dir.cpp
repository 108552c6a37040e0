// Temporary test directories and exact-bytes file helpers.
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace lark::testing {

namespace fs = std::filesystem;

// Gives a test a directory of its own under the system's temporary directory and removes the tree
// when the owning object goes. The helpers turn relative names into paths with file() and open
// files in binary mode, so that line ends reach the test unchanged. An adopted directory is used
// in the same way but left in place. The free functions at the end build and convert text with CR
// LF line ends.
ScratchDir::ScratchDir() {
  // $TMPDIR (or /tmp) on POSIX, the user's temporary directory on Windows.
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = ".";
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "lark-test-%012llx",
                        static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    fs::path candidate = base / name;
    // A name already taken makes create_directory return false, so the next attempt draws a new
    // number; only a directory made here is accepted.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  ADD_FAILURE() << "could not make a scratch directory under " << base;
}

ScratchDir ScratchDir::adopt(const std::string& existing) { return {Adopted{}, existing}; }

ScratchDir::~ScratchDir() {
  // False for an adopted directory and for an object moved from, so a tree is removed once, by its
  // last owner.
  if (!owned_) return;
  std::error_code ignored;
  // Give back write permission first, so that tests of read-only files and
  // directories do not leave them behind.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // The iterator enters a directory only on the next increment, so a locked directory is opened
    // up before it is read. With nofollow, a link's target outside the tree keeps its permissions.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
  }
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& relative, const std::string& bytes) const {
  fs::path target = file(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "could not write " << target;
}

void ScratchDir::makeDir(const std::string& relative) const { fs::create_directories(file(relative)); }

std::string ScratchDir::read(const std::string& relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  // EXPECT lets the function go on: a missing file marks the test failed and reads as an empty
  // string.
  EXPECT_TRUE(in.good()) << "missing file " << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchDir::exists(const std::string& relative) const {
  std::error_code ignored;
  // Looks at the link itself, so a link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(file(relative), ignored));
}

std::string ScratchDir::listing(const std::string& relative) const {
  std::vector<std::string> names;
  std::error_code ignored;
  // A directory that cannot be opened gives no entries, so its listing is "" just like that of an
  // empty one.
  for (const auto& entry : fs::directory_iterator(file(relative), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

std::map<std::string, std::string> ScratchDir::contents() const {
  std::map<std::string, std::string> tree;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    const std::string relative = fs::relative(it->path(), path_, ignored).generic_string();
    // Files go through read(), so one that cannot be opened also fails the test.
    tree[relative] = it->is_directory(ignored) ? std::string(kDirectoryEntry) : read(relative);
  }
  return tree;
}

std::string crlf(std::initializer_list<std::string> lines) {
  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  return joined;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  return joined;
}

std::string lineFeedsAlone(const std::string& text) {
  std::string converted;
  for (char c : text) {
    // Drops a lone CR too: "A\r\nB\r" becomes "A\nB".
    if (c != '\r') converted += c;
  }
  return converted;
}

}  // namespace lark::testing
