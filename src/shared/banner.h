// The line both programs print under their title line.
#pragma once

namespace lark {

inline constexpr const char* kCreditLine = "Linux edition by the LARK developers";

}  // namespace lark
