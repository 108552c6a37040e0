// Clock: the date and the waits of a run, which come through the same door
// as the files, so that services standing in for the files stand in for them.
#pragma once

#include <cstdint>

namespace lark {

class Clock {
 public:
  // The month of the local date, 1 to 12, read anew on every call.
  [[nodiscard]] virtual std::uint16_t currentMonth() const = 0;
  // Waits about that long (the pause between two attempts at the lock). A
  // stop request may end the pause early.
  virtual void pause(std::uint32_t milliseconds) = 0;

 protected:
  Clock() = default;
  Clock(const Clock&) = default;
  Clock& operator=(const Clock&) = default;
  ~Clock() = default;
};

// A clock whose month is set by hand (files in memory, test doubles): it
// gives the month it is pointed at and does not wait.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(const std::uint16_t& month) : month_(&month) {}
  [[nodiscard]] std::uint16_t currentMonth() const override { return *month_; }
  void pause(std::uint32_t /*milliseconds*/) override {}

 private:
  const std::uint16_t* month_;
};

}  // namespace lark
