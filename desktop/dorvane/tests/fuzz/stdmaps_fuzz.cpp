// Fuzz target of the standard-map descriptions: arbitrary bytes as one description file. Every entry read has a
// name the map-name rule accepts, and the folder a copy would write it to stays a direct child of the chosen
// folder; values never exceed their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/dorvane/standard_maps.h"
#include "desktop/export/map_name.h"
#include "platform/kernel/files.h"
#include "platform/kernel/threads.h"

size_t FuzzSeedCount() { return 3; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char* const kSeeds[] = {
      "[Bayern]\r\nCDPath=\\Karten\r\nCDName=Karten 1\r\nSize=850 MB\r\n",
      "[..\\x]\nCDPath=a\n[a/b]\n[Gut]\nSize=1\n[CON]\n",
      "\xFF\xFE[\0x\0]\0",
  };
  const std::string seed(kSeeds[index], index == 2 ? 9 : std::string(kSeeds[index]).size());
  return std::vector<uint8_t>(seed.begin(), seed.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/dorvane_stdmaps_fuzz." +
           std::to_string(GetCurrentProcessId()) + ".ini";
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::vector<std::unique_ptr<StandardMapEntry>> entries;
  ReadStandardMapFile(path, entries);
  std::remove(path.c_str());
  const std::string chosen = "C:\\Chosen";
  for (const auto& entry : entries) {
    if (!CheckMapName(entry->name).empty()) std::abort();
    if (entry->cdPath.size() >= kStandardMapValueBuffer || entry->size.size() >= kStandardMapValueBuffer ||
        entry->cdName.size() >= kStandardMapValueBuffer) {
      std::abort();
    }
    const std::string target = chosen + "\\" + entry->name;
    char full[1024];
    LPSTR file_part = nullptr;
    const DWORD length = GetFullPathNameA(target.c_str(), sizeof full, full, &file_part);
    if (length == 0 || length >= sizeof full || std::string(full, length) != target || file_part == nullptr ||
        std::string(file_part) != entry->name) {
      std::abort();
    }
  }
  return 0;
}
