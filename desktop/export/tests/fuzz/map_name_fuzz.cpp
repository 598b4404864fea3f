// Fuzz target of the map-name rule: arbitrary bytes as a name. A name the rule accepts, joined to the custom-maps
// folder, stays a direct child of it whose last component is the name itself (nothing the path rules would fold,
// cut or climb out of); a refused name always comes with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/export/map_name.h"
#include "platform/kernel/files.h"

size_t FuzzSeedCount() { return 4; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  static const char* const kSeeds[] = {"Bindlach-Ost", "con.txt", "..\\x", "M\xFCller "};
  const std::string seed = kSeeds[index];
  return std::vector<uint8_t>(seed.begin(), seed.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::string reason = CheckMapName(name);
  if (!reason.empty()) return 0;
  const std::string folder = "C:\\Custom Maps";
  const std::string joined = folder + "\\" + name;
  char full[1024];
  LPSTR file_part = nullptr;
  const DWORD length = GetFullPathNameA(joined.c_str(), sizeof full, full, &file_part);
  if (length == 0 || length >= sizeof full || std::string(full, length) != joined || file_part == nullptr ||
      std::string(file_part) != name) {
    std::abort();
  }
  return 0;
}
