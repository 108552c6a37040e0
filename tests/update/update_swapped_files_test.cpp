// A small file put in place of another between the run's capped scan and
// its read: a user who may write the directory swaps LARK-UPD.NXT or
// LARK-UPD.CNF with rename() between a small file and a huge sparse one.
// The reader itself stops at the cap, whatever the file became since the
// scan: the run ends with status 1 and the oversized file's line, having
// read no more than the cap of it and changed nothing.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "shared/formats/settings.h"
#include "shared/text/io_error.h"
#include "support/fake_file_services.h"
#include "support/swapped_file_services.h"
#include "update/update_run.h"

namespace lark {
namespace {

using testing::FakeFileServices;
using testing::SwappedFileServices;
using Files = std::map<std::string, std::string>;

const std::string kSettings = "LARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=\r\nAGEOK=OK\r\n";
const Files kSetup = {
    {"LARK-UPD.CNF", kSettings},
    {"ADDRESS.TXT", "Header\r\n#***START\r\n@ QQ1AAA  QQ1AAA.#OLD\r\n"},
    {"LARK-UPD.NXT", "MAIL0\\M_000100.MES\r\n"},
    {"MAIL0\\M_000100.MES", "R:1 @:QQ1AAA.#NEW\r\nText\r\n"},
};

constexpr std::size_t kHuge = std::size_t{8} * kLargestSettingsFile;

struct SwapCase {
  const char* label;
  const char* name;
  std::string swapped;  // what the second open finds: a usable start, then far more
  const char* line;     // the console line of the stop
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.label; }

const SwapCase kCases[] = {
    {"StartMessageLineWithoutEnd", "LARK-UPD.NXT", "MAIL0\\M_000100.MES" + std::string(kHuge, ' '),
     "*** larger than 1 MiB, far more than the one line of LARK-UPD.NXT: stopped reading LARK-UPD.NXT (LARK-UPD.NXT)"
     " - set the next message with LARK-UPD --start-at=N\r\n"},
    {"SettingsGoingOn", "LARK-UPD.CNF", kSettings + std::string(kHuge, ' ') + "\r\n",
     "*** larger than 1 MiB, far more than a settings file holds: stopped reading LARK-UPD.CNF (LARK-UPD.CNF)"
     " - put back the settings from a copy\r\n"},
};

class SwappedSmallFile : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedSmallFile, IsReadNoFurtherThanItsCap) {
  const SwapCase& c = GetParam();
  FakeFileServices files;
  files.files = kSetup;
  // The first open is the capped scan, the second the read.
  SwappedFileServices services(files, c.name, c.swapped, 2);
  static UpdateRun update(platformFileServices());
  update.run.useServices(services);
  startProgram(update.run);

  const Stop stop = runUpdate(update);
  const int status = finishRun(update.run, stop);

  EXPECT_EQ(status, 1);
  EXPECT_NE(files.standardOutputText.find(c.line), std::string::npos) << files.standardOutputText;
  EXPECT_LE(services.bytesReadSinceSwap(), kLargestSettingsFile + 1);
  Files expected = kSetup;
  expected[c.name] = c.swapped;
  EXPECT_EQ(files.files, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwappedSmallFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark
