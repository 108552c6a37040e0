// The cycle fuzzer's directory in memory. Storage is assigned and traded,
// never dropped, so each file keeps the room it once needed.
#include "memory_directory.h"

#include <cstring>

// Like the rest of the harness, outside the coverage that guides the
// fuzzer and AddressSanitizer's checks of its own loads (see cycle_fuzz.cpp).
#pragma clang attribute push(__attribute__((no_sanitize("coverage", "address"))), apply_to = function)

namespace lark::fuzzing {

namespace {

// Compared here rather than by memcmp, whose interception would hand every
// name and file the harness compares to the fuzzer as a comparison of the
// programs'; eight bytes at a time, as a file can be long.
bool sameBytes(const char* a, const char* b, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);  // a load, not a call
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool sameBytes(const char* a, std::string_view b) { return sameBytes(a, b.data(), b.size()); }

// FNV-1a: names are told apart by one number before any byte is compared.
std::uint64_t keyOf(const char* name, std::size_t length) {
  std::uint64_t key = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < length; ++i) key = (key ^ static_cast<unsigned char>(name[i])) * 0x100000001b3ULL;
  return key;
}

std::uint64_t keyOf(std::string_view name) { return keyOf(name.data(), name.size()); }

std::size_t lengthOf(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

Bytes::Bytes(std::size_t room) : data_(new char[room]), room_(room) {}

Bytes::~Bytes() { delete[] data_; }

void Bytes::makeRoom(std::size_t count) {
  if (count <= room_) return;
  std::size_t room = room_ * 2;
  if (room < count) room = count;
  char* bigger = new char[room];
  std::memcpy(bigger, data_, size_);
  delete[] data_;
  data_ = bigger;
  room_ = room;
}

void Bytes::assign(const char* bytes, std::size_t count) {
  makeRoom(count);
  if (count > 0) std::memmove(data_, bytes, count);
  size_ = count;
}

void Bytes::append(const char* bytes, std::size_t count) {
  makeRoom(size_ + count);
  if (count > 0) std::memcpy(data_ + size_, bytes, count);
  size_ += count;
}

void Bytes::swap(Bytes& other) {
  char* const data = data_;
  const std::size_t size = size_;
  const std::size_t room = room_;
  data_ = other.data_;
  size_ = other.size_;
  room_ = other.room_;
  other.data_ = data;
  other.size_ = size;
  other.room_ = room;
}

bool Bytes::operator==(const Bytes& other) const {
  return size_ == other.size_ && sameBytes(data_, other.data_, size_);
}

MemoryDirectory::MemoryDirectory() = default;

std::string_view MemoryDirectory::console() const { return console_.view(); }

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
    file.directoryKey = source.directoryKey;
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
    bool held = false;
    for (const Handle& slot : handles_) held = held || (slot.number != kNoHandle && slot.file == i);
    if (held) continue;
    std::memcpy(file.path, path.data(), path.size());
    file.path[path.size()] = '\0';
    file.pathLength = path.size();
    file.directoryLength = kNoDirectory;
    for (std::size_t at = path.size(); at > 0; --at) {
      if (path[at - 1] == '\\') {
        file.directoryLength = at - 1;
        break;
      }
    }
    file.directoryKey = file.directoryLength == kNoDirectory ? 0 : keyOf(path.data(), file.directoryLength);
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

const Bytes* MemoryDirectory::find(std::string_view path) const {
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
    const Bytes* theirs = inPlace ? &same.content : other.find(name);
    if (theirs == nullptr || !(*theirs == file.content)) return false;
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

IoCode MemoryDirectory::openExisting(const char* path, FileHandle* handle, ReadUse /*use*/) {
  return open(std::string_view(path, lengthOf(path)), false, handle);
}

IoCode MemoryDirectory::create(const char* path, FileHandle* handle, FileHandle /*copyOf*/) {
  return open(std::string_view(path, lengthOf(path)), true, handle);
}

IoCode MemoryDirectory::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  *bytesRead = 0;
  if (handle == standardInput()) return kIoOk;  // an empty standard input
  Handle* slot = handleOf(handle);
  if (slot == nullptr || slot->writing) return kAccessDenied;
  const File& file = files_[slot->file];
  if (!file.present) return kIoOk;  // deleted while open: nothing more to read
  const std::string_view content = file.content.view();
  const std::size_t left = slot->position < content.size() ? content.size() - slot->position : 0;
  const std::size_t n = capacity < left ? capacity : left;
  if (n > 0) std::memcpy(buffer, content.data() + slot->position, n);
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

IoCode MemoryDirectory::close(FileHandle handle, NewContent end, CommitPlan* /*pending*/) {
  Handle* slot = handleOf(handle);
  if (slot == nullptr) return kIoOk;
  slot->number = kNoHandle;
  if (!slot->writing || end == NewContent::Abandon) return kIoOk;
  File& file = files_[slot->file];
  file.present = true;
  file.content.swap(slot->written);  // both keep their room
  return kIoOk;
}

IoCode MemoryDirectory::remove(const char* path, CommitPlan* /*pending*/) {
  const int slot = slotOf(std::string_view(path, lengthOf(path)));
  if (slot < 0) return kFileNotFound;
  files_[slot].present = false;
  return kIoOk;
}

IoCode MemoryDirectory::listDirectory(const char* path, NameVisitor& visitor) {
  const std::size_t length = lengthOf(path);
  const std::uint64_t key = keyOf(path, length);
  for (int i = 0; i < named_; ++i) {
    const File& file = files_[i];
    if (file.present && file.directoryLength == length && file.directoryKey == key &&
        sameBytes(file.path, path, length)) {
      visitor.visit(std::string_view(file.path + length + 1, file.pathLength - length - 1));
    }
  }
  return kIoOk;
}

}  // namespace lark::fuzzing

#pragma clang attribute pop
