// Archive reading benchmark: random 4 KB reads and whole-file reads of map-like files from a deflate and an LZSS
// archive (decoded-block cache swept from 64 KB to 16 MB, 256 KB being the library's default), from the same files
// on disk and from a zip of them (libzip); LZSS and deflate block decoding; creation with the archive tool against
// `zip -9 -r`. The data is about 20 MB; ARCHIVE_BENCH_MB sets another size (for example 100).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_tool.h"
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

}  // namespace

BENCHMARK_MAIN();
