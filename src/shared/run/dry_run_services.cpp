// A dry run's files: names the run wrote or deleted, their content in
// chained blocks, and the handles open on them.
#include "shared/run/dry_run_services.h"

#include <cstring>

#include "shared/text/error_report.h"

namespace lark {

namespace {

// Far above the handles of any services below.
constexpr FileHandle kHeldHandleBase = 0x40000000;

constexpr std::string_view kStoreFull = "more written than a dry run holds in memory (8 MiB)";

// Only ASCII a to z and the backslash are folded; other bytes must match exactly. So
// "sub\lark.dat" and "SUB/LARK.DAT" name one file.
char folded(char c) {
  if (c == '\\') return '/';
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The names as both platforms find files: upper and lower case alike, and
// a backslash the same as a slash.
bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (folded(*a) != folded(*b)) return false;
  }
  // The loop ends as soon as either name does, so this holds only when both ended together: "MAIL"
  // and "MAIL0" differ here.
  return *a == *b;
}

// A path longer than kFileNameCapacity is cut there; the array's extra char leaves room for the
// terminator.
void keepPath(char (&dest)[kFileNameCapacity + 1], const char* path) {
  std::size_t n = std::strlen(path);
  if (n > kFileNameCapacity) n = kFileNameCapacity;
  std::memcpy(dest, path, n);
  dest[n] = '\0';
}

}  // namespace

DryRunServices::DryRunServices(FileServices& below, DryRunStore& store, Run& run)
    : FileServicesWrapper(below, /*changesFiles=*/false), store_(store), run_(run) {
  // A record is made afresh as it is taken (fileFor, claimHandle): the
  // tables need only say that none is taken.
  store_.freeBlocks = 0;
  // Blocks are numbered upwards from usedBlocks, so zero here makes all of them available again
  // without touching their memory.
  store_.usedBlocks = 0;
  store_.filesInUse = 0;
  for (DryRunStore::Handle& slot : store_.handles) slot.inUse = false;
}

// Tells the two kinds of handle apart: one outside the held range, or whose slot is not in use,
// gives nullptr, and the callers then pass the call to the services below.
DryRunStore::Handle* DryRunServices::held(FileHandle handle) {
  int index = handle - kHeldHandleBase;
  if (index < 0 || index >= kDryRunHandles || !store_.handles[index].inUse) return nullptr;
  return &store_.handles[index];
}

