// LARK-UPD end to end with more route changes in one run than 16 bits
// count: the totals line gives the true numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/update_scenario.h"

namespace lark::testing {
namespace {

// Each message holds routing lines that name QQ1AAA with #A and #B in
// turn, and a text line after them; every line changes the route held.
constexpr int kLinesPerMessage = 3000;  // 17 bytes each: well within a message's 64 KiB

std::string alternatingMessage() {
  std::string bytes;
  for (int i = 0; i < kLinesPerMessage; ++i) bytes += i % 2 == 0 ? "R:1 @QQ1AAA.#B\r\n" : "R:1 @QQ1AAA.#A\r\n";
  return bytes + "Text\r\n";
}

struct CountCase {
  const char* label;
  int messages;
};

class UpdateCounts : public UpdateProgramTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(UpdateCounts, TotalsLineGivesEveryUpdate) {
  const CountCase& c = GetParam();
  configure(AgeOk::Off);
  database(crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
  const std::string bytes = alternatingMessage();
  for (int m = 0; m < c.messages; ++m) message(100 + m, bytes);

  ProgramResult result = run();

  const int updates = c.messages * kLinesPerMessage;
  std::vector<std::string> scanning;
  scanning.reserve(static_cast<std::size_t>(updates));
  for (int i = 0; i < updates; ++i) {
    scanning.emplace_back(i % 2 == 0 ? "QQ1AAA.#A  Updated to: QQ1AAA.#B" : "QQ1AAA.#B  Updated to: QQ1AAA.#A");
  }
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, completeReport({.loading = loadingLines(1),
                                           .start = shownPath(100),
                                           .scanning = scanning,
                                           .last = shownPath(100 + c.messages),
                                           .total = 1,
                                           .updated = updates}));
  EXPECT_EQ(dir.read("ADDRESS.TXT"), crlf({"#***START", "@ QQ1AAA  QQ1AAA.#A"}));
}

// 33,000 passes 32,767 (the largest signed 16-bit count), 69,000 passes
// 65,535 (the largest unsigned one).
INSTANTIATE_TEST_SUITE_P(PastSixteenBits, UpdateCounts,
                         ::testing::Values(CountCase{"Past32767", 11}, CountCase{"Past65535", 23}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lark::testing
