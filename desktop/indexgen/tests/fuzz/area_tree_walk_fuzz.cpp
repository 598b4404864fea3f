// Fuzz target of the name-browser builder's area tree walk: the input is a whole EAreaI.tre file; the walk must end,
// read nothing outside its pages and hand out only areas whose ids lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/indexgen/name_browser_generator.h"
#include "foundation/byte_order.h"
#include "platform/testing/temp_folder.h"

namespace {


}  // namespace

// A root record and two areas on one page.
size_t FuzzSeedCount() { return 1; }
std::vector<uint8_t> FuzzSeed(size_t) {
  std::vector<uint8_t> tree(8192, 0);
  size_t offset = 0;
  for (const char* name : {"", "Oberfranken", "Bindlach"}) {
    const size_t length = 30 + std::string(name).size() + 1;
    StoreU16(tree.data() + offset, static_cast<uint16_t>(length));
    StoreI32(tree.data() + offset + 2, offset == 0 ? 0 : 2);
    StoreI32(tree.data() + offset + 6, -1);
    const float box[4] = {11.57f, 49.95f, 11.60f, 49.98f};
    std::memcpy(tree.data() + offset + 14, box, sizeof box);
    std::copy(name, name + std::string(name).size(), tree.begin() + static_cast<std::ptrdiff_t>(offset + 30));
    offset += length;
  }
  return tree;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > (1u << 16)) return 0;
  static platform::testing::TempFolder folder("area_tree_walk_fuzz");
  const std::string path = folder.Path() + "/EAreaI.tre";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input), static_cast<std::streamsize>(size));
  }
  FilePoolPtr pool = FilePool::Create(256);
  PagedFilePtr tree = pool->Open(path, 2, 0, 1, 8192);
  if (!tree) return 0;
  const IntRect everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  size_t taken = 0;
  name_browser::WalkAreaTree(tree, everything, [&](const name_browser::AreaRecord& area) {
    if (area.id <= 0 || static_cast<size_t>(area.id) >= size) std::abort();
    if (++taken > size) std::abort();
  });
  pool->CloseFile(tree);
  return 0;
}
