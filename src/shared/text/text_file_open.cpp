// Naming, opening, closing and erasing TextFiles, and the standard streams.
#include <cstring>

#include "shared/platform/paired_commit.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"
#include "shared/text/text_file_internal.h"

namespace lark {

namespace {

// Clears only what belongs to a single open. readSize, headReadSize, readLimit and readUse are
// left alone, because callers set them before the open. delivery and writeBlock fall back to
// blocks of 128 bytes until openWriting has a handle it can ask about.
void resetBuffer(TextFile& file) {
  file.position = 0;
  file.count = 0;
  file.bytesRead = 0;
  file.readLimitMet = false;
  file.textDropped = false;
  file.delivery = Delivery::InBlocks;
  file.writeBlock = kTextBufferSize;
}

// The common part of both opens: the checks before the operating system is
// asked. Returns false when the open ends there. A run that took a keyboard
// break opens nothing: it is on its way to its end, and the end abandons
// what is open.
bool prepareOpen(TextFile& file, FileStep step) {
  if (runStopped(*file.run)) return false;
  if (file.state == FileState::Unnamed) {
    detail::fail(file, step, kFileNotNamed);
    return false;
  }
  // Must come before resetBuffer: closing passes on the text still held, which a count of 0 would
  // lose, and releases the old handle before the open overwrites it. A code set by this close does
  // not stop the open.
  if (file.state != FileState::Closed) closeFile(file);
  resetBuffer(file);
  return true;
}

// The name stays, so the same file can be opened again without nameFile. textDropped and
// openFailure also keep their values until a later step resets them.
void markClosed(TextFile& file) {
  file.state = FileState::Closed;
  file.handle = kNoHandle;
  file.position = 0;
  file.count = 0;
}

bool isNamedWriter(const TextFile& file) { return file.state == FileState::OpenForWriting && !file.name.empty(); }

// Returns nothing so that an open can end with "return openFailed(...)". The state becomes Closed,
// not Unnamed, so another open of the same name may be tried.
void openFailed(TextFile& file, FileStep step, IoCode code) {
  file.state = FileState::Closed;
  file.handle = kNoHandle;
  file.openFailure = code;
  detail::fail(file, step, code);
}

}  // namespace

namespace detail {

void fail(const TextFile& file, FileStep step, IoCode code) {
  setIoError(*file.run, code);
  noteFailedStep(step, file, code);
}

void namePath(const TextFile& file, char (&path)[kFileNameCapacity + 1]) {
  auto n = static_cast<std::size_t>(file.name.length());
  // The name holds at most kFileNameCapacity characters, so the NUL lands at index 79 at the
  // latest, the last element of path.
  std::memcpy(path, file.name.data(), n);
  path[n] = '\0';
}

}  // namespace detail

void openStandardStreams(Run& run) {
  // Naming has to come first even with an empty name: prepareOpen refuses an Unnamed file, and the
  // empty name is what selects the standard handle.
  nameFile(run.standardInput, "");
  openForReading(run.standardInput);
  nameFile(run.standardOutput, "");
  openForWriting(run.standardOutput);
}

// A file that is open must be closed first: the handle is overwritten here without a close, and
// text still in the buffer is not passed on.
void nameFile(TextFile& file, std::string_view name) {
  file.name.assign(name);
  file.state = FileState::Closed;
  file.handle = kNoHandle;
  file.openFailure = kIoOk;
}

void openForReading(TextFile& file) {
  if (!prepareOpen(file, FileStep::Open)) return;
  FileServices& services = file.run->services();
  FileHandle handle = kNoHandle;
  if (file.name.empty()) {
    handle = FileServices::standardInput();
  } else {
    char path[kFileNameCapacity + 1];
    detail::namePath(file, path);
    IoCode code = services.openExisting(path, &handle, file.readUse);
    if (code != kIoOk) return openFailed(file, FileStep::Open, code);
  }
  file.handle = handle;
  file.state = FileState::OpenForReading;
  file.openFailure = kIoOk;
}

namespace {

void openWriting(TextFile& file, FileHandle copyOf) {
  if (!prepareOpen(file, FileStep::OpenForWriting)) return;
  FileServices& services = file.run->services();
  FileHandle handle = kNoHandle;
  if (file.name.empty()) {
    handle = FileServices::standardOutput();
  } else {
    char path[kFileNameCapacity + 1];
    detail::namePath(file, path);
    IoCode code = services.create(path, &handle, copyOf);
    if (code != kIoOk) return openFailed(file, FileStep::OpenForWriting, code);
    // Each named writer is registered with its run. When the list takes no more, the new handle is
    // abandoned, so the old content stays, and the open fails as a whole.
    if (!file.run->openWriters.add(handle)) {
      services.close(handle, NewContent::Abandon);
      return openFailed(file, FileStep::OpenForWriting, kTooManyOpenFiles);
    }
  }
  file.handle = handle;
  file.state = FileState::OpenForWriting;
  file.openFailure = kIoOk;
  // Three outcomes: a character device gets its text after every statement in 128-byte blocks, a
  // named disk file gets 4096-byte blocks, and standard output redirected to a file keeps the
  // defaults, 128 bytes and InBlocks.
  if (services.isCharacterDevice(handle)) {
    file.delivery = Delivery::PerStatement;
  } else if (!file.name.empty()) {
    file.writeBlock = kDiskWriteBlock;
  }
}

}  // namespace

void openForWriting(TextFile& file) { openWriting(file, kNoHandle); }

void openCopyForWriting(TextFile& file, const TextFile& source) { openWriting(file, source.handle); }

void closeFile(TextFile& file) {
  // The standard streams are passed on at the end, whatever ended the run.
  if (runStopped(*file.run) && !file.name.empty()) return;
  if (file.state != FileState::OpenForReading && file.state != FileState::OpenForWriting) {
    detail::fail(file, FileStep::Close, kFileNotOpen);
    return;
  }
  FileServices& services = file.run->services();
  if (file.state == FileState::OpenForWriting) {
    IoCode code = detail::passOn(file);
    if (code != kIoOk) detail::fail(file, FileStep::Write, code);
  }
  // The standard streams stay open for the rest of the process.
  if (!file.name.empty()) {
    if (file.state == FileState::OpenForWriting && file.textDropped) {
      // Text meant for it was lost: the old content stays.
      services.close(file.handle, NewContent::Abandon);
    } else {
      IoCode code = services.close(file.handle);
      if (code != kIoOk) detail::fail(file, FileStep::Finish, code);
    }
    // Needs the handle, so it runs before markClosed clears it. A file open for reading comes
    // through here too, though its handle was never added.
    file.run->openWriters.drop(file.handle);
  }
  markClosed(file);
}

namespace {

// True for a group closeTogether takes as one: named writers, no two alike.
bool closesAsOne(std::span<TextFile* const> files) {
  // The upper bound also protects the handles array in closeFilesTogether, which has
  // kMaxFilesTogether elements.
  if (files.size() < 2 || files.size() > static_cast<std::size_t>(kMaxFilesTogether)) return false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!isNamedWriter(*files[i])) return false;
    // Compares each file with the earlier ones only, which covers every pair: for three files 1-0,
    // 2-0 and 2-1. A file listed twice would have its handle closed twice.
    for (std::size_t j = 0; j < i; ++j) {
      if (files[i] == files[j]) return false;
    }
  }
  return true;
}

}  // namespace

