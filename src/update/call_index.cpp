// Hashing calls into the index and probing for them.
#include "update/call_index.h"

#include <cstring>

namespace lark {

namespace {

constexpr int kSlotBits = 11;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
constexpr int kBucketBits = 12;
static_assert(CallIndex::kBuckets == 1 << kBucketBits);
static_assert(CallIndex::kMaxSlot == kSlotMask);
constexpr std::size_t kMaxCallLength = 6;

// A call as one number: its characters in the low 48 bits, its length
// above them. Two calls are equal exactly when their keys are, whatever
// bytes they hold (a call may hold any byte, NUL included). 0 stands for
// a call the index cannot hold.
std::uint64_t callKey(std::string_view call) {
  if (call.size() > kMaxCallLength) return 0;
  std::uint64_t chars = 0;
  for (std::size_t i = 0; i < call.size(); ++i) chars |= std::uint64_t{static_cast<unsigned char>(call[i])} << (8 * i);
  return chars | (std::uint64_t{call.size()} << 48) | (std::uint64_t{1} << 51);
}

// Multiplicative hashing: the top bits of the product mix every character.
std::size_t home(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kBucketBits));
}

std::size_t after(std::size_t bucket) { return (bucket + 1) & (CallIndex::kBuckets - 1); }

std::uint64_t bucketOf(std::uint64_t key, std::int16_t slot) {
  return (key << kSlotBits) | static_cast<std::uint64_t>(slot);
}

std::int16_t slotOf(std::uint64_t bucket) { return static_cast<std::int16_t>(bucket & kSlotMask); }

}  // namespace

void CallIndex::clear() {
  std::memset(buckets_, 0, sizeof buckets_);
  used_ = 0;
}

void CallIndex::add(std::string_view call, std::int16_t slot) {
  const std::uint64_t key = callKey(call);
  if (key == 0 || slot < 1 || slot > kMaxSlot) return;
  for (std::size_t b = home(key);; b = after(b)) {
    const std::uint64_t held = buckets_[b];
    if (held == 0) {
      // One bucket always stays empty, so that every probe run ends.
      if (used_ >= kBuckets - 1) return;
      buckets_[b] = bucketOf(key, slot);
      ++used_;
      return;
    }
    if (held >> kSlotBits == key) {
      if (slot < slotOf(held)) buckets_[b] = bucketOf(key, slot);
      return;
    }
  }
}

std::int16_t CallIndex::find(std::string_view call) const {
  const std::uint64_t key = callKey(call);
  if (key == 0) return 0;
  for (std::size_t b = home(key);; b = after(b)) {
    const std::uint64_t held = buckets_[b];
    if (held == 0) return 0;
    if (held >> kSlotBits == key) return slotOf(held);
  }
}

}  // namespace lark
