// Fuzz target of mapinfo --check's own readers: the first byte picks a file kind of a map folder (city index, area
// tree, object list, MapInfo.txt, house-number column, network tree, address description, manifest), the rest is
// the file's bytes, checked beside a level list that names one level. Every answer is a list of problems; never a
// crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "tools/basemap/map_check.h"

namespace {

constexpr const char* kFiles[] = {"maps/AllCitiesByName.idx", "maps/AllCitiesByCountry.idx", "maps/EAreaI.tre",
                                  "maps/level0.txt",          "maps/MapInfo.txt",            "maps/Hn1Byte.dcr",
                                  "kwa/0.tree",               "db/DATABASE.TXT",             "maps/manifest.txt",
                                  "maps/basemap.lvl"};

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Well-formed files of some kinds, each after the byte that picks its kind.
const std::string kSeeds[] = {
    std::string("\x00\x80KIRCHHEIM\xba\x82@\x84MUHLAU\xf0\x81@\x84\x00", 23),
    std::string("\x01\x80|\x84KIRCHHEIM\xba\x82@\x84\x00", 16),
    "\x03" "128\n129\n",
    "\x04v4.0|2026-12-16",
    std::string("\x06\xff\xff\x01\x00\x01\x00", 7),
    "\x07[Database]\r\nUnknown Name Representation=?\r\n",
    "\x08level0.rid\t8192\t0123abcd\n",
};

}  // namespace

size_t FuzzSeedCount() { return std::size(kSeeds); }
std::vector<uint8_t> FuzzSeed(size_t index) { return {kSeeds[index].begin(), kSeeds[index].end()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::testing::TempFolder folder("map_check_fuzz");
  if (size == 0 || folder.Path().empty()) return 0;
  // The folder is made once; each input writes its one file and removes it after, leaving the level list.
  const std::string root = folder.Path() + "/case";
  static const bool made = [&] {
    std::error_code code;
    for (const char* sub : {"/maps", "/kwa", "/db"}) std::filesystem::create_directories(root + sub, code);
    return true;
  }();
  (void)made;
  const uint8_t list[] = "level0.rid level0.sty\n";
  Write(root + "/maps/basemap.lvl", list, sizeof list - 1);
  const std::string file = kFiles[data[0] % std::size(kFiles)];
  Write(root + "/" + file, data + 1, size - 1);
  if (file == "maps/Hn1Byte.dcr") Write(root + "/maps/Hn2Byte.dcr", data + 1, (size - 1) / 2);
  basemap::CheckMap(root);
  std::error_code code;
  std::filesystem::remove(root + "/" + file, code);
  std::filesystem::remove(root + "/maps/Hn2Byte.dcr", code);
  return 0;
}
