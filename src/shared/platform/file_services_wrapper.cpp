// The forwarding of every FileServices call to the wrapped services.
#include "shared/platform/file_services_wrapper.h"

namespace lark {

// Calls run on the wrapped services, which fill the caller's out-parameters and give the result
// code themselves; handles pass through untranslated, so one opened here is the wrapped services'
// own number.
IoCode FileServicesWrapper::openExisting(const char* path, FileHandle* handle, ReadUse use) {
  return inner_.openExisting(path, handle, use);
}

// copyOf is passed on as it came, so a handle given here must be one the wrapped services know;
// kNoHandle, the default, goes through too.
IoCode FileServicesWrapper::create(const char* path, FileHandle* handle, FileHandle copyOf) {
  return inner_.create(path, handle, copyOf);
}

IoCode FileServicesWrapper::read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                                 std::size_t* bytesRead) {
  return inner_.read(handle, buffer, capacity, bytesRead);
}

IoCode FileServicesWrapper::write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) {
  return inner_.write(handle, bytes, count);
}

// Both defaulted arguments are handed on explicitly; left out here, a caller's end or pending
// would be lost to the inner defaults.
IoCode FileServicesWrapper::close(FileHandle handle, NewContent end, CommitPlan* pending) {
  return inner_.close(handle, end, pending);
}

IoCode FileServicesWrapper::remove(const char* path, CommitPlan* pending) { return inner_.remove(path, pending); }

IoCode FileServicesWrapper::listDirectory(const char* path, NameVisitor& visitor) {
  return inner_.listDirectory(path, visitor);
}

IoCode FileServicesWrapper::sync(FileHandle handle) { return inner_.sync(handle); }

IoCode FileServicesWrapper::setupLock(SetupLockUse use, const char* databasePath, SetupLockAttempt* attempt) {
  return inner_.setupLock(use, databasePath, attempt);
}

// The reference is to the inner clock itself, so wrapper and wrapped services share one time.
Clock& FileServicesWrapper::clock() { return inner_.clock(); }

IoCode FileServicesWrapper::examine(FileHandle handle, const char* path, PathAccess* facts) {
  return inner_.examine(handle, path, facts);
}

IoCode FileServicesWrapper::changeWorkingDirectory(const char* path) { return inner_.changeWorkingDirectory(path); }

}  // namespace lark
