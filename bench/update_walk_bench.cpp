// How long LARK-UPD takes: whole runs of the real program over 20,000
// message files (upper-case and lower-case trees) against a full table of
// 1850 entries, and the table look-up and line splitting on their own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/routing_line.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMessages = 20000;
constexpr int kFirstNumber = 100;

std::string callOf(int i) {
  char call[8];
  (void)std::snprintf(call, sizeof call, "C%05d", i);
  return call;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A BBS directory: a database of 1850 entries and kMessages messages, each
// with four routing lines naming calls spread over the table (the routes
// equal the ones held, so the database stays the same from run to run).
fs::path makeSetup(bool lowerCase) {
  fs::path root = fs::temp_directory_path() / (lowerCase ? "lark-bench-lower" : "lark-bench-upper");
  fs::remove_all(root);
  fs::create_directories(root);
  writeFile(root / "LARK-UPD.CNF", "LARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=BBS\\\r\nAGEOK=OK\r\n");
  std::string database = "Bench database\r\n#***START\r\n";
  for (int i = 1; i <= 1850; ++i) database += "@ " + callOf(i) + "  " + callOf(i) + ".#R.ST.CTRY\r\n";
  writeFile(root / "ADDRESS.TXT", database);
  for (int digit = 0; digit <= 9; ++digit) {
    fs::create_directories(root / (lowerCase ? "bbs" : "BBS") /
                           ((lowerCase ? "mail" : "MAIL") + std::to_string(digit)));
  }
  char name[64];
  for (int n = kFirstNumber; n < kFirstNumber + kMessages; ++n) {
    (void)std::snprintf(name, sizeof name, lowerCase ? "bbs/mail%d/m_%06d.mes" : "BBS/MAIL%d/M_%06d.MES", n % 10, n);
    std::string message;
    for (int k = 0; k < 4; ++k) {
      std::string call = callOf(1 + (n * 7 + k * 613) % 1850);
      message.append("R:920314/0203Z @:").append(call).append(".#R.ST.CTRY #:").append(std::to_string(n));
      message.append(" $:").append(call).append("\r\n");
    }
    message += "From: SYSOP\r\nSubject: bench\r\n\r\nText of the message.\r\n";
    writeFile(root / name, message);
  }
  return root;
}

int runUpdateIn(const fs::path& dir) {
  pid_t child = fork();
  if (child == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(LARK_UPDATE_PROGRAM, LARK_UPDATE_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void runWalk(benchmark::State& state, bool lowerCase) {
  const fs::path root = makeSetup(lowerCase);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused
    state.PauseTiming();
    writeFile(root / "LARK-UPD.NXT", "BBS\\MAIL0\\M_000100.MES\r\n");
    state.ResumeTiming();
    if (runUpdateIn(root) != 0) state.SkipWithError("LARK-UPD did not end with status 0");
  }
  state.counters["messages/s"] = benchmark::Counter(
      static_cast<double>(kMessages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}

void BM_UpdateRunUpperCaseTree(benchmark::State& state) { runWalk(state, false); }
void BM_UpdateRunLowerCaseTree(benchmark::State& state) { runWalk(state, true); }
BENCHMARK(BM_UpdateRunUpperCaseTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UpdateRunLowerCaseTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The look-up of the call held in the last slot of a table of state.range(0)
// entries, and of a call the table does not hold: the same cost at 10
// entries as at 1850.
void BM_FindEntry(benchmark::State& state) {
  static lark::AddressTable table;
  lark::clearTable(table);
  const auto entries = static_cast<std::int16_t>(state.range(0));
  for (std::int16_t i = 1; i <= entries; ++i) lark::appendEntry(table, callOf(i), "#R", false);
  const lark::BoundedString<6> last(callOf(entries));
  const lark::BoundedString<6> absent("QQ9ZZZ");
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused
    benchmark::DoNotOptimize(lark::findEntry(table, last));
    benchmark::DoNotOptimize(lark::findEntry(table, absent));
  }
}
BENCHMARK(BM_FindEntry)->Arg(10)->Arg(900)->Arg(lark::tableCapacity);

void BM_ParseRoutingLine(benchmark::State& state) {
  const lark::BoundedString<81> line("R:920314/0203Z @:QQ1AAA.#RGN.ST.CTRY.CONT #:4711 $:4711_QQ1AAA");
  lark::BoundedString<6> call;
  lark::BoundedString<25> route;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused
    lark::parseRoutingLine(line, call, route);
    benchmark::DoNotOptimize(route);
  }
}
BENCHMARK(BM_ParseRoutingLine);

}  // namespace

BENCHMARK_MAIN();
