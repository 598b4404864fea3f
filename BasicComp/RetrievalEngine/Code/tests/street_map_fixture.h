// A small street map for the geometry and junction tests: objects given by letter, points, names, type code, layer
// and attribute word, written as one map level with the map compiler's index writer and opened in a per-map engine.
// The map is marked as one whose index tables were written. Each model object is found again by its shape (shapes
// are unique in every fixture).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"
#include "desktop/compiler/batch_rect_index.h"
#include "platform/testing/temp_folder.h"

namespace street_map {

struct Object {
  char letter = 'p';
  std::vector<IntPoint> points;
  std::vector<NameEntry> names;
  uint16_t code = 1010;
  uint8_t layer = 0;
  uint32_t attributes = 0;

  IntRect Box() const {
    IntRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const IntPoint& p : points) {
      box = IntRect{std::min(box.x1, p.x), std::min(box.y1, p.y), std::max(box.x2, p.x), std::max(box.y2, p.y)};
    }
    return box;
  }
};

// A line of two points with the segment letter that reproduces them.
inline Object Segment(IntPoint a, IntPoint b, const std::string& name, uint16_t code = 1010) {
  Object object;
  object.points = {a, b};
  object.letter = SegmentLetter(a, b);
  if (!name.empty()) object.names = {{name, 1}};
  object.code = code;
  return object;
}

class StreetMap {
 public:
  // Writes `objects` beside a fresh folder and opens them; ids[i] is the object id of objects[i].
  explicit StreetMap(std::vector<Object> objects) : m_objects(std::move(objects)) {
    constexpr uint32_t kBlock = 8192;
    const std::string base = m_folder.Path() + "/streets";
    std::vector<uint8_t> dat;
    std::vector<uint8_t> nam(1, 0);  // name offset 0 stays unused
    IntRect all = m_objects[0].Box();
    for (const Object& o : m_objects) {
      const IntRect b = o.Box();
      all = IntRect{std::min(all.x1, b.x1), std::min(all.y1, b.y1), std::max(all.x2, b.x2), std::max(all.y2, b.y2)};
    }
    const auto append = [](std::vector<uint8_t>& file, const std::vector<uint8_t>& record) {
      const size_t used = file.size() % kBlock;
      if (used != 0 && used + record.size() > kBlock) file.resize(file.size() + kBlock - used, 0);
      const uint32_t reference = static_cast<uint32_t>(file.size());
      file.insert(file.end(), record.begin(), record.end());
      return reference;
    };
    BatchRectIndex index;
    index.Init(base, all.x1 * 1e-5f, all.y1 * 1e-5f, all.x2 * 1e-5f, all.y2 * 1e-5f, 1);
    for (const Object& o : m_objects) {
      const std::vector<uint8_t> record = EncodeObjectRecord(o.letter, o.points);
      EXPECT_FALSE(record.empty());
      rid::OldInfo info;
      info.object_ref = append(dat, record);
      info.code = o.code;
      info.type_byte = o.layer;
      info.type_letter = static_cast<uint8_t>(o.letter);
      info.name_ref = NameFile::kNoName;
      if (!o.names.empty()) {
        const std::string name = EncodeNameRecord(o.names);
        info.name_ref = append(nam, std::vector<uint8_t>(name.begin(), name.end()));
      }
      EXPECT_TRUE(index.AddObject(o.Box(), info, o.attributes));
    }
    dat.resize((dat.size() + kBlock - 1) / kBlock * kBlock, 0);
    nam.resize((nam.size() + kBlock - 1) / kBlock * kBlock, 0);
    std::ofstream(base + ".dat", std::ios::binary).write(reinterpret_cast<const char*>(dat.data()), dat.size());
    std::ofstream(base + ".nam", std::ios::binary).write(reinterpret_cast<const char*>(nam.data()), nam.size());
    EXPECT_TRUE(index.BuildLevels());
    {
      // Marked as a map whose index tables were written (none are there, so every lookup answers "absent"), so
      // that object keys map to object ids.
      RidFile marked(FilePool::Create(16));
      EXPECT_TRUE(marked.Open(base + ".rid", false));
      EXPECT_TRUE(marked.SetIndexState(2));
    }
    EXPECT_TRUE(m_engine.Open(base + ".dat"));
    m_ids.assign(m_objects.size(), 0);
    for (uint32_t id = 128; id < m_engine.Index().PageCount() * 128; ++id) {
      const MapObjectHandlePtr handle = m_engine.MakeObject(id);
      if (!handle) continue;
      const std::vector<IntPoint> shape = handle->Object()->Shape();
      for (size_t i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i].points == shape) m_ids[i] = id;
      }
    }
    for (size_t i = 0; i < m_ids.size(); ++i) EXPECT_NE(m_ids[i], 0u) << "object " << i << " not found";
  }

  MapRetrievalEngine& Engine() { return m_engine; }
  uint32_t Id(size_t index) const { return m_ids[index]; }
  const std::vector<uint32_t>& Ids() const { return m_ids; }
  const std::vector<Object>& Objects() const { return m_objects; }

 private:
  platform::testing::TempFolder m_folder{"streets"};
  std::vector<Object> m_objects;
  std::vector<uint32_t> m_ids;
  MapRetrievalEngine m_engine{FilePool::Create(256)};
};

}  // namespace street_map
