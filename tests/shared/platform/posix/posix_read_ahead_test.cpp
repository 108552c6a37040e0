// Reading through the POSIX services: the bytes come in the order of the
// file whatever the size of the pieces asked for, and a small file costs one
// read system call however small the pieces are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/platform/posix/posix_services_fixture.h"

namespace lark::testing {
namespace {

class PosixReadAhead : public PosixServicesTest {
 protected:
  // The whole file read in pieces of `piece` bytes.
  std::string readInPieces(const std::string& name, std::size_t piece) {
    FileHandle handle = kNoHandle;
    EXPECT_EQ(services.openExisting(path(name).c_str(), &handle), kIoOk);
    std::string bytes;
    std::string block(piece, '\0');
    std::size_t n = 0;
    while (services.read(handle, reinterpret_cast<std::uint8_t*>(block.data()), piece, &n) == kIoOk && n > 0) {
      EXPECT_LE(n, piece);
      bytes.append(block, 0, n);
    }
    EXPECT_EQ(services.close(handle), kIoOk);
    return bytes;
  }
};

TEST_F(PosixReadAhead, PiecesOfAnySizeGiveTheFileInOrder) {
  std::string bytes;
  for (int i = 0; bytes.size() < 10000; ++i) bytes += "R:LINE " + std::to_string(i) + "\r\n";
  dir.write("big.mes", bytes);
  dir.write("empty.mes", "");
  for (std::size_t piece : {1, 128, 4095, 4096, 4097, 20000}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    EXPECT_EQ(readInPieces("big.mes", piece), bytes);
    EXPECT_EQ(readInPieces("empty.mes", piece), "");
  }
}

// The read system calls the process has made so far, from /proc/self/io;
// -1 where the kernel does not give them.
long readCalls() {
  int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[1024];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char* at = std::strstr(text, "syscr: ");
  return at == nullptr ? -1 : std::strtol(at + 7, nullptr, 10);
}

TEST_F(PosixReadAhead, ASmallFileReadIn128BytePiecesCostsOneReadCall) {
  long first = readCalls();
  long second = readCalls();
  if (first < 0 || second < 0) GTEST_SKIP() << "no read counts in /proc/self/io";
  const long perLookAtTheCount = second - first;
  std::string bytes(1000, 'x');
  dir.write("M_000100.MES", bytes);
  FileHandle handle = kNoHandle;
  std::uint8_t block[128];
  std::size_t n = 0;
  long before = readCalls();
  ASSERT_EQ(services.openExisting(path("M_000100.MES").c_str(), &handle), kIoOk);
  for (int i = 0; i < 7; ++i) {  // 896 of the 1000 bytes: the end is not reached
    ASSERT_EQ(services.read(handle, block, sizeof block, &n), kIoOk);
    ASSERT_EQ(n, 128u);
  }
  long after = readCalls();
  EXPECT_EQ(services.close(handle), kIoOk);
  EXPECT_EQ(after - before - perLookAtTheCount, 1);
}

}  // namespace
}  // namespace lark::testing
