// The end of a run as a value: every step that may end the run gives one,
// and its caller hands it up unchanged to the program's main, which ends.
#pragma once

#include <cstdint>

#include "shared/platform/io_codes.h"

namespace lark {

class [[nodiscard]] Stop {
 public:
  enum class Kind : std::uint8_t { None, End, Error };

  // The run goes on.
  constexpr Stop() = default;
  // The run ends with this exit status and no report line.
  static constexpr Stop end(int status) { return {Kind::End, status, 0, 0}; }
  // The error stop: the code is the status, the place goes in the report.
  static constexpr Stop error(IoCode code, std::uint16_t sourceFile, std::uint16_t line) {
    return {Kind::Error, code, sourceFile, line};
  }

  // True when the run is to end here.
  constexpr explicit operator bool() const { return kind_ != Kind::None; }
  [[nodiscard]] constexpr Kind kind() const { return kind_; }
  [[nodiscard]] constexpr int status() const { return status_; }
  [[nodiscard]] constexpr std::uint16_t sourceFile() const { return sourceFile_; }
  [[nodiscard]] constexpr std::uint16_t line() const { return line_; }

 private:
  constexpr Stop(Kind kind, int status, std::uint16_t sourceFile, std::uint16_t line)
      : kind_(kind), status_(status), sourceFile_(sourceFile), line_(line) {}

  Kind kind_ = Kind::None;
  int status_ = 0;
  std::uint16_t sourceFile_ = 0;
  std::uint16_t line_ = 0;
};

}  // namespace lark

// Hands a stop of the step up to the caller; the run goes on otherwise.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): a return from the caller needs a macro.
#define LARK_TRY(step)                                    \
  do {                                                    \
    if (::lark::Stop stop_ = (step); stop_) return stop_; \
  } while (false)
