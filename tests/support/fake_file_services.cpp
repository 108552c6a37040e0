// The in-memory FileServices of the tests.
#include "support/fake_file_services.h"

#include <algorithm>

namespace lark::testing {

// Keeps files, devices and the standard streams in memory, so a test can set them up, make chosen
// calls fail and look at the result. Most operations first record the call, then ask injected for
// a failure, and only then touch any content, which is why failed calls show up in the counts.
// Written text collects in the handle's entry in open_ and moves to files only at a successful
// close.
void FakeFileServices::failOn(Call call, IoCode code, int nth) { failures_[call].emplace_back(nth, code); }

void FakeFileServices::shortWriteOn(int nth) { shortWrites_.push_back(nth); }

// Each call counts down every failure set for its kind, so an nth of 2 strikes on the second call
// from then on. An entry that has struck is removed and strikes once only. If two strike together,
// the one set last wins.
IoCode FakeFileServices::injected(Call call) {
  IoCode code = kIoOk;
  auto& pending = failures_[call];
  for (auto& [countdown, failure] : pending) {
    if (--countdown == 0) code = failure;
  }
  std::erase_if(pending, [](const auto& entry) { return entry.first <= 0; });
  return code;
}

std::string FakeFileServices::pathOf(FileHandle handle) const {
  if (handle == 0) return "<stdin>";
  if (handle == 1) return "<stdout>";
  auto it = open_.find(handle);
  return it == open_.end() ? "<closed>" : it->second.path;
}

void FakeFileServices::record(Call call, const std::string& path, std::size_t bytes) {
  calls.push_back({call, path, bytes});
}

int FakeFileServices::count(Call call) const {
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [call](const CallRecord& r) { return r.call == call; }));
}

// Gives the sizes as asked for, so a failed or short write appears with its full size.
std::vector<std::size_t> FakeFileServices::writeSizes(const std::string& path) const {
  std::vector<std::size_t> sizes;
  for (const CallRecord& r : calls) {
    if (r.call == Call::Write && r.path == path) sizes.push_back(r.bytes);
  }
  return sizes;
}

IoCode FakeFileServices::openExisting(const char* path, FileHandle* handle, ReadUse use) {
  record(Call::OpenExisting, path);
  if (IoCode code = injected(Call::OpenExisting); code != kIoOk) return code;
  if (!files.contains(path)) return kFileNotFound;
  // A device also needs an entry in files, as the lookup above comes first; without one the answer
  // is kFileNotFound.
  if (use == ReadUse::WholeFile && devices.contains(path)) return kAccessDenied;
  *handle = nextHandle_++;
  open_[*handle].path = path;
  return kIoOk;
}

// Leaves files untouched, so the old content can still be read until the close replaces it.
IoCode FakeFileServices::create(const char* path, FileHandle* handle, FileHandle /*copyOf*/) {
  record(Call::Create, path);
  if (IoCode code = injected(Call::Create); code != kIoOk) return code;
  if (readOnly.contains(path)) return kAccessDenied;
  *handle = nextHandle_++;
  open_[*handle].path = path;
  open_[*handle].writing = true;
  return kIoOk;
}

IoCode FakeFileServices::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  record(Call::Read, pathOf(handle), capacity);
  *bytesRead = 0;
  if (IoCode code = injected(Call::Read); code != kIoOk) return code;
  const std::string* text = &standardInputText;
  std::size_t* position = &stdinPosition_;
  if (handle != 0) {
    auto it = open_.find(handle);
    if (it == open_.end() || it->second.writing) return kAccessDenied;
    text = &files[it->second.path];
    position = &it->second.readPosition;
  }
  // A 300-byte text read with a capacity of 128 gives 128, 128, 44 and then 0. The 0 comes with
  // kIoOk and marks the end of the text.
  std::size_t n = std::min(capacity, text->size() - std::min(*position, text->size()));
  std::copy_n(text->data() + *position, n, buffer);
  *position += n;
  *bytesRead = n;
  // The last record is still the one made at the top of this read.
  calls.back().result = n;
  return kIoOk;
}

