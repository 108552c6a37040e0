// The composite commit steps in the order every system follows; a step is
// done once its last call has made it durable.
#include "shared/platform/system_commit_files.h"

#include "shared/platform/whole_write.h"

namespace lark {

namespace {

// The commit's files are all regular files.
IoCode writeAll(SystemNames& names, SystemFile file, const std::uint8_t* bytes, std::size_t count) {
  auto put = [&](const std::uint8_t* from, std::size_t left, std::size_t* taken) {
    return sys::write(names, file, from, left, taken);
  };
  return writeWhole(bytes, count, put, [] { return false; });
}

// What makes the open journal one that this user's runs did not write. A
// directory is no doubt but a journal that cannot be read (5), as DOS
// refuses to open one; a file the system cannot describe is read as it is.
JournalDoubt doubtAbout(SystemFile file) {
  FileDescription described;
  if (!sys::describe(file, &described)) return JournalDoubt::None;
  switch (described.kind) {
    case FileKind::Regular:
      break;
    case FileKind::Directory:
      return JournalDoubt::None;
    case FileKind::SymbolicLink:
      return JournalDoubt::SymbolicLink;
    case FileKind::CharacterDevice:
    case FileKind::Other:
      return JournalDoubt::NotRegularFile;
  }
  if (!described.ownedByRunner) return JournalDoubt::ForeignOwner;
  if (described.othersMayWrite) return JournalDoubt::OthersMayWrite;
  if (described.links != 1) return JournalDoubt::OtherNames;
  return JournalDoubt::None;
}

// Copies what `in` holds into `out` from its start, through the buffer,
// cuts `out` there and makes it durable.
IoCode copyContent(SystemNames& names, SystemFile in, SystemFile out, std::uint8_t* buffer, std::size_t size) {
  std::uint64_t total = 0;
  for (;;) {
    std::size_t got = 0;
    IoCode code = sys::read(names, in, buffer, size, &got);
    if (code != kIoOk) return code;
    if (got == 0) break;
    code = writeAll(names, out, buffer, got);
    if (code != kIoOk) return code;
    total += got;
  }
  IoCode code = sys::cut(names, out, total);
  return code != kIoOk ? code : sys::sync(names, out);
}

}  // namespace

bool SystemCommitFiles::holdsNewContent(const char* from, const char* to) { return sys::holdsNewContent(from, to); }

IoCode SystemCommitFiles::move(const char* from, const char* to) { return sys::renameOver(names_, from, to); }

IoCode SystemCommitFiles::copyInto(const char* from, const char* to) {
  SystemFile in{};
  IoCode code = sys::openToCopyFrom(names_, from, &in);
  if (code != kIoOk) return code;
  SystemFile out{};
  const IoCode opened = sys::openToCopyInto(names_, to, &out);
  code = opened != kIoOk ? opened : copyContent(names_, in, out, copyBuffer_, sizeof copyBuffer_);
  sys::closeQuietly(in);
  if (opened == kIoOk) {
    IoCode closed = sys::close(names_, out);
    if (code == kIoOk) code = closed;
  }
  return code != kIoOk ? code : erase(from);
}

IoCode SystemCommitFiles::erase(const char* path) { return sys::erase(names_, path); }

IoCode SystemCommitFiles::syncDirectoryNow(const char* path) { return sys::syncDirectoryOf(names_, path); }

bool SystemCommitFiles::shareDirectory(const char* first, const char* second) {
  return sys::shareDirectory(first, second);
}

IoCode SystemCommitFiles::writeJournal(const char* bytes, std::size_t length) {
  SystemPath temporary;
  SystemFile file{};
  IoCode code = sys::createJournalTemporary(names_, &file, &temporary);
  if (code != kIoOk) return code;
  code = writeAll(names_, file, reinterpret_cast<const std::uint8_t*>(bytes), length);
  if (code == kIoOk) code = sys::sync(names_, file);
  IoCode closed = sys::close(names_, file);
  if (code == kIoOk) code = closed;
  if (code == kIoOk) code = sys::putJournalInPlace(names_, temporary);
  if (code != kIoOk) sys::removeTemporary(names_, temporary);
  return code;
}

IoCode SystemCommitFiles::readJournal(char* bytes, std::size_t capacity, std::size_t* length, JournalDoubt* doubt) {
  *length = 0;
  *doubt = JournalDoubt::None;
  SystemFile file{};
  IoCode code = sys::openJournal(names_, &file, doubt);
  if (code != kIoOk) return code;
  *doubt = doubtAbout(file);
  // What is no file of its own is not read at all.
  if (*doubt == JournalDoubt::NotRegularFile || *doubt == JournalDoubt::SymbolicLink) {
    sys::closeQuietly(file);
    return kIoOk;
  }
  while (*length < capacity) {
    std::size_t got = 0;
    code = sys::read(names_, file, reinterpret_cast<std::uint8_t*>(bytes) + *length, capacity - *length, &got);
    if (code != kIoOk || got == 0) break;
    *length += got;
  }
  sys::closeQuietly(file);
  return code;
}

void SystemCommitFiles::addSpellings(const char* path, JournalScope& scope) {
  sys::addJournalSpellings(names_, path, scope);
}

std::size_t SystemCommitFiles::takeFailureWords(char* out, std::size_t capacity) {
  return sys::takeFailedCallWords(names_, out, capacity);
}

}  // namespace lark
