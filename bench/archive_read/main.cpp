// Archive reading benchmark: random 4 KB reads and whole-file reads of map-like files from a deflate and an LZSS
// archive (decoded-block cache swept from 64 KB to 16 MB, 256 KB being the library's default), from the same files
// on disk and from a zip of them (libzip); LZSS and deflate block decoding; creation with the archive tool against
// `zip -9 -r`. The data is about 20 MB; ARCHIVE_BENCH_MB sets another size (for example 100).
//
// The real base map besides (osm2base of the shared extract, built at the first start and kept in the build folder):
// packed by the archive tool with LZSS and with deflate, every file read whole in name order and in a fixed random
// order, against the same files zipped at libzip's default level. Every file is checked against its source before
// timing; each pass of ours starts from a fresh mount (nothing decoded yet); the figures end with a table of libzip's
// time over ours (the goal: at least 1.3 with LZSS, 1.0 with deflate) and the blocks each pass decodes against the
// blocks the archive has. libzip checks each file's CRC-32 as it reads (ours do not): a pass of that check alone is
// timed too, and the table gives its time and the ratio without it.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_tool.h"
#include "bench/ratio_reporter.h"
#include "archive/lzss.h"
#include "archive/vxa_format.h"
#include "archive/vxa_library.h"
#include "archive/vxa_writer.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"