IoCode FakeFileServices::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  // Standard error is handled before the recording, so messages neither show up among the counted
  // writes nor use up a countdown. Each line is stored with a plain newline in place of
  // kErrorLineEnd.
  if (handle == standardError()) {
    std::string_view line(reinterpret_cast<const char*>(bytes), count);
    if (line.ends_with(kErrorLineEnd)) line.remove_suffix(kErrorLineEnd.size());
    standardErrorText.append(line).append("\n");
    return kIoOk;
  }
  record(Call::Write, pathOf(handle), count);
  if (IoCode code = injected(Call::Write); code != kIoOk) {
    // Remembered so that the close can refuse to put the content in place.
    if (auto it = open_.find(handle); it != open_.end()) it->second.failedWrite = code;
    return code;
  }
  bool isShort = false;
  // A write that failed above never gets here and does not count toward the nth short write.
  for (int& countdown : shortWrites_) {
    if (--countdown == 0) isShort = true;
  }
  std::erase_if(shortWrites_, [](int countdown) { return countdown <= 0; });
  // A short write loses one byte. An empty write has none to lose, and the unsigned count would
  // wrap around.
  std::size_t taken = isShort && count > 0 ? count - 1 : count;
  std::string text(reinterpret_cast<const char*>(bytes), taken);
  if (handle == 1) {
    standardOutputText += text;
    return isShort && !standardOutputIsDevice ? kDiskWriteError : kIoOk;
  }
  auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writing) return kAccessDenied;
  it->second.written += text;
  // A device swallows the loss silently; for a disk file it is an error that also spoils the
  // close.
  if (isShort && !isCharacterDevice(handle)) {
    it->second.failedWrite = kDiskWriteError;
    return kDiskWriteError;
  }
  return kIoOk;
}

IoCode FakeFileServices::close(FileHandle handle, NewContent end, CommitPlan* /*pending*/) {
  if (end == NewContent::Abandon) {
    // Recorded under its own kind, so count(Call::Close) covers only closes meant to keep the
    // content. The path is looked up before the erase, which would turn it into <closed>.
    record(Call::Abandon, pathOf(handle));
    open_.erase(handle);
    return kIoOk;
  }
  record(Call::Close, pathOf(handle));
  auto it = open_.find(handle);
  if (it == open_.end()) return kIoOk;
  // Copied because the erase ends the entry. The handle is freed before a failure can be injected,
  // so a failing close leaves none open.
  OpenFile file = it->second;
  open_.erase(it);
  if (IoCode code = injected(Call::Close); code != kIoOk) return code;
  if (!file.writing) return kIoOk;
  // As the real services do: after a failed write the old content stays.
  if (file.failedWrite != kIoOk) return file.failedWrite;
  files[file.path] = file.written;
  return kIoOk;
}

IoCode FakeFileServices::remove(const char* path, CommitPlan* /*pending*/) {
  record(Call::Remove, path);
  if (IoCode code = injected(Call::Remove); code != kIoOk) return code;
  if (readOnly.contains(path)) return kAccessDenied;
  if (files.erase(path) == 0) return kFileNotFound;
  return kIoOk;
}

IoCode FakeFileServices::listDirectory(const char* path, NameVisitor& visitor) {
  record(Call::ListDirectory, path);
  if (IoCode code = injected(Call::ListDirectory); code != kIoOk) return code;
  // Only names directly below the path are visited: for D, the file D\A is given as A and D\E\B is
  // passed over. A path with no files under it gives kIoOk and no visits.
  const std::string prefix = std::string(path) + "\\";
  for (const auto& [name, content] : files) {
    if (name.starts_with(prefix) && name.find('\\', prefix.size()) == std::string::npos) {
      visitor.visit(std::string_view(name).substr(prefix.size()));
    }
  }
  return kIoOk;
}

IoCode FakeFileServices::sync(FileHandle handle) {
  record(Call::Sync, pathOf(handle));
  return injected(Call::Sync);
}

IoCode FakeFileServices::examine(FileHandle handle, const char* path, PathAccess* facts) {
  // With no handle, the question is about the path and goes to the base class.
  if (handle == kNoHandle) return FileServices::examine(handle, path, facts);
  *facts = PathAccess{};
  bool device = false;
  if (handle == 0 || handle == 1) {
    // Standard input and output share this one flag.
    device = standardOutputIsDevice;
  } else {
    auto it = open_.find(handle);
    if (it == open_.end()) return kFileNotOpen;
    device = devices.contains(it->second.path);
  }
  *facts = openFileFacts(device ? FileKind::CharacterDevice : FileKind::Regular);
  return kIoOk;
}

}  // namespace lark::testing
