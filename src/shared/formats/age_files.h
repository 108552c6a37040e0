// The age-tracking files that pass from LARK-UPD to LARK-AGE and from one
// ageing run to the next: one unsigned 16-bit value per line.
#pragma once

#include <cstdint>

#include "shared/text/run_stop.h"
#include "shared/text/text_file.h"

namespace lark {

inline constexpr const char* kSeenFlagsName = "LARK-AGE.DAT";  // written by LARK-UPD
inline constexpr const char* kAgesName = "LARK-AGE.SYS";       // month line, then ages
inline constexpr const char* kNewAgesName = "LARK-AGE.NEW";    // scratch of one ageing run

// A value line holds 7 bytes at most ("65535" CR LF), one per entry line:
// a file of values larger than this (over 9 million entries), a huge
// sparse one at the name, is refused after reading this far, never read
// whole. Its readers set it as the file's readLimit (one byte more, so
// that readLimitMet tells a file that goes on past it).
inline constexpr std::uint32_t kLargestValueFile = 64 * 1024 * 1024;

// Reads one value line: readInteger, skipLineEnd, checkIo; keeps the low
// 16 bits. Gives 0 at the end of the file, and 0 once the run has stopped
// (the stop stays with the run for the caller's next checked step).
std::uint16_t readAgeValue(TextFile& file);

// Writes one value line: the decimal digits, CR LF, checkIo.
Stop writeAgeValue(TextFile& file, std::uint16_t value);

}  // namespace lark
