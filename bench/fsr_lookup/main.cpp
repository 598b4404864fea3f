// One million random exact lookups in a table of one million 8-byte records (two unsigned 32-bit fields, the
// routing id table layout): the FSR reader with a cache larger than the table and with a 1 MB cache, against
// std::lower_bound over a sorted vector and an indexed SELECT in SQLite, in memory and on disk, on the same keys.
// Every contender answers every lookup once before timing (its answers checked against the sorted vector), so all
// start warm; the on-disk database gets the FSR reader's cache size and exclusive locking, as a user who keeps it
// open would set it. The FSR reader starting cold (a fresh pool per run) is reported apart. Prints the time per
// lookup of each and the ratios to the warm FSR reader with the large cache.
//
// Run: build with -DTRAVONIX_BENCH=ON, then bin/fsr_lookup_bench (optimised build for meaningful figures).
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr uint32_t kLookups = 1000000;
// Larger than the table: every page stays once read.
constexpr uint32_t kLargeCacheKb = 64 * 1024;

struct IdPair {
  uint32_t key;
  uint32_t value;
};

// Everything the benchmarks share, built once.
struct Data {
  std::filesystem::path folder;
  std::string table;
  std::vector<IdPair> sorted;
  std::vector<uint32_t> lookups;
  sqlite3* memory_db = nullptr;
  sqlite3* disk_db = nullptr;

  Data() {
    std::mt19937 random(20261214);
    folder = std::filesystem::temp_directory_path() / ("fsr_lookup_bench_" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    table = (folder / "ids.fsr").string();
    // Distinct keys spread over the 32-bit range: i times an odd constant is a bijection modulo 2^32.
    std::vector<IdPair> records(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) records[i] = {i * 2654435761u, i};
    static constexpr int32_t kTypes[] = {5, 5};
    if (!FsrWriter<IdPair>::Write(table.c_str(), "benchmark", 8192, 0, 0, kTypes, 2, 1, records.begin(),
                                  records.end())) {
      std::fprintf(stderr, "cannot write %s\n", table.c_str());
      std::exit(1);
    }
    sorted = records;  // The writer sorted them.
    lookups.resize(kLookups);
    for (uint32_t& key : lookups) key = sorted[random() % kRecords].key;
    memory_db = MakeDatabase(":memory:");
    disk_db = MakeDatabase((folder / "ids.sqlite").string());
  }

  ~Data() {
    sqlite3_close(memory_db);
    sqlite3_close(disk_db);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  sqlite3* MakeDatabase(const std::string& name) const {
    sqlite3* db = nullptr;
    if (sqlite3_open(name.c_str(), &db) != SQLITE_OK) {
      std::fprintf(stderr, "cannot open %s\n", name.c_str());
      std::exit(1);
    }
    // The FSR reader's cache size (negative: in KiB) and one user holding the file, as the FSR reader does.
    const std::string pragmas = "PRAGMA cache_size = -" + std::to_string(kLargeCacheKb) +
                                "; PRAGMA locking_mode = EXCLUSIVE;";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE ids(k INTEGER PRIMARY KEY, v INTEGER); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ids VALUES(?, ?)", -1, &insert, nullptr);
    for (const IdPair& pair : sorted) {
      sqlite3_bind_int64(insert, 1, pair.key);
      sqlite3_bind_int64(insert, 2, pair.value);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
  }
};

Data& Shared() {
  static Data data;
  return data;
}

// The value of every lookup key as the sorted vector has it, for the checks.
uint32_t Expected(const Data& data, uint32_t key) {
  const auto found = std::lower_bound(data.sorted.begin(), data.sorted.end(), key,
                                      [](const IdPair& pair, uint32_t k) { return pair.key < k; });
  return found != data.sorted.end() && found->key == key ? found->value : UINT32_MAX;
}

void FsrLookups(benchmark::State& state, uint32_t cache_kb, bool warm) {
  Data& data = Shared();
  FsrFile table(FilePool::Create(cache_kb));
  if (!table.Open(data.table.c_str())) {
    state.SkipWithError("cannot open the table");
    return;
  }
  if (warm) {
    for (const uint32_t key : data.lookups) {
      const FsrCursor cursor = table.Find({&key, sizeof key}, false);
      uint32_t value = UINT32_MAX;
      if (cursor.IsValid()) std::memcpy(&value, cursor.Record() + 4, 4);
      if (value != Expected(data, key)) {
        state.SkipWithError("the FSR reader answers a lookup wrongly");
        return;
      }
    }
  }
  size_t next = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    const uint32_t key = data.lookups[next];
    next = next + 1 == data.lookups.size() ? 0 : next + 1;
    const FsrCursor cursor = table.Find({&key, sizeof key}, false);
    uint32_t value = 0;
    if (cursor.IsValid()) std::memcpy(&value, cursor.Record() + 4, 4);
    sum += value;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_FsrLargeCache(benchmark::State& state) { FsrLookups(state, kLargeCacheKb, true); }
void BM_Fsr1MBCache(benchmark::State& state) { FsrLookups(state, 1024, true); }
void BM_FsrColdLargeCache(benchmark::State& state) { FsrLookups(state, kLargeCacheKb, false); }

void BM_VectorLowerBound(benchmark::State& state) {
  Data& data = Shared();
  size_t next = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    const uint32_t key = data.lookups[next];
    next = next + 1 == data.lookups.size() ? 0 : next + 1;
    const auto found = std::lower_bound(data.sorted.begin(), data.sorted.end(), key,
                                        [](const IdPair& pair, uint32_t k) { return pair.key < k; });
    if (found != data.sorted.end() && found->key == key) sum += found->value;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void SqliteLookups(benchmark::State& state, sqlite3* db) {
  Data& data = Shared();
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT v FROM ids WHERE k = ?", -1, &select, nullptr);
  for (const uint32_t key : data.lookups) {
    sqlite3_bind_int64(select, 1, key);
    const uint32_t value = sqlite3_step(select) == SQLITE_ROW ? static_cast<uint32_t>(sqlite3_column_int64(select, 0))
                                                              : UINT32_MAX;
    sqlite3_reset(select);
    if (value != Expected(data, key)) {
      sqlite3_finalize(select);
      state.SkipWithError("SQLite answers a lookup wrongly");
      return;
    }
  }
  size_t next = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    const uint32_t key = data.lookups[next];
    next = next + 1 == data.lookups.size() ? 0 : next + 1;
    sqlite3_bind_int64(select, 1, key);
    if (sqlite3_step(select) == SQLITE_ROW) sum += static_cast<uint64_t>(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_SqliteMemory(benchmark::State& state) { SqliteLookups(state, Shared().memory_db); }
void BM_SqliteDisk(benchmark::State& state) { SqliteLookups(state, Shared().disk_db); }

BENCHMARK(BM_FsrLargeCache)->Iterations(kLookups)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Fsr1MBCache)->Iterations(kLookups)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_VectorLowerBound)->Iterations(kLookups)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SqliteMemory)->Iterations(kLookups)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SqliteDisk)->Iterations(kLookups)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FsrColdLargeCache)->Iterations(kLookups)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();
  // The goal: SQLite on disk, warm, takes at least twice the warm FSR reader's time.
  RatioReporter reporter("BM_FsrLargeCache", "time per lookup relative to the warm FSR reader with a large cache");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
