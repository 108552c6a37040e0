// Every source file that can name a check's place in a report line has a
// number of its own.
#include "shared/text/source_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace lark {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Headers below src/ through which a call reports its caller's place (the
// header of checkIo itself aside: it is included by files that only set codes).
std::set<std::string> placeForwardingHeaders(const fs::path& src) {
  std::set<std::string> headers;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".h" || entry.path().filename() == "io_error.h") continue;
    if (contentOf(entry.path()).find("CheckPlace") != std::string::npos) {
      headers.insert(fs::relative(entry.path(), src).generic_string());
    }
  }
  return headers;
}

TEST(SourceFiles, EveryFileThatChecksIsListed) {
  const fs::path src = LARK_SOURCE_DIR;
  const std::set<std::string> forwarding = placeForwardingHeaders(src);
  const std::regex include("#include \"([^\"]+)\"");
  const std::regex check("checkIo\\([^)]*\\)\\s*;");  // a call, not the definition
  std::set<std::string> listed(std::begin(kSourceFiles), std::end(kSourceFiles));
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = contentOf(entry.path());
    bool checks = std::regex_search(text, check);
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end && !checks; ++it) {
      checks = forwarding.contains((*it)[1].str());
    }
    const std::string name = fs::relative(entry.path(), src).generic_string();
    EXPECT_TRUE(!checks || listed.contains(name)) << name << " is missing from kSourceFiles";
  }
}

TEST(SourceFiles, NumbersAreUniqueAndFoundByPath) {
  std::set<std::string_view> seen;
  std::uint16_t number = 0;
  for (std::string_view name : kSourceFiles) {
    ++number;
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    EXPECT_EQ(sourceFileNumber("/build/tree/src/" + std::string(name)), number) << name;
  }
  static_assert(sourceFileNumber("shared/formats/settings.cpp") != 0);
  EXPECT_EQ(sourceFileNumber("/x/src/notshared/formats/settings.cpp"), 0);  // only on a directory boundary
  EXPECT_EQ(sourceFileNumber("/x/tests/shared/io_error_test.cpp"), 0);
  EXPECT_EQ(sourceFileNumber(""), 0);
}

}  // namespace
}  // namespace lark
