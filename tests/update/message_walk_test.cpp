// The walk in process: it reads every message of the run without taking
// any memory from the heap, and each walk looks past its gap afresh.
#include "update/message_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "shared/text/run_context.h"
#include "support/working_dir.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace lark {
namespace {

using testing::crlf;

TEST(MessageWalk, ReadsAllMessagesWithoutHeapAllocation) {
  testing::InsideScratchDir inside;
  const testing::ScratchDir& dir = inside.dir();
  static lark::Run run{platformFileServices()};
  static UpdateState state{run};
  state.settings.mailDir = "bbs\\";
  clearTable(state.table);
  for (const char* call : {"QQ1AAA", "QQ2BBB", "QQ3CCC"}) appendEntry(state.table, call, "#R.ST", false);
  // The routes named equal the ones held, so the walk writes no console line.
  const std::string header = crlf({"R:1 @:QQ1AAA.#R.ST #:1", "R:2 @QQ2BBB.#R.ST", "R:3 @QQ4DDD", "", "Text"});
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/mail") + digit);
  char name[32];
  for (int number = 100; number < 160; ++number) {
    (void)std::snprintf(name, sizeof name, "bbs/mail%d/m_%06d.mes", number % 10, number);
    dir.write(name, header);
  }
  state.currentMessage = "bbs\\MAIL0\\M_000100.MES";

  static MessageListing listing;
  const long before = allocations.load();
  EXPECT_FALSE(walkMessages(run, state, listing));
  const long during = allocations.load() - before;

  EXPECT_EQ(during, 0);
  EXPECT_EQ(state.currentMessage.view(), "bbs\\MAIL0\\M_000160.MES");
  EXPECT_TRUE(state.table.slot(1).seen);
  EXPECT_TRUE(state.table.slot(2).seen);
  EXPECT_FALSE(state.table.slot(3).seen);
  EXPECT_EQ(state.table.entryCount, 3);
}

// The state lives for the whole process: a second walk in it (a second run
// in the same process) must not take the first walk's listings for its own.
TEST(MessageWalk, EachWalkListsTheSubdirectoriesAfresh) {
  testing::InsideScratchDir inside;
  const testing::ScratchDir& dir = inside.dir();
  static lark::Run run{platformFileServices()};
  static UpdateState state{run};
  state.settings.mailDir = "bbs\\";
  for (char digit = '0'; digit <= '9'; ++digit) dir.makeDir(std::string("bbs/MAIL") + digit);
  dir.write("bbs/MAIL0/M_000100.MES", crlf({"Text"}));
  state.currentMessage = "bbs\\MAIL0\\M_000100.MES";
  static MessageListing listing;
  EXPECT_FALSE(walkMessages(run, state, listing));
  EXPECT_EQ(state.currentMessage.view(), "bbs\\MAIL1\\M_000101.MES");
  EXPECT_TRUE(state.laterMessage.empty());

  dir.write("bbs/MAIL5/M_000105.MES", crlf({"Text"}));
  EXPECT_FALSE(walkMessages(run, state, listing));
  EXPECT_EQ(state.currentMessage.view(), "bbs\\MAIL1\\M_000101.MES");
  EXPECT_EQ(state.laterMessage.view(), "bbs\\MAIL5\\M_000105.MES");
}

}  // namespace
}  // namespace lark
