// TextFile: a DOS text file read through a 128-byte buffer (in larger
// pieces where readSize says so) and written in 4 KiB blocks (the console in
// 128-byte ones), with the line, Ctrl-Z, number and field-width rules both
// programs rely on.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shared/platform/file_services.h"
#include "shared/text/bounded_string.h"

namespace lark {

inline constexpr int kTextBufferSize = 128;
// A file whose readSize is raised reads up to this many bytes at a time.
inline constexpr int kLargestTextRead = 4096;
// A named file that is no device is written in blocks of this many bytes:
// every rewrite goes to a temporary first, so nothing depends on how its
// text is cut into writes, and each write is a system call.
inline constexpr int kDiskWriteBlock = kLargestTextRead;
inline constexpr int kFileNameCapacity = 79;
inline constexpr char kCtrlZ = 26;

enum class FileState : std::uint8_t { Unnamed, Closed, OpenForReading, OpenForWriting };

// When written text reaches the operating system: in blocks and at the
// close (disk files, and standard output redirected to one), or also at the
// end of every write statement (the console and other character devices).
enum class Delivery : std::uint8_t { InBlocks, PerStatement };

struct Run;

// A file of one run: every step on it sets that run's code, heeds its stop
// and goes through its services.
struct TextFile {
  constexpr explicit TextFile(Run& run) : run(&run) {}
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  Run* run;  // never null

  BoundedString<kFileNameCapacity> name;  // empty: a standard stream
  FileState state = FileState::Unnamed;
  FileHandle handle = kNoHandle;
  std::uint8_t buffer[kLargestTextRead] = {};
  std::uint16_t position = 0;  // next byte to read
  std::uint16_t count = 0;     // bytes held
  // How many bytes a read asks for: the 128-byte block, or more for a file
  // read in place line by line (readLineStart), whose lines should seldom
  // cross the end of the buffer.
  std::uint16_t readSize = kTextBufferSize;
  // How many bytes the first read after an open asks for, when not 0: a
  // file of which mostly the head is wanted (a message's routing lines)
  // takes no more than that from the system at first, readSize afterwards.
  // Kept from open to open, like readSize.
  std::uint16_t headReadSize = 0;
  // How many bytes a write passes on at a time: kDiskWriteBlock for a named
  // file that is no device; 128 for the standard streams and devices, which
  // get their text as the DOS program gave it.
  std::uint16_t writeBlock = kTextBufferSize;
  // How many bytes of the file are read at most, 0 for no limit. Past them
  // the file reads as ended, as if nothing followed; readLimitMet tells
  // that a read wanted more. Kept from open to open, like readSize.
  std::uint32_t readLimit = 0;
  // What an open for reading is for: a file read whole, a regular file or
  // refused (5), unless its reader takes what comes (a message, the
  // settings, LARK-UPD.NXT; see ReadUse). Kept from open to open.
  ReadUse readUse = ReadUse::WholeFile;
  std::uint32_t bytesRead = 0;  // since the open
  bool readLimitMet = false;
  Delivery delivery = Delivery::InBlocks;
  // Set when text meant for this file was dropped because a code was
  // pending; such a file is never put in place of the old one.
  bool textDropped = false;
  // The code of the latest open of this name that failed, so that a read
  // that finds the file not open can tell why.
  IoCode openFailure = kIoOk;
};

// Opens both standard streams of the run (Run::standardInput, opened and
// never read, and Run::standardOutput, the console every report line goes
// to); called once at program start.
void openStandardStreams(Run& run);

// Naming, opening, closing. These act whether or not a code is pending.
void nameFile(TextFile& file, std::string_view name);  // keeps the first 79
void openForReading(TextFile& file);
void openForWriting(TextFile& file);
// openForWriting of a copy of source, a file open for reading: the copy
// takes source's permission bits, as private as what it copies.
void openCopyForWriting(TextFile& file, const TextFile& source);
void closeFile(TextFile& file);
// Closes two or three (kMaxFilesTogether) named files open for writing as
// one step: what all hold is passed on and made durable before any
// replaces its old content, and the replacements follow each other
// directly, in the order given. Text dropped from any keeps every old
// file. Any other group is closed one by one. When consumed is given, the
// file it names is the input the files replace: it is erased right after
// the last replacement, as part of the same step.
// REQUIRES: files is not empty, and all are files of one run.
void closeFilesTogether(std::span<TextFile* const> files, TextFile* consumed);
inline void closeFilesTogether(TextFile& first, TextFile& second, TextFile* consumed) {
  TextFile* const pair[] = {&first, &second};
  closeFilesTogether(pair, consumed);
}
void eraseFile(TextFile& file);

// Reading. While a code is pending these do nothing: no byte is consumed,
// readString gives an empty string, readInteger 0, atEndOfFile false.
bool atEndOfFile(TextFile& file);
void readInto(TextFile& file, char* dest, int capacity, int* length);
template <int Capacity>
void readString(TextFile& file, BoundedString<Capacity>& dest) {
  char chars[Capacity];
  int length = 0;
  readInto(file, chars, Capacity, &length);
  dest.assign(std::string_view(chars, static_cast<std::size_t>(length)));
}
// Gives what readInto would put in dest (capacity characters at most, up
// to the line's CR or Ctrl-Z), read in place in the file's buffer when
// all of them are held there, or else copied into dest. The rest of the
// line and its end stay unread: skipLineEnd takes them. Either way the view
// holds only until the file is read again (atEndOfFile included).
std::string_view readLineStart(TextFile& file, char* dest, int capacity);
void skipLineEnd(TextFile& file);
// Reads up to capacity bytes as they stand in the file, line ends and
// Ctrl-Z included, for a copy byte for byte; gives how many, 0 at the
// physical end (and while a code is pending).
int readBytes(TextFile& file, char* dest, int capacity);
// Skips as skipLineEnd does; true when what it skipped before the line end
// held a character other than a blank (text that a cut line lost).
bool skipLineEndNotingText(TextFile& file);
std::int32_t readInteger(TextFile& file);

// Writing. While a code is pending these write nothing.
void writeString(TextFile& file, std::string_view s, std::int16_t width = 0);
void writeInteger(TextFile& file, std::int32_t value, std::int16_t width = 0);
void writeReal(TextFile& file, long double x, std::int16_t width, std::int16_t decimals);
void writeLineEnd(TextFile& file);
void endWrite(TextFile& file);

}  // namespace lark
