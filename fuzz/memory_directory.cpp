// The cycle fuzzer's directory in memory. Strings are assigned and swapped,
// never dropped, so each keeps the room it once needed.
#include "memory_directory.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Like the rest of the harness, outside the coverage that guides the
// fuzzer (see cycle_fuzz.cpp).
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)

namespace lark::fuzzing {

namespace {

// Compared byte by byte here rather than by memcmp, whose interception
// would hand every name the harness looks up to the fuzzer as a comparison
// of the programs'.
bool sameBytes(const char* a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// FNV-1a: names are told apart by one number before any byte is compared.
std::uint64_t keyOf(std::string_view name) {
  std::uint64_t key = 0xcbf29ce484222325ULL;
  for (char c : name) key = (key ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return key;
}

}  // namespace

MemoryDirectory::MemoryDirectory() {
  for (File& file : files_) file.content.reserve(kReservedContent);
  for (Handle& slot : handles_) slot.written.reserve(kReservedContent);
  console_.reserve(kReservedContent);
}

bool MemoryDirectory::File::isNamed(std::string_view name, std::uint64_t nameKey) const {
  return key == nameKey && pathLength == name.size() && sameBytes(path, name);
}

void MemoryDirectory::copyFrom(const MemoryDirectory& other) {
  for (int i = 0; i < other.named_ || i < named_; ++i) {
    File& file = files_[i];
    const File& source = other.files_[i];
    // Names too where no file is, so that a name stays in one slot.
    std::memcpy(file.path, source.path, source.pathLength + 1);
    file.pathLength = source.pathLength;
    file.directoryLength = source.directoryLength;
    file.key = source.key;
    file.present = source.present;
    if (source.present) file.content.assign(source.content);
  }
  named_ = other.named_;
  for (Handle& slot : handles_) slot.number = kNoHandle;
  nextHandle_ = 3;
  console_.clear();
  month = other.month;
}

void MemoryDirectory::clear() {
  for (int i = 0; i < named_; ++i) {
    files_[i].present = false;
    files_[i].pathLength = 0;
    files_[i].path[0] = '\0';
  }
  named_ = 0;
  for (Handle& slot : handles_) slot.number = kNoHandle;
  nextHandle_ = 3;
  console_.clear();
}

int MemoryDirectory::slotOf(std::string_view path) const {
  const std::uint64_t key = keyOf(path);
  for (int i = 0; i < named_; ++i) {
    if (files_[i].present && files_[i].isNamed(path, key)) return i;
  }
  return -1;
}

int MemoryDirectory::slotFor(std::string_view path) {
  // A name has one slot at most: a file being created keeps its slot's
  // name before it is there.
  const std::uint64_t key = keyOf(path);
  for (int i = 0; i < named_; ++i) {
    if (files_[i].isNamed(path, key)) return i;
  }
  if (path.size() > kMemoryPathCapacity) return -1;
  for (int i = 0; i < kMemoryFiles; ++i) {
    File& file = files_[i];
    if (file.present) continue;
    // A slot that a handle still holds stays its own.
    const bool held = std::any_of(std::begin(handles_), std::end(handles_),
                                  [i](const Handle& slot) { return slot.number != kNoHandle && slot.file == i; });
    if (held) continue;
    path.copy(file.path, path.size());
    file.path[path.size()] = '\0';
    file.pathLength = path.size();
    const std::size_t lastBackslash = path.rfind('\\');
    file.directoryLength = lastBackslash == std::string_view::npos ? kNoDirectory : lastBackslash;
    file.key = key;
    file.content.clear();
    if (i >= named_) named_ = i + 1;
    return i;
  }
  return -1;
}

void MemoryDirectory::put(std::string_view path, std::string_view content) {
  const int slot = slotFor(path);
  if (slot < 0) __builtin_trap();  // more files than a cycle makes: the harness is wrong
  files_[slot].present = true;
  files_[slot].content.assign(content);
}

void MemoryDirectory::erase(std::string_view path) {
  if (const int slot = slotOf(path); slot >= 0) files_[slot].present = false;
}

const std::string* MemoryDirectory::find(std::string_view path) const {
  const int slot = slotOf(path);
  return slot < 0 ? nullptr : &files_[slot].content;
}

bool MemoryDirectory::sameFilesAs(const MemoryDirectory& other) const {
  int count = 0;
  for (int i = 0; i < named_; ++i) {
    const File& file = files_[i];
    if (!file.present) continue;
    ++count;
    // A copy holds each name in the slot it had: looked up only when not.
    const std::string_view name(file.path, file.pathLength);
    const File& same = other.files_[i];
    const bool inPlace = i < other.named_ && same.present && same.isNamed(name, file.key);
    const std::string* theirs = inPlace ? &same.content : other.find(name);
    if (theirs == nullptr || *theirs != file.content) return false;
  }
  for (int i = 0; i < other.named_; ++i) {
    if (other.files_[i].present) --count;
  }
  return count == 0;
}

MemoryDirectory::Handle* MemoryDirectory::handleOf(FileHandle handle) {
  if (handle < 3) return nullptr;
  for (Handle& slot : handles_) {
    if (slot.number == handle) return &slot;
  }
  return nullptr;
}

IoCode MemoryDirectory::open(std::string_view path, bool writing, FileHandle* handle) {
  Handle* free = nullptr;
  for (Handle& slot : handles_) {
    if (slot.number == kNoHandle) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) return kTooManyOpenFiles;
  const int file = writing ? slotFor(path) : slotOf(path);
  if (file < 0) return writing ? kTooManyOpenFiles : kFileNotFound;
  free->number = nextHandle_++;
  free->file = file;
  free->writing = writing;
  free->position = 0;
  free->written.clear();
  *handle = free->number;
  return kIoOk;
}

IoCode MemoryDirectory::openExisting(const char* path, FileHandle* handle) { return open(path, false, handle); }

IoCode MemoryDirectory::create(const char* path, FileHandle* handle, FileHandle /*copyOf*/) {
  return open(path, true, handle);
}

IoCode MemoryDirectory::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  *bytesRead = 0;
  if (handle == standardInput()) return kIoOk;  // an empty standard input
  Handle* slot = handleOf(handle);
  if (slot == nullptr || slot->writing) return kAccessDenied;
  const File& file = files_[slot->file];
  if (!file.present) return kIoOk;  // deleted while open: nothing more to read
  const std::size_t left = file.content.size() - std::min(slot->position, file.content.size());
  const std::size_t n = std::min(capacity, left);
  std::memcpy(buffer, file.content.data() + slot->position, n);
  slot->position += n;
  *bytesRead = n;
  return kIoOk;
}

IoCode MemoryDirectory::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  if (handle == standardOutput()) {
    console_.append(text, count);
    return kIoOk;
  }
  if (handle == standardError()) return kIoOk;  // the messages of a stop, which the harness does not read
  Handle* slot = handleOf(handle);
  if (slot == nullptr || !slot->writing) return kAccessDenied;
  slot->written.append(text, count);
  return kIoOk;
}

IoCode MemoryDirectory::close(FileHandle handle) {
  Handle* slot = handleOf(handle);
  if (slot == nullptr) return kIoOk;
  slot->number = kNoHandle;
  if (!slot->writing) return kIoOk;
  File& file = files_[slot->file];
  file.present = true;
  std::swap(file.content, slot->written);  // both strings keep their room
  return kIoOk;
}

void MemoryDirectory::abandon(FileHandle handle) {
  if (Handle* slot = handleOf(handle)) slot->number = kNoHandle;
}

IoCode MemoryDirectory::remove(const char* path) {
  const int slot = slotOf(path);
  if (slot < 0) return kFileNotFound;
  files_[slot].present = false;
  return kIoOk;
}

IoCode MemoryDirectory::listDirectory(const char* path, NameVisitor& visitor) {
  const std::string_view directory(path);
  for (int i = 0; i < named_; ++i) {
    const File& file = files_[i];
    if (file.present && file.directoryLength == directory.size() && sameBytes(file.path, directory)) {
      visitor.visit(std::string_view(file.path, file.pathLength).substr(directory.size() + 1));
    }
  }
  return kIoOk;
}

}  // namespace lark::fuzzing

#pragma clang attribute pop
