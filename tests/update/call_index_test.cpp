// The indexed call search against the plain search from slot 1 upwards, on
// random tables: duplicate calls, empty calls, calls of every length, bytes
// of every kind, the full table and entry lines beyond it, and entries added
// during the run.
#include "update/call_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shared/text/bounded_string.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"
#include "support/fake_file_services.h"
#include "update/address_table.h"
#include "update/routing_line.h"

namespace lark {
namespace {

using testing::FakeFileServices;

// What findEntry gives by its rule: the lowest slot up to entryCount whose
// call equals the call, 0 when there is none.
std::int16_t linearSearch(const AddressTable& table, std::string_view call) {
  for (std::int16_t i = 1; i <= table.entryCount; ++i) {
    if (stringsEqual(table.slot(i).call, call)) return i;
  }
  return 0;
}

// Random words over a few characters, so that equal calls are common; "."
// and bytes such as NUL and 0xFF stand for what a hand-edited file may hold.
class Words {
 public:
  Words(unsigned seed, std::string alphabet) : random_(seed), alphabet_(std::move(alphabet)) {}

  std::string word(int maxLength) {
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random_);
    std::string w;
    for (int i = 0; i < length; ++i) w += alphabet_[pick(alphabet_.size())];
    return w;
  }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
  std::string alphabet_;
};

// A database file of the given number of entry lines. An entry line is
// written as the writer writes it, "@ " + call + "  " + call + "." + route,
// or is empty, which gives an empty call; call words run to 8 characters,
// of which a slot keeps 6.
std::string randomDatabase(Words& words, int lines, std::vector<std::string>& callWords) {
  std::string text = "Header\r\n#***START\r\n";
  for (int i = 0; i < lines; ++i) {
    const std::string call = words.word(8);
    callWords.push_back(call);
    if (!call.empty()) text.append("@ ").append(call).append("  ").append(call).append(".#R").append(std::to_string(i));
    text += "\r\n";
  }
  return text;
}

// Looks every call up with findEntry and with the plain search, and checks
// that both find the same slot, and that findEntry marks it seen.
void expectSameAsLinearSearch(AddressTable& table, const std::vector<std::string>& calls) {
  for (const std::string& call : calls) {
    const std::int16_t expected = linearSearch(table, call);
    const std::int16_t slot = findEntry(table, call);
    ASSERT_EQ(slot, expected) << '"' << call << '"';
    if (slot != 0) {
      ASSERT_TRUE(table.slot(slot).seen);
    }
  }
}

struct TableCase {
  const char* name;
  int lines;  // entry lines of the database file
  std::string alphabet;
};

class IndexedSearch : public ::testing::TestWithParam<TableCase> {
 protected:
  // Loads a random database into the table, as a run does.
  void load(Words& words, std::vector<std::string>& callWords) {
    fake_.files["ADDRESS.TXT"] = randomDatabase(words, GetParam().lines, callWords);
    openStandardStreams(run_);
    clearTable(table_);
    ASSERT_FALSE(loadDatabase(run_, table_, "ADDRESS.TXT"));
    ASSERT_EQ(lastIoError(run_), kIoOk);
    ASSERT_EQ(table_.entryCount, GetParam().lines < tableCapacity ? GetParam().lines : tableCapacity);
  }

  FakeFileServices fake_;
  lark::Run run_{fake_};
  static AddressTable table_;  // reused: each case finds what the one before left in the slots
};
AddressTable IndexedSearch::table_;

// Loading, then the routing lines of a run: every look-up gives what the
// plain search gives, from the first slot to the last one just appended.
TEST_P(IndexedSearch, FindsWhatTheLinearSearchFinds) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    Words words(seed, GetParam().alphabet);
    std::vector<std::string> callWords;
    load(words, callWords);
    if (HasFatalFailure()) return;

    // The calls of every line, also of those beyond the table, as the
    // words were written and as a slot cuts them, and calls held nowhere.
    std::vector<std::string> queries;
    for (const std::string& word : callWords) {
      queries.push_back(word);
      queries.push_back(word.substr(0, 6));
    }
    for (int i = 0; i < 300; ++i) queries.push_back(words.word(7));
    expectSameAsLinearSearch(table_, queries);
    if (HasFatalFailure()) return;

    // Routing lines: each call is looked up, then updated or added; an
    // added call is found in its new slot by the very next look-up.
    UpdateCounts counts;
    for (int i = 0; i < 600; ++i) {
      const std::string call = words.word(6);
      const std::int16_t before = table_.entryCount;
      expectSameAsLinearSearch(table_, {call});
      if (HasFatalFailure()) return;
      const std::int16_t slot = findEntry(table_, call);
      ASSERT_FALSE(applyAddress(run_, table_, counts, slot, call, "#NEW" + std::to_string(i)));
      if (slot == 0 && before < tableCapacity) {
        ASSERT_EQ(table_.entryCount, before + 1);
        expectSameAsLinearSearch(table_, {call, call + "x"});
        if (HasFatalFailure()) return;
      }
    }
    expectSameAsLinearSearch(table_, queries);
    if (HasFatalFailure()) return;
  }
}

const TableCase kTables[] = {
    {"Empty", 0, "Q1"},
    {"OneEntry", 1, "Q1"},
    {"FewCallsManyDuplicates", 300, "Q1"},
    {"HalfFull", 900, std::string("Q1.\xff", 4) + '\0'},
    {"AllButOneSlot", 1849, std::string("QZ19.\xff", 6) + '\0'},
    {"Full", 1850, "QZ19"},
    {"LinesBeyondTheTable", 1860, std::string("Q1\xff", 3) + '\0'},
    {"MostlyDistinctCalls", 1853, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
};

INSTANTIATE_TEST_SUITE_P(Tables, IndexedSearch, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// The index on its own: a call keeps its lowest slot whatever order the
// slots come in, and calls no slot can hold are never recorded.
TEST(CallIndex, KeepsTheLowestSlotOfACall) {
  static CallIndex index;
  index.clear();
  index.add("QQ1AAA", 9);
  index.add("QQ1AAA", 4);
  index.add("QQ1AAA", 12);
  index.add("", 7);
  index.add("QQ1AAAB", 2);
  index.add("QQ2BBB", 0);
  index.add("QQ3CCC", CallIndex::kMaxSlot + 1);
  EXPECT_EQ(index.find("QQ1AAA"), 4);
  EXPECT_EQ(index.find(""), 7);
  EXPECT_EQ(index.find("QQ1AAAB"), 0);
  EXPECT_EQ(index.find("QQ1AA"), 0);
  EXPECT_EQ(index.find(std::string_view("QQ1AA\0", 6)), 0) << "a NUL is a character like any other";
  EXPECT_EQ(index.find("QQ2BBB"), 0);
  EXPECT_EQ(index.find("QQ3CCC"), 0);
  index.clear();
  EXPECT_EQ(index.find("QQ1AAA"), 0);
}

}  // namespace
}  // namespace lark