namespace {

namespace fs = std::filesystem;

// Bytes that look like map tables: sorted 16-byte records with small coordinate deltas, name text, zero padding.
std::vector<uint8_t> MapLikeFile(uint32_t seed, size_t size) {
  static const char* const kSyllables[] = {"ber", "lin", "stra", "sse", "weg", "haf", "en", "dorf", "mark", "platz",
                                           "ring", "an", "der", "burg", "tal", "feld"};
  std::mt19937 rng(seed);
  std::vector<uint8_t> data;
  data.reserve(size);
  uint32_t key = seed * 1000;
  int32_t x = static_cast<int32_t>(rng() % 1000000), y = static_cast<int32_t>(rng() % 1000000);
  while (data.size() < size) {
    const uint32_t kind = rng() % 10;
    if (kind < 6) {  // a record
      key += 1 + rng() % 5;
      x += static_cast<int32_t>(rng() % 200) - 100;
      y += static_cast<int32_t>(rng() % 200) - 100;
      const uint32_t words[4] = {key, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                 static_cast<uint32_t>(rng() % 64)};
      const auto* bytes = reinterpret_cast<const uint8_t*>(words);
      data.insert(data.end(), bytes, bytes + sizeof words);
    } else if (kind < 9) {  // a name
      const int parts = 2 + static_cast<int>(rng() % 3);
      for (int i = 0; i < parts; ++i) {
        const char* s = kSyllables[rng() % 16];
        data.insert(data.end(), s, s + std::char_traits<char>::length(s));
      }
      data.push_back('|');
    } else {  // page padding
      data.insert(data.end(), 8 + rng() % 56, 0);
    }
  }
  data.resize(size);
  return data;
}

struct Member {
  std::string name;
  size_t size;
};

// The data set, made once per run in a fresh temporary folder and removed at exit.
class DataSet {
 public:
  static DataSet& Get() {
    static DataSet data;
    return data;
  }
  ~DataSet() {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  const std::string& Root() const { return m_root; }
  std::string Source() const { return m_root + "/src"; }
  const std::vector<Member>& Members() const { return m_members; }
  size_t TotalBytes() const { return m_total; }
  zip_t* Zip() const { return m_zip; }

 private:
  DataSet() {
    const char* mb_text = std::getenv("ARCHIVE_BENCH_MB");
    const size_t megabytes = mb_text ? std::strtoul(mb_text, nullptr, 10) : 20;
    std::string pattern = (fs::temp_directory_path() / "vxa-bench-XXXXXX").string();
    m_root = mkdtemp(pattern.data());
    fs::create_directories(Source() + "/maps");
    std::mt19937 rng(7);
    const size_t target = megabytes * 1024 * 1024;
    for (uint32_t i = 0; m_total < target; ++i) {
      const size_t size = std::min<size_t>(64 * 1024 + rng() % (2 * 1024 * 1024), target - m_total);
      const std::string name = "maps/t" + std::to_string(i) + ".fsr";
      const auto bytes = MapLikeFile(i + 1, size);
      std::ofstream(Source() + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      m_members.push_back({name, size});
      m_total += size;
    }
    for (const auto& [method, file] :
         {std::pair{vxa::Method::kDeflate, "deflate.VXA"}, {vxa::Method::kLzss, "lzss.VXA"}}) {
      vxa::ArchiveWriter writer;
      int root = -1;
      vxa::ArchiveWriter::Entry folder;
      folder.stored_path = ".";
      folder.directory = true;
      writer.Add(folder, -1, &root);
      for (const Member& m : m_members) {
        vxa::ArchiveWriter::Entry e;
        e.stored_path = m.name;
        e.stored_path[4] = '\\';
        e.source = Source() + "/" + m.name;
        e.size = static_cast<uint32_t>(m.size);
        e.method = method;
        writer.Add(e, root);
      }
      std::string error;
      if (!writer.Write(m_root + "/" + file, &error)) std::fprintf(stderr, "archive: %s\n", error.c_str());
    }
    int error = 0;
    zip_t* out = zip_open((m_root + "/data.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const Member& m : m_members) {
      zip_source_t* source = zip_source_file(out, (Source() + "/" + m.name).c_str(), 0, -1);
      const zip_int64_t index = zip_file_add(out, m.name.c_str(), source, ZIP_FL_OVERWRITE);
      zip_set_file_compression(out, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    zip_close(out);
    m_zip = zip_open((m_root + "/data.zip").c_str(), ZIP_RDONLY, &error);
    vxa::Mount(platform::Utf8ToUtf16(m_root + "/deflate.VXA"), u"VXD:", GENERIC_READ, FILE_SHARE_READ, 0);
    vxa::Mount(platform::Utf8ToUtf16(m_root + "/lzss.VXA"), u"VXL:", GENERIC_READ, FILE_SHARE_READ, 0);
  }

  std::string m_root;
  std::vector<Member> m_members;
  size_t m_total = 0;
  zip_t* m_zip = nullptr;
};

enum Source { kPlain = 0, kVxaDeflate = 1, kVxaLzss = 2, kZip = 3 };

// Open handles of every member, by source (plain files through the platform, archived ones through the library).
class Handles {
 public:
  explicit Handles(Source source) : m_source(source) {
    for (const Member& m : DataSet::Get().Members()) m_handles.push_back(Open(m));
  }
  ~Handles() {
    for (HANDLE h : m_handles) Close(h);
  }
  HANDLE operator[](size_t i) const { return m_handles[i]; }

  HANDLE Open(const Member& m) const {
    if (m_source == kPlain) {
      return CreateFileA((DataSet::Get().Source() + "/" + m.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    }
    std::u16string path = (m_source == kVxaDeflate ? u"VXD:" : u"VXL:") + platform::Utf8ToUtf16(m.name);
    return vxa::CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  void Close(HANDLE h) const { m_source == kPlain ? ::CloseHandle(h) : vxa::CloseHandle(h); }
  bool ReadAt(HANDLE h, uint32_t offset, uint8_t* buffer, uint32_t count) const {
    DWORD got = 0;
    if (m_source == kPlain) {
      ::SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
      return ::ReadFile(h, buffer, count, &got, nullptr) && got == count;
    }
    vxa::SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    return vxa::ReadFile(h, buffer, count, &got, nullptr) && got == count;
  }

 private:
  Source m_source;
  std::vector<HANDLE> m_handles;
};

const char* SourceName(int source) {
  static const char* const names[] = {"plain", "vxa-deflate", "vxa-lzss", "zip"};
  return names[source];
}

void ReportCache(benchmark::State& state, int source) {
  if (source != kVxaDeflate && source != kVxaLzss) return;
  uint64_t hits = 0, misses = 0;
  vxa::DecodedCacheCounts(&hits, &misses, true);
  state.counters["hit_rate"] =
      hits + misses == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(hits + misses);
}

// Args: source, decoded-cache size in KB.
void BM_RandomRead4K(benchmark::State& state) {
  const int source = static_cast<int>(state.range(0));
  const auto& members = DataSet::Get().Members();
  vxa::SetCacheSize(vxa::kDecodedCache, static_cast<DWORD>(state.range(1) * 1024));
  std::mt19937 rng(11);
  std::vector<uint8_t> buffer(4096);
  state.SetLabel(SourceName(source));
  if (source == kZip) {
    zip_t* archive = DataSet::Get().Zip();
    for (auto _ : state) {
      const size_t i = rng() % members.size();
      const uint32_t offset = static_cast<uint32_t>(rng() % (members[i].size - 4096));
      // A deflate stream has no random access: the member is inflated from its start up to the offset.
      zip_file_t* file = zip_fopen_index(archive, i, 0);
      uint32_t skipped = 0;
      while (skipped < offset) {
        const zip_int64_t n = zip_fread(file, buffer.data(), std::min<zip_uint64_t>(4096, offset - skipped));
        if (n <= 0) break;
        skipped += static_cast<uint32_t>(n);
      }
      benchmark::DoNotOptimize(zip_fread(file, buffer.data(), 4096));
      zip_fclose(file);
    }
  } else {
    Handles handles(static_cast<Source>(source));
    vxa::DecodedCacheCounts(nullptr, nullptr, true);
    for (auto _ : state) {
      const size_t i = rng() % members.size();
      const uint32_t offset = static_cast<uint32_t>(rng() % (members[i].size - 4096));
      if (!handles.ReadAt(handles[i], offset, buffer.data(), 4096)) state.SkipWithError("read failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
  ReportCache(state, source);
}

void BM_WholeFiles(benchmark::State& state) {
  const int source = static_cast<int>(state.range(0));
  const auto& members = DataSet::Get().Members();
  vxa::SetCacheSize(vxa::kDecodedCache, static_cast<DWORD>(state.range(1) * 1024));
  std::vector<uint8_t> buffer(64 * 1024);
  state.SetLabel(SourceName(source));
  Handles opener(source == kZip ? kPlain : static_cast<Source>(source));
  vxa::DecodedCacheCounts(nullptr, nullptr, true);
  for (auto _ : state) {
    for (size_t i = 0; i < members.size(); ++i) {
      if (source == kZip) {
        zip_file_t* file = zip_fopen_index(DataSet::Get().Zip(), i, 0);
        while (zip_fread(file, buffer.data(), buffer.size()) > 0) {
        }
        zip_fclose(file);
        continue;
      }
      HANDLE h = opener.Open(members[i]);
      DWORD got = 0;
      for (;;) {
        const bool ok = source == kPlain
                            ? ::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)
                            : vxa::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
        if (!ok || got == 0) break;
      }
      opener.Close(h);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSet::Get().TotalBytes()));
  ReportCache(state, source);
}

void CacheSweep(benchmark::internal::Benchmark* b) {
  for (int source : {kPlain, kZip}) b->Args({source, 256});
  for (int source : {kVxaDeflate, kVxaLzss}) {
    for (int kb : {64, 256, 1024, 4096, 16384}) b->Args({source, kb});
  }
}

BENCHMARK(BM_RandomRead4K)->Apply(CacheSweep);
BENCHMARK(BM_WholeFiles)->Apply(CacheSweep)->Unit(benchmark::kMillisecond);

// One block of map-like data, coded with the method; decoding it is what every cache miss costs.
void BM_DecodeBlock(benchmark::State& state) {
  const auto method = static_cast<vxa::Method>(state.range(0));
  const auto block = MapLikeFile(99, vxa::kBlockSize);
  std::vector<uint8_t> coded(vxa::kBlockSize), out(vxa::kBlockSize);
  const size_t stored = vxa::EncodeBlock(block.data(), method, coded.data());
  state.SetLabel(method == vxa::Method::kLzss ? "lzss" : "deflate");
  for (auto _ : state) {
    if (!vxa::DecodeBlock(coded.data(), stored, out.data(), vxa::kBlockSize)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * vxa::kBlockSize);
  state.counters["ratio"] = static_cast<double>(stored) / vxa::kBlockSize;
}
BENCHMARK(BM_DecodeBlock)->Arg(1)->Arg(2);

// Creation of the whole tree: the archive tool with deflate against `zip -9 -r` when zip is installed.
void BM_Create(benchmark::State& state) {
  const bool zip = state.range(0) == 1;
  const std::string root = DataSet::Get().Root();
  const std::string out = root + (zip ? "/created.zip" : "/created.VXA");
  state.SetLabel(zip ? "zip -9 -r" : "vxa32 c -r -m2");
  if (zip && std::system("command -v zip >/dev/null 2>&1") != 0) {
    state.SkipWithError("zip is not installed");
    return;
  }
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove(out, ignored);
    if (zip) {
      const std::string command = "cd '" + DataSet::Get().Source() + "' && zip -9 -r -q '" + out + "' .";
      if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    } else {
      vxa::ArchiveTool tool;
      tool.SetOutput(nullptr);
      if (!tool.Run({"c", "-r", "-m2", out}, DataSet::Get().Source())) state.SkipWithError("vxa32 failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSet::Get().TotalBytes()));
  state.counters["size_ratio"] =
      static_cast<double>(fs::file_size(out)) / static_cast<double>(DataSet::Get().TotalBytes());
}
BENCHMARK(BM_Create)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);


// ---- the real base map ----

// The base map's files, packed three ways; made once per run, the map itself kept in the build folder.
class RealMap {
 public:
  static RealMap& Get() {
    static RealMap map;
    return map;
  }
  bool Ready() const { return m_ready; }
  const std::vector<std::string>& Names() const { return m_names; }  // relative paths, '/' separated, sorted
  const std::vector<size_t>& RandomOrder() const { return m_random_order; }
  zip_t* Zip() const { return m_zip; }
  // Mounts the archive of `method` afresh: a pass starts with nothing of it decoded, as after the program starts.
  void Remount(vxa::Method method) const {
    const bool lzss = method == vxa::Method::kLzss;
    const std::u16string point = lzss ? u"RML:" : u"RMD:";
    vxa::UnMount(point);
    vxa::Mount(platform::Utf8ToUtf16(m_root + (lzss ? "/lzss.VXA" : "/deflate.VXA")), point, GENERIC_READ,
               FILE_SHARE_READ, 0);
  }
  uint32_t Blocks(vxa::Method method) const { return method == vxa::Method::kLzss ? m_lzss_blocks : m_deflate_blocks; }
  static std::u16string ArchivedPath(vxa::Method method, const std::string& name) {
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return (method == vxa::Method::kLzss ? u"RML:" : u"RMD:") + platform::Utf8ToUtf16(stored);
  }

 private:
  RealMap() {
    if (!fs::exists(REAL_EXTRACT)) {
      std::printf("%s is missing: the real base map is left out\n", REAL_EXTRACT);
      return;
    }
    const fs::path folder = fs::path(ARCHIVE_BENCH_CACHE_DIR) / "north-bayreuth";
    if (!fs::exists(folder / "maps" / "basemap.lvl")) {
      const fs::path building = folder.string() + ".building";
      fs::remove_all(building);
      const std::string command =
          std::string(OSM2BASE_COMMAND) + " \"" + REAL_EXTRACT + "\" --out \"" + building.string() + "\" > /dev/null";
      std::printf("building %s\n", folder.string().c_str());
      if (std::system(command.c_str()) != 0) Die("failed: " + command);
      fs::rename(building, folder);
    }
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      if (item.is_regular_file()) m_names.push_back(fs::relative(item.path(), folder).generic_string());
    }
    std::sort(m_names.begin(), m_names.end());
    m_random_order.resize(m_names.size());
    for (size_t i = 0; i < m_names.size(); ++i) m_random_order[i] = i;
    std::shuffle(m_random_order.begin(), m_random_order.end(), std::mt19937(20261215));

    std::string pattern = (fs::temp_directory_path() / "vxa-realmap-XXXXXX").string();
    m_root = mkdtemp(pattern.data());
    for (const auto& [method, switch_text, file] :
         {std::tuple{vxa::Method::kLzss, "-m1", "/lzss.VXA"}, {vxa::Method::kDeflate, "-m2", "/deflate.VXA"}}) {
      vxa::ArchiveTool tool;
      tool.SetOutput(nullptr);
      if (!tool.Run({"c", "-r", switch_text, m_root + file}, folder.string())) Die("cannot pack " + m_root + file);
      const uint64_t unpacked = UnpackedSize(folder);
      (method == vxa::Method::kLzss ? m_lzss_blocks : m_deflate_blocks) =
          static_cast<uint32_t>((unpacked + vxa::kBlockSize - 1) / vxa::kBlockSize);
    }
    int error = 0;
    zip_t* out = zip_open((m_root + "/map.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const std::string& name : m_names) {
      zip_source_t* source = zip_source_file(out, (folder / name).string().c_str(), 0, -1);
      const zip_int64_t index = zip_file_add(out, name.c_str(), source, ZIP_FL_OVERWRITE);
      zip_set_file_compression(out, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);  // 0: the default level
    }
    zip_close(out);
    m_zip = zip_open((m_root + "/map.zip").c_str(), ZIP_RDONLY, &error);
    if (m_zip == nullptr) Die("cannot open " + m_root + "/map.zip");
    vxa::Mount(platform::Utf8ToUtf16(m_root + "/lzss.VXA"), u"RML:", GENERIC_READ, FILE_SHARE_READ, 0);
    vxa::Mount(platform::Utf8ToUtf16(m_root + "/deflate.VXA"), u"RMD:", GENERIC_READ, FILE_SHARE_READ, 0);
    Check(folder);
    m_ready = true;
  }
  ~RealMap() {
    if (m_zip != nullptr) zip_close(m_zip);
    if (!m_root.empty()) {
      std::error_code ignored;
      fs::remove_all(m_root, ignored);
    }
  }

  [[noreturn]] static void Die(const std::string& text) {
    std::fprintf(stderr, "archive_read_bench: %s\n", text.c_str());
    std::exit(1);
  }
  uint64_t UnpackedSize(const fs::path& folder) const {
    uint64_t total = 0;
    for (const std::string& name : m_names) total += fs::file_size(folder / name);
    return total;
  }
  // Every file from both archives and the zip equals its source.
  void Check(const fs::path& folder) const {
    std::vector<uint8_t> got;
    for (size_t i = 0; i < m_names.size(); ++i) {
      std::ifstream in(folder / m_names[i], std::ios::binary);
      const std::vector<uint8_t> want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const vxa::Method method : {vxa::Method::kLzss, vxa::Method::kDeflate}) {
        if (!ReadArchived(method, m_names[i], got) || got != want) Die(m_names[i] + " reads wrongly from an archive");
      }
      if (!ReadZipped(i, got) || got != want) Die(m_names[i] + " reads wrongly from the zip");
    }
  }

 public:
  static bool ReadArchived(vxa::Method method, const std::string& name, std::vector<uint8_t>& out) {
    out.clear();
    HANDLE h = vxa::CreateFile(ArchivedPath(method, name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    uint8_t buffer[64 * 1024];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
      ok = vxa::ReadFile(h, buffer, sizeof buffer, &got, nullptr);
      if (!ok || got == 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    vxa::CloseHandle(h);
    return ok;
  }
  bool ReadZipped(size_t index, std::vector<uint8_t>& out) const {
    out.clear();
    zip_file_t* file = zip_fopen_index(m_zip, index, 0);
    if (file == nullptr) return false;
    uint8_t buffer[64 * 1024];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    zip_fclose(file);
    return n == 0;
  }

 private:
  bool m_ready = false;
  std::string m_root;
  std::vector<std::string> m_names;
  std::vector<size_t> m_random_order;
  zip_t* m_zip = nullptr;
  uint32_t m_lzss_blocks = 0;
  uint32_t m_deflate_blocks = 0;
};

enum class RealSource { kLzss, kDeflate, kZip };

// One pass: every file of the map read whole, in name order or in the fixed random order.
void BM_RealMap(benchmark::State& state, RealSource source, bool random_order) {
  RealMap& map = RealMap::Get();
  if (!map.Ready()) {
    state.SkipWithError("the real base map is missing");
    return;
  }
  vxa::SetCacheSize(vxa::kDecodedCache, 256 * 1024);  // the library's default
  const vxa::Method method = source == RealSource::kLzss ? vxa::Method::kLzss : vxa::Method::kDeflate;
  std::vector<uint8_t> data;
  data.reserve(1 << 20);
  uint64_t bytes = 0;
  vxa::DecodedCacheCounts(nullptr, nullptr, true);
  for (auto _ : state) {
    if (source != RealSource::kZip) {
      state.PauseTiming();
      map.Remount(method);
      state.ResumeTiming();
    }
    for (size_t k = 0; k < map.Names().size(); ++k) {
      const size_t i = random_order ? map.RandomOrder()[k] : k;
      const bool ok = source == RealSource::kZip ? map.ReadZipped(i, data)
                                                 : RealMap::ReadArchived(method, map.Names()[i], data);
      if (!ok) {
        state.SkipWithError("a read failed");
        return;
      }
      bytes += data.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  if (source != RealSource::kZip) {
    uint64_t hits = 0, misses = 0;
    vxa::DecodedCacheCounts(&hits, &misses, true);
    state.counters["decoded_per_pass"] = static_cast<double>(misses) / static_cast<double>(state.iterations());
    state.counters["blocks"] = map.Blocks(method);
  }
}

// libzip checks the CRC-32 of every file it reads to its end (zlib's crc32, as here); our archive reads check none.
// One pass of that check alone over every file of the map, so the ratio can be read with and without it.
void BM_RealMapCrc32(benchmark::State& state) {
  RealMap& map = RealMap::Get();
  if (!map.Ready()) {
    state.SkipWithError("the real base map is missing");
    return;
  }
  std::vector<std::vector<uint8_t>> files(map.Names().size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!map.ReadZipped(i, files[i])) {
      state.SkipWithError("a read failed");
      return;
    }
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& file : files) {
      uLong crc = crc32(0L, Z_NULL, 0);
      crc = crc32_z(crc, file.data(), file.size());
      benchmark::DoNotOptimize(crc);
      bytes += file.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(BM_RealMap, lzss_name_order, RealSource::kLzss, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RealMap, deflate_name_order, RealSource::kDeflate, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RealMap, zip_name_order, RealSource::kZip, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RealMap, lzss_random_order, RealSource::kLzss, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RealMap, deflate_random_order, RealSource::kDeflate, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RealMap, zip_random_order, RealSource::kZip, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealMapCrc32)->Unit(benchmark::kMicrosecond);

// libzip's time over ours for each order: above 1 we are faster.
class RealMapReporter : public CpuTimeReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::map<std::string, double>& times = Times();
    const auto time_of = [&](const std::string& name) {
      const auto found = times.find("BM_RealMap/" + name);
      return found == times.end() ? 0.0 : found->second;
    };
    const auto found_crc = times.find("BM_RealMapCrc32");
    const double crc = found_crc == times.end() ? 0.0 : found_crc->second;
    std::printf("\nreal base map, whole files: libzip's time over ours (CPU time%s); libzip checks the CRC-32 of\n"
                "every file it reads, our reads check none: its share and the ratio without it beside\n",
                TimesKind());
    std::printf("  %-12s %-8s %12s %12s %8s %6s %10s %10s\n", "order", "ours", "ours us", "libzip us", "ratio", "goal",
                "crc32 us", "w/o crc32");
    for (const char* order : {"name_order", "random_order"}) {
      const double zip = time_of(std::string("zip_") + order);
      for (const auto& [method, goal] : {std::pair{"lzss", "1.3"}, {"deflate", "1.0"}}) {
        const double ours = time_of(std::string(method) + "_" + order);
        if (ours <= 0 || zip <= 0) continue;
        std::printf("  %-12s %-8s %12.1f %12.1f %8.2f %6s", order, method, ours, zip, zip / ours, goal);
        if (crc > 0) {
          std::printf(" %10.1f %10.2f\n", crc, (zip - crc) / ours);
        } else {
          std::printf(" %10s %10s\n", "-", "-");
        }
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RealMapReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
