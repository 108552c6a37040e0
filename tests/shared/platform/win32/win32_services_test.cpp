// The Win32 file services on real files: the device flag, rewrites that
// keep the old content until the close, the codes of refusals, and
// standard output written as bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "shared/platform/paired_commit.h"
#include "shared/platform/win32/win32_file_services.h"
#include "shared/platform/win32/win32_process_events.h"
#include "shared/run/setup_lock.h"
#include "shared/text/io_error.h"
#include "shared/text/run_context.h"
#include "shared/text/text_file.h"
#include "support/listed_names.h"
#include "support/test_platform.h"
#include "support/working_dir.h"

namespace lark {
namespace {

using testing::InsideScratchDir;

std::string temporaryName(const std::string& name) {
  return name + ".LARK-TMP." + std::to_string(GetCurrentProcessId());
}

class Win32Services : public ::testing::Test {
 protected:
  IoCode writeBytes(FileHandle handle, const std::string& bytes) {
    return services.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  IoCode rewrite(const char* path, const std::string& bytes) {
    FileHandle handle = kNoHandle;
    IoCode code = services.create(path, &handle);
    if (code != kIoOk) return code;
    code = writeBytes(handle, bytes);
    IoCode closed = services.close(handle);
    return code != kIoOk ? code : closed;
  }
  [[nodiscard]] const testing::ScratchDir& dir() const { return inside_.dir(); }

  InsideScratchDir inside_;
  Win32FileServices services;
  lark::Run run_{platformFileServices()};  // the run of the steps above the services
};

TEST_F(Win32Services, TheOldContentStaysUntilTheClose) {
  dir().write("LARK.DAT", "old\r\n");
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create("lark.dat", &handle), kIoOk);  // names are case-blind on Windows itself
  EXPECT_FALSE(services.isCharacterDevice(handle));
  ASSERT_EQ(writeBytes(handle, "new content\r\n"), kIoOk);
  ASSERT_EQ(services.sync(handle), kIoOk);
  EXPECT_EQ(dir().read("LARK.DAT"), "old\r\n");
  EXPECT_EQ(dir().listing(), "LARK.DAT " + temporaryName("lark.dat"));
  ASSERT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(dir().read("LARK.DAT"), "new content\r\n");
  EXPECT_EQ(dir().listing(), "LARK.DAT");
}

TEST_F(Win32Services, ANewFileAppearsOnlyAtTheClose) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create("SUB\\NEW.DAT", &handle), kPathNotFound);
  dir().makeDir("SUB");
  ASSERT_EQ(services.create("SUB\\NEW.DAT", &handle), kIoOk);
  ASSERT_EQ(writeBytes(handle, "A\r\nB\n"), kIoOk);
  EXPECT_FALSE(dir().exists("SUB/NEW.DAT"));
  ASSERT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(dir().read("SUB/NEW.DAT"), "A\r\nB\n");  // bytes as given: no newline translation
  EXPECT_EQ(dir().listing("SUB"), "NEW.DAT");
}

TEST_F(Win32Services, AbandoningKeepsTheOldFileAndLeavesNoTemporary) {
  dir().write("A.DAT", "old A\r\n");
  dir().write("B.DAT", "old B\r\n");
  FileHandle a = kNoHandle;
  FileHandle b = kNoHandle;
  ASSERT_EQ(services.create("A.DAT", &a), kIoOk);
  ASSERT_EQ(services.create("B.DAT", &b), kIoOk);
  ASSERT_EQ(writeBytes(a, "new A\r\n"), kIoOk);
  ASSERT_EQ(writeBytes(b, "new B\r\n"), kIoOk);
  services.close(a, NewContent::Abandon);
  EXPECT_EQ(dir().listing(), "A.DAT B.DAT " + temporaryName("B.DAT"));
  services.close(b, NewContent::Abandon);
  EXPECT_EQ(dir().read("A.DAT"), "old A\r\n");
  EXPECT_EQ(dir().read("B.DAT"), "old B\r\n");
  EXPECT_EQ(dir().listing(), "A.DAT B.DAT");
}