void closeFilesTogether(std::span<TextFile* const> files, TextFile* consumed) {
  Run& run = *files.front()->run;
  if (runStopped(run)) return;
  char consumedPath[kFileNameCapacity + 1];
  if (consumed != nullptr) detail::namePath(*consumed, consumedPath);
  if (!closesAsOne(files)) {
    for (TextFile* file : files) closeFile(*file);
    // The input survives unless no code is pending after the closes; a code set before the call
    // keeps it as well.
    if (consumed != nullptr && lastIoError(run) == kIoOk) eraseFile(*consumed);
    return;
  }
  bool dropped = false;
  FileHandle handles[kMaxFilesTogether];
  for (std::size_t i = 0; i < files.size(); ++i) {
    TextFile& file = *files[i];
    IoCode code = detail::passOn(file);
    if (code != kIoOk) detail::fail(file, FileStep::Write, code);
    dropped = dropped || file.textDropped;
    handles[i] = file.handle;
  }
  FileServices& services = run.services();
  if (dropped) {
    // Nothing is replaced on this path, so the consumed file is not erased either.
    for (TextFile* file : files) services.close(file->handle, NewContent::Abandon);
  } else {
    // A consumed file with an empty name counts as none here, while the one-by-one path above
    // reports it through eraseFile as not found.
    const bool named = consumed != nullptr && consumedPath[0] != '\0';
    IoCode code =
        closeTogether(services, std::span<const FileHandle>(handles, files.size()), named ? consumedPath : nullptr);
    if (code != kIoOk) {
      setIoError(run, code);
      // closesAsOne guarantees at least two files, so files[1] exists. For a group of three the
      // report still names the first two.
      noteFailedPair(*files[0], *files[1], code);
    }
  }
  // Runs whether the group was replaced, abandoned or failed: the handles are given up in each
  // case and must not stay registered.
  for (TextFile* file : files) {
    run.openWriters.drop(file->handle);
    markClosed(*file);
  }
}

// Works from the name alone: the file need not have been opened, and its state and handle are left
// as they were.
void eraseFile(TextFile& file) {
  if (runStopped(*file.run)) return;
  if (file.name.empty()) {
    // No file of an empty name can exist.
    detail::fail(file, FileStep::Delete, kFileNotFound);
    return;
  }
  char path[kFileNameCapacity + 1];
  detail::namePath(file, path);
  IoCode code = file.run->services().remove(path);
  if (code != kIoOk) detail::fail(file, FileStep::Delete, code);
}

}  // namespace lark
