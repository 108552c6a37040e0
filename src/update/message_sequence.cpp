// Message file paths, "LARK-UPD.NXT", and opening the message files.
#include "update/message_sequence.h"

#include "shared/formats/settings.h"
#include "shared/run/setup_problems.h"
#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"

namespace lark {

namespace {

constexpr int kNumberOffset = 9;  // "MAIL" + digit + "\M_" before the number
constexpr int kNumberLength = 6;

// Writes the path as the one line of "LARK-UPD.NXT".
Stop writeNextFile(TextFile& next, std::string_view path) {
  LARK_TRY(startNextMessageFile(next, path));
  return closeChecked(next);
}

// mailDir + "MAIL" + last digit + "\M_" + the six digits + ".MES", built in
// place and cut at 81 characters as the joined string would be.
void buildPath(std::string_view mailDir, std::string_view digits, LineString& path) {
  path.assign(mailDir);
  path.append("MAIL");
  path.append(digits.substr(kNumberLength - 1));
  path.append("\\M_");
  path.append(digits);
  path.append(".MES");
}

}  // namespace

Stop readNextFile(Run& run, TextFile& next, LineString& path, IoCode& openCode) {
  // Only its line is read, and only up to the cap of a small file: past
  // it the file has grown (or been swapped for another) since its scan,
  // and the caller stops on readLimitMet.
  next.readUse = ReadUse::AsItComes;
  next.readLimit = kLargestSettingsFile + 1;
  openCode = openForReadingUnchecked(next, kNextMessageName);
  if (openCode == kFileNotFound) return runStop(run);
  // Any other refusal leaves the file closed: the read then stops the run.
  LARK_TRY(readLineChecked(next, path));
  return closeChecked(next);
}

Stop readStartMessage(Run& run, std::string_view mailDir, LineString& path) {
  TextFile next(run);
  IoCode openCode = kIoOk;
  LARK_TRY(readNextFile(run, next, path, openCode));
  if (next.readLimitMet) {
    reportOversizedFile(run, kNextMessageName, kNextMessageFileKind, reportSetupProblem);
    return endForSetupProblems(run);
  }
  if (openCode != kFileNotFound) return {};
  path = firstMessagePath(mailDir);
  return writeNextFile(next, path);
}

bool holdsMessageNumber(std::string_view path, std::string_view mailDir) {
  return path.size() >= mailDir.size() + kNumberOffset + kNumberLength - 1;
}

namespace {

char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal but for the case of letters; the other characters exactly.
bool sameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperLetter(a[i]) != upperLetter(b[i])) return false;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isSetupMessagePath(std::string_view path, std::string_view mailDir) {
  // The pieces in order: mailDir, "MAIL", digit, "\M_", six digits, ".MES".
  constexpr std::size_t kTail = kNumberOffset - 1 + kNumberLength + 4;
  if (path.size() != mailDir.size() + kTail) return false;
  if (!sameWithoutCase(path.substr(0, mailDir.size()), mailDir)) return false;
  const std::string_view tail = path.substr(mailDir.size());
  const std::string_view number = tail.substr(kNumberOffset - 1, kNumberLength);
  for (char c : number) {
    if (!isDigit(c)) return false;
  }
  return sameWithoutCase(tail.substr(0, 4), "MAIL") && tail[4] == number[kNumberLength - 1] &&
         sameWithoutCase(tail.substr(5, 3), "\\M_") && sameWithoutCase(tail.substr(kTail - 4), ".MES");
}

TempString startPathProblem(std::string_view path, std::string_view mailDir) {
  // At most 50 + 81 characters of values: the line stays within 255.
  return concatStrings("LARK-UPD.NXT holds \"", path, "\", not a message of this setup (", mailDir,
                       "MAILn\\M_nnnnnn.MES): set the next message with LARK-UPD --start-at=N");
}

IoCode openMessage(TextFile& messageFile, std::string_view path) {
  // An empty name would stand for standard input; it names no message.
  if (path.empty()) return kFileNotFound;
  // Read in 4 KiB pieces after a first 1 KiB, a header's lines are read
  // in place, none copied.
  messageFile.readSize = kLargestTextRead;
  messageFile.headReadSize = kMessageHeadRead;
  messageFile.readLimit = kMessageReadLimit;
  // A message is read for what it holds now: a pipe the run trusts gives
  // what it holds at once.
  messageFile.readUse = ReadUse::AsItComes;
  return openForReadingUnchecked(messageFile, LineString(path));
}

bool messageExists(TextFile& messageFile, std::string_view path) {
  return openMessage(messageFile, path) != kFileNotFound;
}

void nextMessageName(std::string_view path, std::string_view mailDir, LineString& next) {
  // Both are read as the 81-character strings that hold them; the number's
  // six characters stand right after the directory and "MAIL" + digit + "\M_".
  const std::string_view given = path.substr(0, kLineLength);
  const std::string_view directory = mailDir.substr(0, kLineLength);
  const std::size_t start = directory.size() + static_cast<std::size_t>(kNumberOffset) - 1;
  // A character the path lacks counts as "0", so the result keeps its shape.
  char digits[kNumberLength];
  for (int k = 0; k < kNumberLength; ++k) {
    const std::size_t at = start + static_cast<std::size_t>(k);
    digits[k] = at < given.size() ? given[at] : '0';
  }

  // Only a "9" carries; any other character becomes the next character code.
  for (int k = kNumberLength - 1; k >= 0; --k) {
    if (digits[k] != '9') {
      digits[k] = static_cast<char>(static_cast<unsigned char>(digits[k]) + 1);
      break;
    }
    digits[k] = '0';
  }
  buildPath(directory, std::string_view(digits, kNumberLength), next);
}

void messagePathOf(std::string_view mailDir, std::int32_t number, LineString& path) {
  char digits[kNumberLength];
  for (int k = kNumberLength - 1; k >= 0; --k, number /= 10) digits[k] = static_cast<char>('0' + number % 10);
  buildPath(mailDir, std::string_view(digits, kNumberLength), path);
}

TempString firstMessagePath(std::string_view mailDir) { return concatStrings(mailDir, kFirstMessageTail); }

std::string_view messageNumberText(std::string_view path, std::string_view mailDir) {
  const std::size_t at = mailDir.size() + kNumberOffset - 1;
  return at < path.size() ? path.substr(at, kNumberLength) : std::string_view();
}

bool messageNumberOf(std::string_view path, std::string_view mailDir, std::int32_t& number) {
  const std::string_view digits = messageNumberText(path, mailDir);
  if (digits.size() < kNumberLength) return false;
  number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

Stop startNextMessageFile(TextFile& next, std::string_view path) {
  LARK_TRY(openForWritingChecked(next, kNextMessageName));
  return writeLineChecked(next, LineString(path));
}

Stop saveNextMessage(Run& run, std::string_view path) {
  TextFile next(run);
  return writeNextFile(next, LineString(path));
}

}  // namespace lark