// The database and its ages are replaced together, through the journal:
// both new contents are complete before it is written, and a refused second
// move (its target turned into a directory meanwhile) leaves the first
// replaced, the second's new content and the journal in place, so that the
// next run finishes the commit.
TEST_F(Win32Services, TwoFilesClosedTogetherAreReplacedThroughTheJournal) {
  for (bool refuseSecond : {false, true}) {
    SCOPED_TRACE(refuseSecond ? "second move refused" : "both moved");
    dir().write("A.DAT", "old A\r\n");
    dir().write("B.DAT", "old B\r\n");
    FileHandle a = kNoHandle;
    FileHandle b = kNoHandle;
    ASSERT_EQ(services.create("A.DAT", &a), kIoOk);
    ASSERT_EQ(services.create("B.DAT", &b), kIoOk);
    ASSERT_EQ(writeBytes(a, "new A\r\n"), kIoOk);
    ASSERT_EQ(writeBytes(b, "new B\r\n"), kIoOk);
    if (refuseSecond) {
      ASSERT_TRUE(DeleteFileA("B.DAT"));
      ASSERT_TRUE(CreateDirectoryA("B.DAT", nullptr));
    }
    const FileHandle both[] = {a, b};
    EXPECT_EQ(closeTogether(services, both, nullptr), refuseSecond ? kAccessDenied : kIoOk);
    EXPECT_EQ(dir().read("A.DAT"), "new A\r\n");
    if (refuseSecond) {
      EXPECT_EQ(dir().listing(), "A.DAT B.DAT " + temporaryName("B.DAT") + " LARK.JNL");
      static JournalScope scope;  // fixed storage, as the programs keep it
      static CommitPlan plan;
      scope.clear();
      CommitFiles& files = *services.commitFiles();
      files.addSpellings("A.DAT", scope);
      files.addSpellings("B.DAT", scope);
      EXPECT_EQ(findInterruptedCommit(files, &plan, scope).state, InterruptedCommit::Pending);
      ASSERT_TRUE(RemoveDirectoryA("B.DAT"));
      EXPECT_EQ(finishInterruptedCommit(files, &plan, scope), kIoOk);
    }
    EXPECT_EQ(dir().read("B.DAT"), "new B\r\n");
    EXPECT_EQ(dir().listing(), "A.DAT B.DAT");
  }
}

// A file with another hard link keeps its identity: its new content waits
// in a staging file and is copied into it at the close.
TEST_F(Win32Services, AHardLinkedFileKeepsItsIdentityAndItsOldContentUntilTheClose) {
  dir().write("LARK.DAT", "old content\r\n");
  ASSERT_TRUE(CreateHardLinkA("OTHER.DAT", "LARK.DAT", nullptr));
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create("LARK.DAT", &handle), kIoOk);
  ASSERT_EQ(writeBytes(handle, "new\r\n"), kIoOk);
  EXPECT_EQ(dir().read("OTHER.DAT"), "old content\r\n");
  ASSERT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(dir().read("LARK.DAT"), "new\r\n");
  EXPECT_EQ(dir().read("OTHER.DAT"), "new\r\n");
  EXPECT_EQ(dir().listing(), "LARK.DAT OTHER.DAT");
}

// The setup lock of a directory keeps a second run out: it gives up at once
// here, with its line and status 75, while this process holds the lock file
// open as a run holds it, in the working directory or in the database's.
// Once that handle closes, the file is gone. (The death test's child runs
// this body up to the statement too, and finds the lock held: only the
// parent's open succeeds.)
TEST_F(Win32Services, TheSetupLockKeepsASecondRunOut) {
  struct Held {
    const wchar_t* lockFile;
    const char* line;
  };
  const Held cases[] = {
      {L"LARK-RUN.LCK", "*** Another LARK run is working in this directory - gave up after waiting 0 seconds\r\n"},
      {L"db\\LARK-RUN.LCK",
       "*** Another LARK run is working with db\\ADDRESS.TXT - gave up after waiting 0 seconds\r\n"},
  };
  dir().write("db/ADDRESS.TXT", "#***START\r\n");
  for (const Held& c : cases) {
    SCOPED_TRACE(c.line);
    HANDLE held = CreateFileW(c.lockFile, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_EXIT(
        {
          testing::redirectStandardOutputTo("OUT");
          startProgram(run_);
          endRun(run_, lockSetup(run_, "db\\ADDRESS.TXT", 0));
        },
        ::testing::ExitedWithCode(kSetupBusy), "");
    EXPECT_EQ(dir().read("OUT"), c.line);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CloseHandle(held);
    EXPECT_EQ(dir().listing(), "OUT db");
    EXPECT_EQ(dir().listing("db"), "ADDRESS.TXT");
  }
}

// The seen flags the pair consumed go right after the second move; flags
// that could not be deleted (read-only) are refused before either move.
TEST_F(Win32Services, TheConsumedInputGoesWithThePair) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only input" : "input deleted");
    dir().write("A.DAT", "old A\r\n");
    dir().write("B.DAT", "old B\r\n");
    dir().write("C.DAT", "input\r\n");
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesA("C.DAT", FILE_ATTRIBUTE_READONLY));
    }
    FileHandle a = kNoHandle;
    FileHandle b = kNoHandle;
    ASSERT_EQ(services.create("A.DAT", &a), kIoOk);
    ASSERT_EQ(services.create("B.DAT", &b), kIoOk);
    ASSERT_EQ(writeBytes(a, "new A\r\n"), kIoOk);
    ASSERT_EQ(writeBytes(b, "new B\r\n"), kIoOk);
    const FileHandle both[] = {a, b};
    EXPECT_EQ(closeTogether(services, both, "C.DAT"), readOnly ? kAccessDenied : kIoOk);
    EXPECT_EQ(dir().read("A.DAT"), readOnly ? "old A\r\n" : "new A\r\n");
    EXPECT_EQ(dir().read("B.DAT"), readOnly ? "old B\r\n" : "new B\r\n");
    EXPECT_EQ(dir().listing(), readOnly ? "A.DAT B.DAT C.DAT" : "A.DAT B.DAT");
    if (readOnly) {
      ASSERT_TRUE(SetFileAttributesA("C.DAT", FILE_ATTRIBUTE_NORMAL));
    }
  }
}

