// Fuzz target of the spatial index reader: any file opens or is refused, and bounds, rectangle searches, walks,
// position cursors and object queries on an opened index stay inside its pages and end. The bytes go through a
// real file and the file pool; the object file is a small well-formed one, so that entries whose references
// point anywhere load objects only from records inside its blocks.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/clipped_object_query.h"
#include "BasicComp/RetrievalEngine/Code/object_query.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "desktop/compiler/batch_rect_index.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("rid_fuzz");
  return folder.Path();
}

// Two blocks: point records from offset 0 of block 0, a polyline at the start of block 1.
const std::string& ObjectFilePath() {
  static const std::string path = [] {
    std::vector<uint8_t> bytes(2 * 8192);
    for (uint32_t i = 0; i + 6 <= 8192; i += 6) {
      const std::vector<uint8_t> point = EncodeObjectRecord('t', {IntPoint{static_cast<int32_t>(i), 7}});
      std::copy(point.begin(), point.end(), bytes.begin() + i);
    }
    const std::vector<uint8_t> line = EncodeObjectRecord('p', {{0, 0}, {100, 50}, {300, -20}});
    std::copy(line.begin(), line.end(), bytes.begin() + 8192);
    const std::string file = Folder() + "/objects.dat";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = Folder() + "/input.rid";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FilePoolPtr pool = FilePool::Create(256);
  RidFile file(pool);
  if (!file.Open(path, true)) return 0;
  const PagedFilePtr objects = pool->Open(ObjectFilePath(), 2, 0, 1, 8192);
  IntRect bounds;
  (void)file.GetBounds(bounds);
  (void)file.IndexState();
  (void)file.IndexStage();
  for (const IntRect& rect : {IntRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, IntRect{0, 0, 500, 500},
                              IntRect{1000, 1000, -1000, -1000}}) {
    for (IndexCursor q = file.Query(rect); q.IsValid(); q.Next()) {
      (void)q.Info();
      (void)file.OpenCursor(q.CurrentId()).IsValid();
    }
    for (RectQuery q = MakeRectQuery(file, objects, rect); q.IsValid(); q.Next(), q.Advance()) {
      (void)q.Object()->PointCount();
    }
  }
  for (IndexCursor walk = file.OpenWalk(); walk.IsValid(); walk.Next()) (void)walk.Info();
  for (uint32_t id : {0u, 1u, 128u, 129u, 389u, 4096u, 0xFFFFFFFFu}) (void)MakeObject(file, objects, id);
  ClipRegion region({{0.0f, 0.0f}, {0.01f, 0.005f}}, 1.0f);
  region.AddCircle(0.002f, 0.002f, 0.5f);
  for (ClippedObjectQuery q = file.QueryClipped(objects, region); q.IsValid(); q.Next(), q.Advance()) {
    (void)q.Object()->Shape();
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

// A one-level and a two-level index written by the map compiler's writer; entry i names point record i.
std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string level = Folder() + "/seed";
  BatchRectIndex writer;
  writer.Init(level, 0.0f, 0.0f, 0.01f, 0.01f, 0);
  const uint32_t count = index == 0 ? 5 : 130;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = static_cast<int32_t>(i % 12) * 80, y = static_cast<int32_t>(i / 12) * 80;
    writer.AddObject(IntRect{x, y, x + 40, y + 40}, rid::OldInfo{0, i * 6, static_cast<uint16_t>(i), 1, 't', i}, i);
  }
  if (!writer.BuildLevels()) return {};
  return platform::testing::ReadFileByteVector(level + ".rid");
}
