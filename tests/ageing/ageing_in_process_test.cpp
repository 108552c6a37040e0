// LARK-AGE called from a test, in this process, on in-memory files: it gives
// its end back as a value.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ageing/ageing_run.h"
#include "shared/text/io_error.h"
#include "support/fake_file_services.h"

namespace lark {
namespace {

using Files = std::map<std::string, std::string>;

TEST(RunInProcess, TheRunGivesItsEndToTheCaller) {
  testing::FakeFileServices fs;
  fs.files = {
      {"LARK-AGE.CNF", "LARKFILE=ADDRESS.TXT\r\nAGE=3\r\n"},
      {"ADDRESS.TXT", "Header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#A\r\n@ QQ2BBB  QQ2BBB.#B\r\n"},
      {"LARK-AGE.DAT", "1\r\n0\r\n"},
  };
  fs.month = 5;
  static AgeingRun run(fs);
  startProgram(run.run);
  const Stop stop = runAgeing(run);
  // The first ageing run: every entry starts at age 0, the flags are used up.
  EXPECT_EQ(stop.kind(), Stop::Kind::End);
  EXPECT_EQ(finishRun(run.run, stop), 0);
  EXPECT_EQ(fs.files.at("LARK-AGE.SYS"), "5\r\n0\r\n0\r\n");
  EXPECT_EQ(fs.files.at("ADDRESS.TXT"), "Header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#A\r\n@ QQ2BBB  QQ2BBB.#B\r\n");
  EXPECT_FALSE(fs.files.contains("LARK-AGE.DAT"));
  EXPECT_NE(fs.standardOutputText.find("*** There were 0 BBS's Deleted & 2 Stored. \r\n"), std::string::npos);
}

}  // namespace
}  // namespace lark
