// The line both programs print under their title line.
#pragma once

namespace lark {

#ifdef _WIN32
inline constexpr const char* kCreditLine = "Windows edition by the LARK developers";
#else
inline constexpr const char* kCreditLine = "Linux edition by the LARK developers";
#endif

}  // namespace lark
