// Fuzzes the TextFile reader: any bytes, read with any mix of steps and
// capacities, must keep the line rules and never read past a Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memory_file.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"

namespace {

using namespace lark;
using fuzzing::MemoryFile;
using fuzzing::require;

std::size_t consumed(const MemoryFile& memory, const TextFile& file) { return memory.consumed(file); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the capacity and the order of the steps.
  const int capacity = 1 + data[0] % 100;
  std::uint8_t pattern = data[1];
  MemoryFile memory;
  memory.data = data + 2;
  memory.size = size - 2;
  const void* mark = std::memchr(memory.data, kCtrlZ, memory.size);
  const std::size_t readable =
      mark != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - memory.data) : memory.size;

  Run run{memory};
  TextFile file{run};
  nameFile(file, "FUZZ");
  openForReading(file);
  char line[100];
  for (int step = 0; step < 4 * static_cast<int>(size) + 8; ++step) {
    std::size_t before = consumed(memory, file);
    if (atEndOfFile(file)) {
      require(before == readable);
      break;
    }
    int length = 0;
    switch ((pattern >> (2 * (step % 4))) & 3) {
      case 0:
        readInto(file, line, capacity, &length);
        require(length >= 0 && length <= capacity);
        require(std::memchr(line, '\r', static_cast<std::size_t>(length)) == nullptr);
        require(std::memchr(line, kCtrlZ, static_cast<std::size_t>(length)) == nullptr);
        require(std::memcmp(line, memory.data + before, static_cast<std::size_t>(length)) == 0);
        break;
      case 1:
        (void)readInteger(file);
        break;
      case 2:
        skipLineEnd(file);
        require(consumed(memory, file) > before);  // not at the end: a line end or more is skipped
        break;
      default:
        readInto(file, line, capacity, &length);
        skipLineEnd(file);
        require(consumed(memory, file) > before);
        break;
    }
    IoCode code = takeIoError(run);
    require(code == kIoOk || code == kInvalidNumber);
    require(consumed(memory, file) <= readable);
  }
  // Reading line by line then always comes to the end, each line taking
  // at least its line end.
  for (std::size_t lines = 0; lines <= readable && !atEndOfFile(file); ++lines) {
    std::size_t before = consumed(memory, file);
    int length = 0;
    readInto(file, line, capacity, &length);
    skipLineEnd(file);
    require(consumed(memory, file) > before);
  }
  require(atEndOfFile(file) && consumed(memory, file) == readable);
  closeFile(file);
  return 0;
}
