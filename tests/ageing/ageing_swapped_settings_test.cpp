// LARK-AGE.CNF put in place of another between the run's capped scan and
// its read (rename() by a user who may write the directory): the reader
// stops at the cap, the run ends with status 1 and changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ageing/ageing_run.h"
#include "shared/formats/settings.h"
#include "shared/text/io_error.h"
#include "support/fake_file_services.h"
#include "support/swapped_file_services.h"

namespace lark {
namespace {

using testing::FakeFileServices;
using testing::SwappedFileServices;
using Files = std::map<std::string, std::string>;

TEST(SwappedSettings, AreReadNoFurtherThanTheirCap) {
  const std::string settings = "LARKFILE=ADDRESS.TXT\r\nAGE=6\r\n";
  const Files setup = {
      {"LARK-AGE.CNF", settings},
      {"ADDRESS.TXT", "#***START\r\n@ QQ1AAA  QQ1AAA.#R\r\n"},
      {"LARK-AGE.DAT", "1\r\n"},
  };
  const std::string swapped = settings + std::string(std::size_t{8} * kLargestSettingsFile, ' ') + "\r\n";
  FakeFileServices files;
  files.files = setup;
  SwappedFileServices services(files, "LARK-AGE.CNF", swapped, 2);
  static AgeingRun ageing(platformFileServices());
  ageing.run.useServices(services);
  startProgram(ageing.run);

  const int status = finishRun(ageing.run, runAgeing(ageing));

  EXPECT_EQ(status, 1);
  EXPECT_NE(files.standardOutputText.find("*** larger than 1 MiB, far more than a settings file holds: stopped reading "
                                          "LARK-AGE.CNF (LARK-AGE.CNF) - put back the settings from a copy\r\n"),
            std::string::npos)
      << files.standardOutputText;
  EXPECT_LE(services.bytesReadSinceSwap(), kLargestSettingsFile + 1);
  Files expected = setup;
  expected["LARK-AGE.CNF"] = swapped;
  EXPECT_EQ(files.files, expected);
}

}  // namespace
}  // namespace lark
