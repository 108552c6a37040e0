// The look-ahead past a missing message, on the in-memory file services:
// what counts as a later message, and what it costs.
#include "update/message_gaps.h"

#include <gtest/gtest.h>

#include "shared/text/run_context.h"
#include "support/fake_file_services.h"

namespace lark {
namespace {

using testing::Call;
using testing::FakeFileServices;

// Holds its own copy of the later path, so a test can keep several answers side by side. The
// distance has meaning only with a result of Found.
struct LookAhead {
  LaterMessage result;
  std::string later;
  std::int32_t distance;
};

class MessageGaps : public ::testing::Test {
 protected:
  // Every call in a test passes the same listing, so a second look-ahead works from what the first
  // one listed, and the tests can count directory listings across calls.
  LookAhead after(const std::string& path) {
    BoundedString<81> later;
    std::int32_t distance = 0;
    LaterMessage result = findLaterMessage(run_, listing, "BBS\\", path, later, distance);
    return {result, std::string(later.view()), distance};
  }

  // Must stay above run_, which is built from it: members are initialised in the order they are
  // declared.
  FakeFileServices fake;
  lark::Run run_{fake};
  MessageListing listing;
};

TEST_F(MessageGaps, ListsTheTenSubdirectoriesOnceAndOpensNoFile) {
  fake.files["BBS\\MAIL2\\M_000102.MES"] = "";
  fake.files["BBS\\MAIL5\\m_000105.mes"] = "";         // a name in lower case
  fake.files["BBS\\MAIL4\\M_000107.MES"] = "";         // not in the subdirectory of its last digit
  fake.files["BBS\\MAIL8\\M_00010X.MES"] = "";         // no number
  fake.files["BBS\\MAIL8\\M_000108.MES.OLD"] = "";     // another name
  fake.files["BBS\\MAIL5\\M_001105.MES"] = "";         // 1000 after 105
  fake.files["BBS\\MAIL9\\M_001106.MES\\X.MES"] = "";  // below another directory

  const LookAhead first = after("BBS\\MAIL1\\M_000101.MES");
  EXPECT_EQ(first.result, LaterMessage::Found);
  EXPECT_EQ(first.later, "BBS\\MAIL2\\M_000102.MES");
  EXPECT_EQ(first.distance, 1);
  const LookAhead second = after("BBS\\MAIL3\\M_000103.MES");
  EXPECT_EQ(second.later, "BBS\\MAIL5\\M_000105.MES");  // as the walk builds the path
  EXPECT_EQ(second.distance, 2);
  // 107 lies in MAIL4 instead of MAIL7, 108 has no matching name and 1106 is a directory, so the
  // next message is 1105: 1105 - 106 = 999.
  const LookAhead third = after("BBS\\MAIL5\\M_000106.MES");
  EXPECT_EQ(third.later, "BBS\\MAIL5\\M_001105.MES");
  EXPECT_EQ(third.distance, 999);
  // Counting on through the wrap, 102 would be 998997 numbers ahead, far out of reach.
  EXPECT_EQ(after("BBS\\MAIL5\\M_001105.MES").result, LaterMessage::None);
  // Four look-aheads, yet one listing for each subdirectory: the first call fills the listing and
  // the others reuse it.
  EXPECT_EQ(fake.count(Call::ListDirectory), 10);
  EXPECT_EQ(fake.count(Call::OpenExisting), 0);
  EXPECT_EQ(fake.calls.front().path, "BBS\\MAIL0");
}

TEST_F(MessageGaps, TheLookAheadCrossesTheWrap) {
  fake.files["BBS\\MAIL3\\M_000003.MES"] = "";
  // Five steps: 999999, 0, 1, 2, 3.
  const LookAhead found = after("BBS\\MAIL8\\M_999998.MES");
  EXPECT_EQ(found.result, LaterMessage::Found);
  EXPECT_EQ(found.later, "BBS\\MAIL3\\M_000003.MES");
  EXPECT_EQ(found.distance, 5);
}

TEST_F(MessageGaps, TheLookAheadReachesItsLengthAndNoFurther) {
  struct Case {
    const char* from;
    LaterMessage result;
    std::int32_t distance;
  };
  // From 101 this file is exactly 1000 ahead, the last number within reach; from 100 it is 1001
  // ahead and no longer counts.
  fake.files["BBS\\MAIL1\\M_001101.MES"] = "";
  for (const Case& c : {Case{"BBS\\MAIL1\\M_000101.MES", LaterMessage::Found, 1000},
                        Case{"BBS\\MAIL0\\M_000100.MES", LaterMessage::None, 0},
                        Case{"BBS\\MAIL4\\M_001094.MES", LaterMessage::Found, 7}}) {
    const LookAhead found = after(c.from);
    EXPECT_EQ(found.result, c.result) << c.from;
    if (c.result == LaterMessage::Found) {
      EXPECT_EQ(found.distance, c.distance) << c.from;
    }
  }
}

TEST_F(MessageGaps, AClearedListingKeepsNothingOfTheLastOne) {
  fake.files["BBS\\MAIL2\\M_000102.MES"] = "";
  fake.files["BBS\\MAIL5\\M_050105.MES"] = "";
  EXPECT_EQ(after("BBS\\MAIL1\\M_000101.MES").distance, 1);
  EXPECT_EQ(after("BBS\\MAIL0\\M_050100.MES").distance, 5);
  fake.files.clear();
  // Removing the files is not enough, as the listing still holds their numbers; clearing it makes
  // the next call list all ten again, hence 20 below.
  clearMessageListing(listing);
  EXPECT_EQ(after("BBS\\MAIL1\\M_000101.MES").result, LaterMessage::None);
  EXPECT_EQ(after("BBS\\MAIL0\\M_050100.MES").result, LaterMessage::None);
  EXPECT_EQ(fake.count(Call::ListDirectory), 20);
}

TEST_F(MessageGaps, AMissingSubdirectoryHoldsNothingButARefusedListingLeavesItUnknown) {
  fake.files["BBS\\MAIL7\\M_000107.MES"] = "";
  fake.failOn(Call::ListDirectory, kPathNotFound, 1);
  // The fourth listing is MAIL3, so the walk stops before MAIL7 and cannot tell whether a later
  // message exists: Unknown, not None.
  fake.failOn(Call::ListDirectory, kAccessDenied, 4);
  EXPECT_EQ(after("BBS\\MAIL1\\M_000101.MES").result, LaterMessage::Unknown);
  EXPECT_EQ(listing.failure, kAccessDenied);
  EXPECT_EQ(listing.failedDirectory.view(), "BBS\\MAIL3");
  EXPECT_EQ(fake.count(Call::ListDirectory), 4);
  // The failure stays in the listing and answers this call too.
  EXPECT_EQ(after("BBS\\MAIL2\\M_000102.MES").result, LaterMessage::Unknown);
  EXPECT_EQ(fake.count(Call::ListDirectory), 4) << "not listed again";
}

TEST_F(MessageGaps, APathWithoutANumberLooksNowhere) {
  // The third character of the number is a letter O, not a zero.
  EXPECT_EQ(after("BBS\\MAIL1\\M_00O101.MES").result, LaterMessage::None);
  EXPECT_EQ(after("BBS\\M").result, LaterMessage::None);
  EXPECT_EQ(fake.count(Call::ListDirectory), 0);
}

}  // namespace
}  // namespace lark
