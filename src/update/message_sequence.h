// The message files in number order: their paths, the file "LARK-UPD.NXT"
// that records where the next walk starts, and opening a message file.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/text/bounded_string.h"
#include "shared/text/run_stop.h"
#include "shared/text/text_file.h"

namespace lark {

inline constexpr const char* kNextMessageName = "LARK-UPD.NXT";
// Appended to the mail directory for the first walk: message number 100.
inline constexpr const char* kFirstMessageTail = "MAIL0\\M_000100.MES";

// The path a walk starts at when "LARK-UPD.NXT" is not there: message 100.
TempString firstMessagePath(std::string_view mailDir);

// Opens "LARK-UPD.NXT" as next and reads its first line into path, as a
// run reads it, then closes it. openCode is the code of the open, taken:
// kFileNotFound when the file is not there (nothing is read); after any
// other failure the read stops the run, and next stays open. No more than
// a small file's cap is read (kLargestSettingsFile): next.readLimitMet
// tells that the line went on past it.
Stop readNextFile(Run& run, TextFile& next, LineString& path, IoCode& openCode);

// The path to start with: the first line of "LARK-UPD.NXT", or the first
// message path when that file does not exist, in which case the file is
// created holding it.
Stop readStartMessage(Run& run, std::string_view mailDir, LineString& path);

// True when the path holds the six characters of a message number at the
// place where paths built with this mail directory hold them.
bool holdsMessageNumber(std::string_view path, std::string_view mailDir);

// True when the path names a message of this setup: mailDir as written
// (letters in either case), "MAIL", the number's last digit, "\M_", six
// digits, ".MES" (letters in either case), and nothing else. A start path
// of any other form would be opened as it stands (another user's file, a
// file outside the mail directory) or would walk nowhere.
bool isSetupMessagePath(std::string_view path, std::string_view mailDir);

// The words for a start path that is no message of this setup: the path
// read, the form of this setup's, and the option that writes one.
TempString startPathProblem(std::string_view path, std::string_view mailDir);

// The most of any one message that is read: far beyond any header block
// (a routing line is some 80 bytes), and small enough that no message (a
// device, a pipe, a sparse file of a terabyte) can hold a run. Past it a
// message reads as ended.
inline constexpr std::uint32_t kMessageReadLimit = 64 * 1024;

// What the first read of a message asks for: the routing lines of a
// message forwarded a dozen times and the start of the line after them,
// with room to spare. A message is mostly text after its head; the bytes
// not asked for are neither copied by the system nor looked at, and a
// longer head costs one more read, of 4 KiB.
inline constexpr std::uint16_t kMessageHeadRead = 1024;

// Opens messageFile for reading at the path, to be read in place and no
// further than kMessageReadLimit, whatever the name opens as: a pipe gives
// the bytes it holds at that moment, a device what it gives within the
// limit. Gives the code of the open; an empty path is a file not found.
IoCode openMessage(TextFile& messageFile, std::string_view path);

// Opens the message as openMessage does. False only when the open reports
// file not found (or the path is empty); on any other failure the file is
// left closed and the caller's first read stops the run.
bool messageExists(TextFile& messageFile, std::string_view path);

// The path of the message number after the one in path: the six characters
// at length(mailDir) + 9 counted up by one with carry, 999999 wrapping to
// 000000, the subdirectory digit being the new last digit.
// REQUIRES: holdsMessageNumber(path, mailDir).
void nextMessageName(std::string_view path, std::string_view mailDir, LineString& next);

// Message numbers run from 000000 to 999999; 000000 follows 999999.
inline constexpr std::int32_t kMessageNumbers = 1000000;

// The path of a message number as the walk builds it: mailDir + "MAIL" +
// its last digit + "\M_" + its six digits + ".MES".
// REQUIRES: 0 <= number < kMessageNumbers.
void messagePathOf(std::string_view mailDir, std::int32_t number, LineString& path);

// The six characters where paths built with this mail directory hold the
// message number, fewer when the path ends before them.
std::string_view messageNumberText(std::string_view path, std::string_view mailDir);

// The message number of the path: true when the six characters where paths
// built with this mail directory hold it are all digits.
bool messageNumberOf(std::string_view path, std::string_view mailDir, std::int32_t& number);

// Makes "LARK-UPD.NXT" hold the path as its one line.
Stop saveNextMessage(Run& run, std::string_view path);
// Opens "LARK-UPD.NXT" for writing in next and writes the path as its one
// line; the caller closes it, alone or together with other files.
Stop startNextMessageFile(TextFile& next, std::string_view path);

}  // namespace lark