TEST_F(Win32Services, RefusalsGiveTheirCodes) {
  dir().makeDir("SUB");
  dir().write("LOCKED.DAT", "kept\r\n");
  ASSERT_TRUE(SetFileAttributesA("LOCKED.DAT", FILE_ATTRIBUTE_READONLY));
  FileHandle handle = kNoHandle;
  EXPECT_EQ(services.openExisting("MISSING.DAT", &handle), kFileNotFound);
  EXPECT_EQ(services.openExisting("NODIR\\X.DAT", &handle), kPathNotFound);
  EXPECT_EQ(services.openExisting("SUB", &handle), kAccessDenied);
  EXPECT_EQ(services.create("SUB", &handle), kAccessDenied);
  EXPECT_EQ(services.create("LOCKED.DAT", &handle), kAccessDenied);
  EXPECT_EQ(services.remove("LOCKED.DAT"), kAccessDenied);
  EXPECT_EQ(services.remove("MISSING.DAT"), kFileNotFound);
  EXPECT_EQ(services.remove("NODIR\\X.DAT"), kPathNotFound);
  EXPECT_EQ(dir().read("LOCKED.DAT"), "kept\r\n");
  EXPECT_EQ(handle, kNoHandle);
  ASSERT_TRUE(SetFileAttributesA("LOCKED.DAT", FILE_ATTRIBUTE_NORMAL));
}

TEST_F(Win32Services, ListingGivesTheNamesOfADirectory) {
  dir().write("BBS/MAIL0/M_000100.MES", "R:");
  dir().write("BBS/MAIL0/m_000110.mes", "R:");
  dir().makeDir("BBS/MAIL1");
  EXPECT_EQ(testing::listedNames(services, "bbs\\mail0"), "M_000100.MES m_000110.mes");
  EXPECT_EQ(testing::listedNames(services, "BBS\\MAIL0\\"), "M_000100.MES m_000110.mes");
  EXPECT_EQ(testing::listedNames(services, "BBS\\MAIL1"), "");
  EXPECT_EQ(testing::listedNames(services, "BBS\\MAIL2"), "<code 3>");
  EXPECT_EQ(testing::listedNames(services, "BBS\\MAIL0\\M_000100.MES"), "<code 3>");
}

TEST_F(Win32Services, AFullHandleTableGivesTooManyOpenFiles) {
  dir().write("A.DAT", "a");
  FileHandle handles[kOpenFileSlots] = {};
  int opened = 0;
  while (opened < kOpenFileSlots && services.openExisting("A.DAT", &handles[opened]) == kIoOk) ++opened;
  EXPECT_EQ(opened, kOpenFileSlots - kStandardStreams);  // three slots are the standard streams
  FileHandle more = kNoHandle;
  EXPECT_EQ(services.openExisting("A.DAT", &more), kTooManyOpenFiles);
  EXPECT_EQ(services.create("B.DAT", &more), kTooManyOpenFiles);
  for (int i = 0; i < opened; ++i) EXPECT_EQ(services.close(handles[i]), kIoOk);
}

TEST_F(Win32Services, AHandleUsedTheWrongWayIsRefused) {
  dir().write("A.DAT", "a");
  FileHandle reading = kNoHandle;
  FileHandle writing = kNoHandle;
  ASSERT_EQ(services.openExisting("A.DAT", &reading), kIoOk);
  ASSERT_EQ(services.create("B.DAT", &writing), kIoOk);
  std::uint8_t byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(writeBytes(reading, "x"), kNotOpenForWriting);
  EXPECT_EQ(services.read(writing, &byte, 1, &got), kNotOpenForReading);
  EXPECT_EQ(services.close(reading), kIoOk);
  EXPECT_EQ(services.close(reading), kFileNotOpen);
  EXPECT_EQ(services.close(writing), kIoOk);
}

