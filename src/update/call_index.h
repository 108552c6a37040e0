// The index of the address table's calls: for every call the table holds,
// the lowest slot holding it, found in a few steps however full the table.
#pragma once

#include <cstdint>
#include <string_view>

namespace lark {

// An open-addressing hash of slot numbers in fixed storage. Each bucket
// holds a whole call (its six characters and its length) beside the slot
// number, so a look-up reads the index alone and never compares a slot.
// Calls are indexed as they are appended to the table; they never change
// afterwards, so the index stays true for the whole run.
class CallIndex {
 public:
  // Slot numbers up to this fit a bucket.
  static constexpr std::int16_t kMaxSlot = 2047;
  // Twice as many buckets as the table has slots keeps probe runs short.
  static constexpr int kBuckets = 4096;

  // Forgets every call.
  void clear();

  // Records that slot holds call. A call indexed before keeps the lower of
  // the two slots. A call longer than six characters, which no slot can
  // hold, and a slot beyond kMaxSlot are not recorded.
  void add(std::string_view call, std::int16_t slot);

  // The lowest slot recorded for call, or 0 when no slot holds it.
  [[nodiscard]] std::int16_t find(std::string_view call) const;

 private:
  std::uint64_t buckets_[kBuckets] = {};  // 0: empty
  int used_ = 0;
};

}  // namespace lark