const DryRunStore::Handle* DryRunServices::held(FileHandle handle) const {
  return const_cast<DryRunServices*>(this)->held(handle);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

// Returns the record of a deleted name too, so callers must look at its deleted flag. nullptr
// means the run has neither written nor deleted the name, and the disk still speaks for it.
DryRunStore::File* DryRunServices::findFile(const char* path) {
  for (int i = 0; i < store_.filesInUse; ++i) {
    if (sameName(store_.files[i].path, path)) return &store_.files[i];
  }
  return nullptr;
}

DryRunStore::File* DryRunServices::fileFor(const char* path) {
  if (DryRunStore::File* known = findFile(path)) return known;
  // Deleted names keep their records and count towards this limit as well.
  if (store_.filesInUse == kDryRunFiles) return nullptr;
  DryRunStore::File& file = store_.files[store_.filesInUse++];
  file = DryRunStore::File{};
  keepPath(file.path, path);
  return &file;
}

// Resets the whole slot, so nothing of its last use (position, failure, content) carries over.
// With no slot free, *handle is left alone; the callers have set it to kNoHandle before.
DryRunStore::Handle* DryRunServices::claimHandle(FileHandle* handle) {
  for (int i = 0; i < kDryRunHandles; ++i) {
    DryRunStore::Handle& slot = store_.handles[i];
    if (slot.inUse) continue;
    slot = DryRunStore::Handle{};
    slot.inUse = true;
    *handle = kHeldHandleBase + i;
    return &slot;
  }
  return nullptr;
}

// Hands out given-back blocks first, then untouched ones, and 0 when neither is left.
std::uint32_t DryRunServices::takeBlock() {
  std::uint32_t block = store_.freeBlocks;
  if (block != 0) {
    store_.freeBlocks = store_.nextBlock[block - 1];
  } else if (store_.usedBlocks < kDryRunBlocks) {
    block = ++store_.usedBlocks;
  } else {
    return 0;
  }
  // The link still holds its place in the free chain, or whatever the storage held; a reader must
  // find 0 after the last block.
  store_.nextBlock[block - 1] = 0;
  return block;
}

// Gives back a whole chain in one step by hanging the free chain on its last block. With content 3
// to 7 and free chain head 5, block 7 now links to 5 and the head becomes 3.
void DryRunServices::release(DryRunStore::Content& content) {
  if (content.first != 0) {
    store_.nextBlock[content.last - 1] = store_.freeBlocks;
    store_.freeBlocks = content.first;
  }
  content = DryRunStore::Content{};
}

// Content that a reader still has open stays where it is; a dry run can
// afford to leave it unused.
void DryRunServices::releaseUnlessRead(DryRunStore::File& file) {
  // Handles name their file by index, so the record's place in the table is what to compare.
  const int index = static_cast<int>(&file - store_.files);
  for (const DryRunStore::Handle& slot : store_.handles) {
    if (slot.inUse && !slot.writing && slot.file == index) {
      // The reader's handle has its own copy of first and size; were the blocks freed, a later
      // write could take and overwrite them under it. Forgetting them here keeps them out of the
      // free chain.
      file.content = DryRunStore::Content{};
      return;
    }
  }
  release(file.content);
}

IoCode DryRunServices::openExisting(const char* path, FileHandle* handle, ReadUse use) {
  *handle = kNoHandle;
  DryRunStore::File* file = findFile(path);
  // A file the dry run wrote lives in memory, whole.
  if (file == nullptr) return inner().openExisting(path, handle, use);
  // The record hides a file of that name still on the disk.
  if (file->deleted) return kFileNotFound;
  DryRunStore::Handle* slot = claimHandle(handle);
  if (slot == nullptr) return kTooManyOpenFiles;
  slot->file = static_cast<int>(file - store_.files);
  // A copy, so this reader keeps the content as it was at the open, even if the name is replaced
  // or deleted meanwhile.
  slot->content = file->content;
  slot->block = file->content.first;
  return kIoOk;
}

// Nothing changes under the name until close commits the content: an open of it before then still
// finds the old file.
IoCode DryRunServices::create(const char* path, FileHandle* handle, FileHandle /*copyOf*/) {
  *handle = kNoHandle;
  DryRunStore::Handle* slot = claimHandle(handle);
  if (slot == nullptr) return kTooManyOpenFiles;
  slot->writing = true;
  keepPath(slot->path, path);
  return kIoOk;
}

IoCode DryRunServices::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) {
  DryRunStore::Handle* slot = held(handle);
  if (slot == nullptr) return inner().read(handle, buffer, capacity, bytesRead);
  *bytesRead = 0;
  if (slot->writing) return kNotOpenForReading;
  // Each turn copies up to the nearest of block end, content end and buffer end. With size 5000,
  // position 4000 and capacity 2000, the first turn copies 96 bytes and the second 904, and the
  // call gives 1000.
  while (*bytesRead < capacity && slot->position < slot->content.size) {
    std::size_t offset = slot->position % kDryRunBlockSize;
    std::size_t n = kDryRunBlockSize - offset;
    if (n > slot->content.size - slot->position) n = slot->content.size - slot->position;
    if (n > capacity - *bytesRead) n = capacity - *bytesRead;
    std::memcpy(buffer + *bytesRead, store_.blocks[slot->block - 1] + offset, n);
    *bytesRead += n;
    slot->position += n;
    // After a last block that is exactly full this becomes 0, which is never used as an index,
    // since position has then reached size.
    if (slot->position % kDryRunBlockSize == 0) slot->block = store_.nextBlock[slot->block - 1];
  }
  return kIoOk;
}

IoCode DryRunServices::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  DryRunStore::Handle* slot = held(handle);
  if (slot == nullptr) return inner().write(handle, bytes, count);
  if (!slot->writing) return kNotOpenForWriting;
  // The first failure sticks: later writes add nothing, and close sees it.
  if (slot->failure != kIoOk) return slot->failure;
  DryRunStore::Content& content = slot->content;
  for (std::size_t done = 0; done < count;) {
    std::size_t offset = content.size % kDryRunBlockSize;
    // True for empty content and for a full last block: a block is taken only when a byte needs
    // it, so an empty file holds none.
    if (offset == 0) {
      std::uint32_t block = takeBlock();
      if (block == 0) {
        slot->failure = kDiskWriteError;
        noteFailureReason(run_, kDiskWriteError, kStoreFull);
        return slot->failure;
      }
      if (content.first == 0) {
        content.first = block;
      } else {
        store_.nextBlock[content.last - 1] = block;
      }
      content.last = block;
    }
    std::size_t n = kDryRunBlockSize - offset;
    if (n > count - done) n = count - done;
    std::memcpy(store_.blocks[content.last - 1] + offset, bytes + done, n);
    content.size += n;
    done += n;
  }
  return kIoOk;
}

