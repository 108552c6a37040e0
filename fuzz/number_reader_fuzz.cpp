// Fuzzes readInteger against the number rules as written down: separators
// skipped across lines, one token up to the next separator, its first 32
// characters converted (sign, decimal or "$" hexadecimal, range), code 106
// and 0 for anything else, and nothing read past a Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "memory_file.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace {

using namespace lark;
using fuzzing::MemoryFile;
using fuzzing::require;

constexpr std::size_t kConverted = 32;

bool separator(unsigned char c) { return c <= 32; }

int digitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of a token, or nothing when the token is not a number.
std::optional<std::int32_t> expectedValue(std::string_view token) {
  token = token.substr(0, kConverted);
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  const bool hex = !token.empty() && token[0] == '$';
  if (hex) token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : token) {
    int digit = digitValue(c, hex);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (magnitude > (hex ? 0xFFFFFFFFULL : 2147483647ULL)) return std::nullopt;
  }
  // The 32-bit pattern, negated as a pattern.
  auto pattern = static_cast<std::uint32_t>(magnitude);
  if (negative) pattern = 0U - pattern;
  return static_cast<std::int32_t>(pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::string_view text = all.substr(0, all.find(static_cast<char>(kCtrlZ)));

  MemoryFile memory;
  memory.data = data;
  memory.size = size;
  Run run{memory};
  TextFile file{run};
  nameFile(file, "NUMBERS");
  openForReading(file);

  std::size_t at = 0;  // where the rules say the reader stands
  while (at < text.size()) {
    std::int32_t value = readInteger(file);
    IoCode code = takeIoError(run);
    while (at < text.size() && separator(static_cast<unsigned char>(text[at]))) ++at;
    std::size_t end = at;
    while (end < text.size() && !separator(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at) {
      require(value == 0 && code == kIoOk);
    } else {
      std::optional<std::int32_t> expected = expectedValue(text.substr(at, end - at));
      require(expected ? value == *expected && code == kIoOk : value == 0 && code == kInvalidNumber);
    }
    at = end;
    require(memory.consumed(file) == at);
  }
  require(atEndOfFile(file));
  require(readInteger(file) == 0 && takeIoError(run) == kIoOk);
  closeFile(file);
  return 0;
}
