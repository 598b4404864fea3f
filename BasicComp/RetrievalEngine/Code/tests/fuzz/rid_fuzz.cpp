// Fuzz target of the spatial index reader: any file opens or is refused, and bounds and rectangle searches on an
// opened index stay inside its pages and end. The bytes go through a real file and the file pool.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "desktop/compiler/batch_rect_index.h"
#include "platform/kernel/tests/helpers/temp_folder.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("rid_fuzz");
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = Folder() + "/input.rid";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  RidFile file(FilePool::Create(256));
  if (!file.Open(path, true)) return 0;
  IntRect bounds;
  (void)file.GetBounds(bounds);
  (void)file.IndexState();
  (void)file.IndexStage();
  for (const IntRect& rect : {IntRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, IntRect{0, 0, 500, 500},
                              IntRect{1000, 1000, -1000, -1000}}) {
    for (IndexCursor q = file.Query(rect); q.IsValid(); q.Next()) {
      (void)q.Info();
      (void)q.CurrentId();
    }
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

// A one-level and a two-level index written by the map compiler's writer.
std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string level = Folder() + "/seed";
  BatchRectIndex writer;
  writer.Init(level, 0.0f, 0.0f, 0.01f, 0.01f, 0);
  const uint32_t count = index == 0 ? 5 : 130;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = static_cast<int32_t>(i % 12) * 80, y = static_cast<int32_t>(i / 12) * 80;
    writer.AddObject(IntRect{x, y, x + 40, y + 40}, rid::OldInfo{0, i, static_cast<uint16_t>(i), 1, 'p', i}, i);
  }
  if (!writer.BuildLevels()) return {};
  std::ifstream in(level + ".rid", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