// A written file replaces what its name held, for the rest of the run.
IoCode DryRunServices::commit(DryRunStore::Handle& slot) {
  DryRunStore::File* file = fileFor(slot.path);
  if (file == nullptr) {
    release(slot.content);
    return kTooManyOpenFiles;
  }
  // Must come before the new content is stored, or the old chain would be lost without being given
  // back.
  releaseUnlessRead(*file);
  file->deleted = false;
  file->content = slot.content;
  // The blocks now belong to the file's record; the slot must not keep a second claim on them that
  // a release could free.
  slot.content = DryRunStore::Content{};
  return kIoOk;
}

IoCode DryRunServices::close(FileHandle handle, NewContent end, CommitPlan* pending) {
  DryRunStore::Handle* slot = held(handle);
  if (slot == nullptr) return inner().close(handle, end, pending);
  IoCode code = kIoOk;
  if (slot->writing) {
    // As on a disk: after a failed write the old content stays, and the
    // write's code is given again by a close that meant to keep it.
    const bool keep = end == NewContent::Keep;
    if (keep && slot->failure == kIoOk) {
      code = commit(*slot);
    } else {
      release(slot->content);
      if (keep) code = slot->failure;
    }
  }
  // The slot is given back even when the commit or an earlier write failed.
  slot->inUse = false;
  return code;
}

IoCode DryRunServices::remove(const char* path, CommitPlan* /*pending*/) {
  DryRunStore::File* file = findFile(path);
  if (file == nullptr) {
    // A file of the disk is deleted only in memory; whether it could be
    // opened tells whether it is there.
    FileHandle probe = kNoHandle;
    IoCode code = inner().openExisting(path, &probe);
    if (code != kIoOk) return code;
    (void)inner().close(probe);
    // A record is made only after the probe succeeded, so a missing name uses up none of the
    // table.
    file = fileFor(path);
    if (file == nullptr) return kTooManyOpenFiles;
  } else if (file->deleted) {
    return kFileNotFound;
  }
  releaseUnlessRead(*file);
  file->deleted = true;
  return kIoOk;
}

IoCode DryRunServices::sync(FileHandle handle) { return held(handle) != nullptr ? kIoOk : inner().sync(handle); }

IoCode DryRunServices::examine(FileHandle handle, const char* path, PathAccess* facts) {
  if (handle == kNoHandle || held(handle) == nullptr) return inner().examine(handle, path, facts);
  *facts = openFileFacts(FileKind::Regular);
  return kIoOk;
}

IoCode DryRunServices::setupLock(SetupLockUse use, const char* databasePath, SetupLockAttempt* attempt) {
  if (use != SetupLockUse::Release) return inner().setupLock(use, databasePath, attempt);
  for (DryRunStore::Handle& slot : store_.handles) {
    // Only writers own their blocks; what a reader sees belongs to a file's record.
    if (slot.inUse && slot.writing) release(slot.content);
    slot.inUse = false;
  }
  // Set before the write, so a second Release adds no second line, even if the first could not be
  // written.
  if (!noted_) {
    noted_ = true;
    char line[kDryRunNote.size() + 2];
    std::memcpy(line, kDryRunNote.data(), kDryRunNote.size());
    line[kDryRunNote.size()] = '\r';
    line[kDryRunNote.size() + 1] = '\n';
    (void)inner().write(FileServices::standardOutput(), reinterpret_cast<const std::uint8_t*>(line), sizeof line);
  }
  return inner().setupLock(SetupLockUse::Release, databasePath, attempt);
}

void startDryRun(Run& run, DryRunState& dryRun) {
  // run.services() is evaluated before useServices replaces it, so the wrapper stands over the
  // services the run had. It keeps references to the store and the run, and both must outlive it.
  run.useServices(dryRun.services.emplace(run.services(), dryRun.store, run));
}

}  // namespace lark
