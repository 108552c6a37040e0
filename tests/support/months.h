// Month numbers built from today's, as the programs read the local date, so
// that tests of stored months hold in whatever month they run.
#pragma once

#include <ctime>

namespace lark::testing {

// Today's month, 1 to 12.
inline int thisMonth() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local.tm_mon + 1;
}

// The month number `back` months before today's.
inline int monthsAgo(int back) { return ((thisMonth() - 1 - back) % 12 + 12) % 12 + 1; }

}  // namespace lark::testing
