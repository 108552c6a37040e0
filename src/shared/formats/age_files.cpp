// Value lines of the age-tracking files.
#include "shared/formats/age_files.h"

#include "shared/text/io_error.h"

namespace lark {

std::uint16_t readAgeValue(TextFile& file) {
  // The low 16 bits are kept without any range test: -1 reads as 65535.
  auto value = static_cast<std::uint16_t>(static_cast<std::uint32_t>(readInteger(file)));
  skipLineEnd(file);
  (void)checkIo(*file.run);
  return value;
}

Stop writeAgeValue(TextFile& file, std::uint16_t value) {
  writeInteger(file, static_cast<std::int32_t>(value));
  writeLineEnd(file);
  return checkIo(*file.run);
}

}  // namespace lark