TEST_F(Win32Services, TheNullDeviceIsACharacterDeviceWrittenDirectly) {
  FileHandle handle = kNoHandle;
  ASSERT_EQ(services.create("NUL", &handle), kIoOk);
  EXPECT_TRUE(services.isCharacterDevice(handle));
  EXPECT_EQ(writeBytes(handle, "gone\r\n"), kIoOk);
  EXPECT_EQ(services.sync(handle), kIoOk);
  EXPECT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(dir().listing(), "");
}

// What GetFileType says of standard output decides the device flag: the
// NUL device is one, a disk file or a pipe is not.
TEST_F(Win32Services, StandardOutputIsADeviceOnlyWhenTheSystemSaysSo) {
  struct Case {
    const char* what;
    void (*redirect)();
    bool device;
  };
  const Case cases[] = {
      {"NUL", [] { testing::redirectStandardOutputTo(testing::kNullDevice); }, true},
      {"disk file", [] { testing::redirectStandardOutputTo("OUT"); }, false},
      {"pipe", [] { testing::redirectStandardOutputToAClosedPipe(); }, false},
  };
  HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.redirect();
    EXPECT_EQ(services.isCharacterDevice(FileServices::standardOutput()), c.device);
    HANDLE redirected = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, original);
    CloseHandle(redirected);
  }
}

TEST_F(Win32Services, AClosedPipeIsAWriteFault) {
  HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  testing::redirectStandardOutputToAClosedPipe();
  EXPECT_EQ(writeBytes(FileServices::standardOutput(), "x\r\n"), kDeviceWriteFault);
  HANDLE redirected = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  CloseHandle(redirected);
}

TEST_F(Win32Services, StandardOutputGetsTheBytesAsWritten) {
  EXPECT_EXIT(
      {
        testing::redirectStandardOutputTo("OUT");
        startProgram(run_);
        writeString(run_.standardOutput, "*** A");
        writeLineEnd(run_.standardOutput);
        writeString(run_.standardOutput, "LF\nalone");
        endProgram(run_, 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir().read("OUT"), "*** A\r\nLF\nalone");
}

// The event the console's thread delivers in the tests below.
DWORD gConsoleEvent = 0;

// Ctrl-C while the program waits to write to a pipe that nobody reads: the
// wait is cancelled and the program ends at once, as a keyboard break.
TEST_F(Win32Services, AKeyboardBreakEndsAWaitOnAFullPipe) {
  EXPECT_EXIT(
      {
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, nullptr, 4096) || !SetStdHandle(STD_OUTPUT_HANDLE, writeEnd)) {
          std::_Exit(99);
        }
        startProgram(run_);
        gConsoleEvent = CTRL_C_EVENT;
        CreateThread(
            nullptr, 0,
            [](void* /*unused*/) -> DWORD {
              Sleep(200);
              return onConsoleEvent(gConsoleEvent);
            },
            nullptr, 0, nullptr);
        const std::string line(1000, 'x');
        for (;;) {  // far more than the pipe holds
          writeString(run_.standardOutput, line);
          writeLineEnd(run_.standardOutput);
          if (Stop stop = checkIo(run_)) endRun(run_, stop);
        }
      },
      ::testing::ExitedWithCode(255), "");
}

// Closing the console window or shutting down: the handler holds the
// process until the program's next check, which ends it as a keyboard
// break, removing the temporary of a file being rewritten.
TEST_F(Win32Services, ClosingTheConsoleEndsTheProgramAsAKeyboardBreak) {
  for (DWORD event : {static_cast<DWORD>(CTRL_CLOSE_EVENT), static_cast<DWORD>(CTRL_SHUTDOWN_EVENT)}) {
    SCOPED_TRACE(event);
    dir().write("DATA.TXT", "old\r\n");
    EXPECT_EXIT(
        {
          testing::redirectStandardOutputTo("OUT");
          startProgram(run_);
          TextFile file{run_};
          nameFile(file, "DATA.TXT");
          openForWriting(file);
          writeString(file, "new");
          writeLineEnd(file);
          if (Stop stop = checkIo(run_)) endRun(run_, stop);
          gConsoleEvent = event;
          CreateThread(
              nullptr, 0, [](void* /*unused*/) -> DWORD { return onConsoleEvent(gConsoleEvent); }, nullptr, 0, nullptr);
          for (;;) {  // until the handler has noted the event
            if (Stop stop = checkIo(run_)) endRun(run_, stop);
            SwitchToThread();
          }
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(dir().read("DATA.TXT"), "old\r\n");
    EXPECT_EQ(dir().listing(), "DATA.TXT OUT");
  }
}

}  // namespace
}  // namespace lark
