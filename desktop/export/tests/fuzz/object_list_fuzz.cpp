// Fuzz target of the level object list reader: any bytes give keys or a refusal naming the offending token.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/export/signpost_table.h"
#include "platform/testing/temp_folder.h"

size_t FuzzSeedCount() { return 2; }
std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string text = index == 0 ? "12\n4294967295\n0 7\t9\r\n" : "12 4294967296 x";
  return {text.begin(), text.end()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > (1u << 16)) return 0;
  static platform::testing::TempFolder folder("object_list_fuzz");
  const std::string path = folder.Path() + "/mapa.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input), static_cast<std::streamsize>(size));
  }
  std::vector<uint32_t> keys;
  std::string error;
  if (!SignpostTable::ReadObjectList(path, keys, &error) && error.empty()) __builtin_trap();
  return 0;
}
