// The text-file and string paths allocate nothing: this test program counts
// every allocation made while a step runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "shared/platform/file_services_wrapper.h"
#include "shared/run/command_line.h"
#include "shared/run/dry_run_services.h"
#include "shared/text/bounded_string.h"
#include "shared/text/error_report.h"
#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/fake_file_services.h"
#include "support/working_dir.h"

namespace {

// Shared by the replaced operators, AllocationCount and Uncounted::pause. Allocations made while
// this is false are served but not counted.
bool gCounting = false;
int gAllocations = 0;

// Counts before it allocates, so a failed attempt is counted too. Memory that code takes with
// malloc directly does not pass through here and is not seen. A size of 0 becomes 1 because
// malloc(0) may return null, which would look like a failure.
void* allocate(std::size_t size) {
  if (gCounting) ++gAllocations;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Does not go through allocate, which throws on failure; this form has to return null instead.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  if (gCounting) ++gAllocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Each form of new above takes its memory from malloc, so each form of delete has to give it back
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace lark {
namespace {

using testing::FakeFileServices;
using testing::InsideScratchDir;

// Counts the allocations of the steps it runs, and only those.
class AllocationCount {
 public:
  // Starts the one shared total again from 0, so two counts must not be alive at the same time.
  AllocationCount() {
    gAllocations = 0;
    gCounting = true;
  }
  ~AllocationCount() { gCounting = false; }
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  // Called before the checks that follow, so that what they and the test framework allocate stays
  // out of the total.
  int stop() {  // NOLINT(readability-convert-member-functions-to-static): ends this count
    gCounting = false;
    return gAllocations;
  }
};

// Forwards to the fake, not counting what the fake itself allocates (its
// record of the calls, the text of standard error); the other calls are
// forwarded as they are.
class Uncounted final : public FileServicesWrapper {
 public:
  explicit Uncounted(FakeFileServices& fake) : FileServicesWrapper(fake) {}
  Uncounted(const Uncounted&) = delete;
  Uncounted& operator=(const Uncounted&) = delete;

  IoCode openExisting(const char* path, FileHandle* handle, ReadUse use = ReadUse::AsItComes) override {
    // The qualified name calls the forwarding of the base class; without it the call would come
    // back to this override without end.
    return pause([&] { return FileServicesWrapper::openExisting(path, handle, use); });
  }
  IoCode create(const char* path, FileHandle* handle, FileHandle copyOf = kNoHandle) override {
    return pause([&] { return FileServicesWrapper::create(path, handle, copyOf); });
  }
  IoCode read(FileHandle handle, std::uint8_t* buffer, std::size_t capacity, std::size_t* bytesRead) override {
    return pause([&] { return FileServicesWrapper::read(handle, buffer, capacity, bytesRead); });
  }
  IoCode write(FileHandle handle, const std::uint8_t* bytes, std::size_t count) override {
    return pause([&] { return FileServicesWrapper::write(handle, bytes, count); });
  }
  IoCode close(FileHandle handle, NewContent end = NewContent::Keep, CommitPlan* pending = nullptr) override {
    return pause([&] { return FileServicesWrapper::close(handle, end, pending); });
  }
  IoCode remove(const char* path, CommitPlan* pending = nullptr) override {
    return pause([&] { return FileServicesWrapper::remove(path, pending); });
  }
  // The count also rests while the visitor is called, so an allocation made by the visitor does
  // not show.
  IoCode listDirectory(const char* path, NameVisitor& visitor) override {
    return pause([&] { return FileServicesWrapper::listDirectory(path, visitor); });
  }
  IoCode sync(FileHandle handle) override {
    return pause([&] { return FileServicesWrapper::sync(handle); });
  }

 private:
  template <typename Step>
  static IoCode pause(Step step) {
    // The earlier state is put back, not simply true, so a call made outside a count does not
    // switch counting on.
    bool was = gCounting;
    gCounting = false;
    IoCode code = step();
    gCounting = was;
    return code;
  }
};

// The pointer itself is volatile, so the store to it must happen and the compiler may not leave
// out the new whose result it keeps.
std::string* volatile gKept = nullptr;

// Guards the tests below against a count that would see nothing.
TEST(NoHeap, TheCountSeesAnAllocation) {
  AllocationCount count;
  // The string object is one allocation and its 100 characters normally a second, so the test asks
  // for at least one and not for an exact number.
  gKept = new std::string(100, 'x');
  EXPECT_GE(count.stop(), 1);
  delete gKept;
}

// Writes a file, reads it back, erases it: every kind of text-file step.
void roundTrip(Run& run, const char* name, const char* missing) {
  // The streams must be open before the console line at the end of this function is written.
  openStandardStreams(run);
  TextFile file{run};
  nameFile(file, name);
  openForWriting(file);
  for (int i = 0; i < 40; ++i) {
    writeString(file, "@ QQ1AAA  QQ1AAA.#RGN.ST.CTRY.CONT", 2);
    writeInteger(file, -i, 4);
    writeReal(file, 100.0L * (1.0L / 3.0L), 3, 0);
    writeLineEnd(file);
    endWrite(file);
  }
  closeFile(file);
  openForReading(file);
  BoundedString<81> line;
  while (!atEndOfFile(file)) {
    readString(file, line);
    skipLineEnd(file);
  }
  closeFile(file);
  // The first line begins with '@', so this read meets text that is no number; its result is
  // dropped, as only the allocations on that path matter.
  openForReading(file);
  (void)readInteger(file);
  closeFile(file);
  eraseFile(file);
  TextFile absent{run};
  nameFile(absent, missing);
  // This open fails and leaves an error in the run. Taking it out right after is what lets the
  // callers expect kIoOk at the end.
  openForReading(absent);
  (void)takeIoError(run);
  writeString(run.standardOutput, "*** console line");
  writeLineEnd(run.standardOutput);
  closeFile(run.standardOutput);
}

TEST(NoHeap, TextFileStepsOnRealFiles) {
  InsideScratchDir inside;
  lark::Run run{platformFileServices()};
  // The count starts only here because the scratch directory and the run are set up first and may
  // allocate.
  AllocationCount count;
  roundTrip(run, "DATA.TXT", "NODIR/MISSING.TXT");
  EXPECT_EQ(count.stop(), 0);
  EXPECT_EQ(lastIoError(run), kIoOk);
  EXPECT_FALSE(inside.dir().exists("DATA.TXT"));
}

TEST(NoHeap, TextFileStepsThemselves) {
  FakeFileServices fake;
  Uncounted services(fake);
  lark::Run run{services};
  AllocationCount count;
  roundTrip(run, "DATA.TXT", "MISSING.TXT");
  EXPECT_EQ(count.stop(), 0);
  EXPECT_EQ(lastIoError(run), kIoOk);
  // Shows that the steps did reach the fake; a count of 0 would mean little if no file call had
  // been made.
  EXPECT_GT(fake.calls.size(), 10u);
}

// A dry run holds what it writes in its fixed store; the line on standard
// error is put together in fixed storage too.
TEST(NoHeap, DryRunAndTheErrorReport) {
  FakeFileServices fake;
  Uncounted services(fake);
  lark::Run run{services};
  // Static storage, so the store of the dry run takes neither heap memory nor room on the stack.
  static DryRunState dryRun;
  AllocationCount count;
  startDryRun(run, dryRun);
  roundTrip(run, "DATA.TXT", "MISSING.TXT");
  TextFile absent{run};
  nameFile(absent, "MISSING.TXT");
  openForReading(absent);
  reportErrorStop(run, takeIoError(run));
  EXPECT_EQ(count.stop(), 0);
  EXPECT_FALSE(fake.files.contains("DATA.TXT"));
}

TEST(NoHeap, CommandLine) {
  // Arrays and not literals, because argv holds pointers to characters that may be changed.
  char name[] = "LARK-UPD";
  char check[] = "--check";
  char directory[] = "-C/srv/bbs";
  char* argv[] = {name, check, directory, nullptr};
  AllocationCount count;
  CommandLine line = parseCommandLine(3, argv);
  EXPECT_EQ(count.stop(), 0);
  EXPECT_EQ(line.mode, RunMode::Check);
}

TEST(NoHeap, StringOperations) {
  // Made before the count starts, since 200 characters need an allocation of their own.
  const std::string text(200, 'a');
  const std::string_view two00 = text;
  AllocationCount count;
  BoundedString<81> line(two00);
  // The line holds 81 characters, so the x would come after 81 + 200 = 281 others. It falls beyond
  // what a TempString holds and is cut off, which is why findSubstring gives 0 below.
  TempString joined = concatStrings(line, two00, "x");
  TempString part = substring(joined, 70, 30);
  std::int16_t at = findSubstring("x", joined);
  bool same = stringsEqual(part, "a");
  // The part has the 30 characters asked for, all of them 'a', so it differs from "a", and with
  // the "b" added the length is 31.
  line = concatStrings(part, "b");
  int allocations = count.stop();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(at, 0);
  EXPECT_FALSE(same);
  EXPECT_EQ(line.length(), 31);
}

}  // namespace
}  // namespace lark
