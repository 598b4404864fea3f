// Streets for the crawler and the engine's molecule source: rows of named segments, each row showing one way
// objects are or are not joined into a street, written through the street-map fixture, with the area tables
// (Cookie2AreaId.fsr, EAreaI.fsr) and a type table (ETypeI.fsr) beside them so that the level-2 area filter and the
// type texts answer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/tests/street_map_fixture.h"
#include "foundation/byte_order.h"
#include "foundation/fsr_writer.h"

namespace crawler_streets {

constexpr int32_t kX0 = 1300000;
constexpr int32_t kY0 = 5200000;
// Rows lie this far apart, far beyond the crawler's margin.
constexpr int32_t kRow = 3000;

enum Index : size_t {
  // Row 0: a street of four segments, its continuation under an alternative name, a prefix-only name touching its
  // start, the same name on another layer, a cross street, and a point and an area that carry the name.
  kLinden0, kLinden1, kLinden2, kLinden3, kLindenAlt, kLindenRing, kLindenUpper, kCross, kFountain, kPark,
  // Row 1: 100 units apart. Row 2: 100 units apart, bridged. Rows 3 and 4: 94 and 95 units apart.
  kGap0, kGap1, kBridge0, kBridge1, kBridgeMiddle, kEdge94a, kEdge94b, kEdge95a, kEdge95b,
  // Row 5: one name through two level-2 areas (2, then 3).
  kVillage0, kVillage1, kVillage2,
  // Row 6: the followed name as the 17th component, continued by a plain segment.
  kDeep, kDeepNext,
  kCount
};

// Level-2 areas of the area table (both in country 1).
constexpr int32_t kCountry = 1;
constexpr int32_t kOldTown = 2;
constexpr int32_t kNewTown = 3;
constexpr uint16_t kStreetType = 1010;
constexpr uint16_t kCrossType = 1020;

inline IntPoint At(int32_t dx, int32_t row, int32_t dy = 0) { return IntPoint{kX0 + dx, kY0 + row * kRow + dy}; }

inline std::vector<street_map::Object> Objects() {
  using street_map::Segment;
  std::vector<street_map::Object> o(kCount);
  o[kLinden0] = Segment(At(0, 0), At(1000, 0), "Lindenweg");
  o[kLinden1] = Segment(At(1000, 0), At(2000, 0), "Lindenweg");
  o[kLinden2] = Segment(At(2000, 0), At(3000, 0), "Lindenweg");
  o[kLinden3] = Segment(At(3000, 0), At(4000, 0), "Lindenweg");
  o[kLindenAlt] = Segment(At(4000, 0), At(5000, 0), "B 7/Lindenweg");
  o[kLindenRing] = Segment(At(-1000, 0), At(0, 0), "Lindenwegring");
  o[kLindenUpper] = Segment(At(2000, 0), At(2000, 0, 1000), "Lindenweg");
  o[kLindenUpper].layer = 1;
  o[kCross] = Segment(At(1000, 0, -1000), At(1000, 0), "Querweg", kCrossType);
  o[kFountain].letter = 't';
  o[kFountain].points = {At(500, 0, 10)};
  o[kFountain].names = {{"Brunnen/Lindenweg", 1}};
  o[kFountain].code = 200;
  o[kFountain].layer = 2;
  o[kPark].letter = 'y';
  o[kPark].points = {At(0, 0, 50), At(500, 0, 50), At(500, 0, 600), At(0, 0, 600), At(0, 0, 50)};
  o[kPark].names = {{"Lindenweg", 1}};
  o[kPark].code = 300;
  o[kPark].layer = 3;

  o[kGap0] = Segment(At(0, 1), At(1000, 1), "Lueckenweg");
  o[kGap1] = Segment(At(1100, 1), At(2000, 1), "Lueckenweg");
  o[kBridge0] = Segment(At(0, 2), At(1000, 2), "Brueckenweg");
  o[kBridge1] = Segment(At(1100, 2), At(2000, 2), "Brueckenweg");
  o[kBridgeMiddle] = Segment(At(1050, 2, 50), At(1050, 2, 150), "Brueckenweg");
  o[kEdge94a] = Segment(At(0, 3), At(1000, 3), "Kantenweg");
  o[kEdge94b] = Segment(At(1094, 3), At(2000, 3), "Kantenweg");
  o[kEdge95a] = Segment(At(0, 4), At(1000, 4), "Randweg");
  o[kEdge95b] = Segment(At(1095, 4), At(2000, 4), "Randweg");

  o[kVillage0] = Segment(At(0, 5), At(1000, 5), "Dorfstrasse");
  o[kVillage1] = Segment(At(1000, 5), At(2000, 5), "Dorfstrasse");
  o[kVillage2] = Segment(At(2000, 5), At(3000, 5), "Dorfstrasse");

  std::string deep;
  for (int i = 0; i < 16; ++i) deep += "c" + std::to_string(i) + "/";
  o[kDeep] = Segment(At(0, 6), At(1000, 6), deep + "Tiefweg");
  o[kDeepNext] = Segment(At(1000, 6), At(2000, 6), "Tiefweg");
  return o;
}

// Writes `records` (whole records of `types`, keyed by the first field) with the FSR writer.
inline void WriteTable(const std::string& path, const std::vector<int32_t>& types,
                       const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  const fsr::WriteRequest request{path.c_str(), "test", 8192, 0, 0, types.data(),
                                  static_cast<uint16_t>(types.size()), 1};
  ASSERT_TRUE(fsr::WriteRecordBytes(request, records[0].size(), bytes)) << path;
}

inline void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

class CrawlerStreets {
 public:
  CrawlerStreets() : m_map(Objects()) {
    MapRetrievalEngine& engine = m_map.Engine();
    const std::string base = engine.BasePath();
    const std::string folder = base.substr(0, base.find_last_of('/') + 1);
    // Area column 0 of every object: the old town, but for the village street's second half.
    std::map<uint32_t, int32_t> areas;
    for (size_t i = 0; i < kCount; ++i) areas[Id(i)] = kOldTown;
    areas[Id(kVillage1)] = kNewTown;
    areas[Id(kVillage2)] = kNewTown;
    std::vector<std::vector<uint8_t>> cookie_areas;
    const auto area_record = [](uint32_t cookie, int32_t area) {
      std::vector<uint8_t> record;
      AppendU32(record, cookie);
      AppendU32(record, static_cast<uint32_t>(area));
      for (int column = 1; column < 64; ++column) AppendU32(record, 0);
      return record;
    };
    for (const auto& [cookie, area] : areas) cookie_areas.push_back(area_record(cookie, area));
    cookie_areas.push_back(area_record(areas.rbegin()->first + 1, 0));  // the end record
    std::vector<int32_t> cookie_types(65, 4);
    cookie_types[0] = 5;
    WriteTable(folder + "Cookie2AreaId.fsr", cookie_types, cookie_areas);

    const auto area = [](int32_t id, int32_t parent, const std::string& name, int32_t level) {
      std::vector<uint8_t> record;
      AppendU32(record, static_cast<uint32_t>(id));
      AppendU32(record, static_cast<uint32_t>(parent));
      PutText(record, name, 64);
      AppendU32(record, static_cast<uint32_t>(level));
      for (int corner = 0; corner < 4; ++corner) AppendU32(record, 0);
      return record;
    };
    WriteTable(folder + "EAreaI.fsr", {4, 4, 11, 4, 6, 6, 6, 6},
               {area(kCountry, -1, "5", 10), area(kOldTown, kCountry, "ALTDORF", 2),
                area(kNewTown, kCountry, "NEUDORF", 2)});

    std::vector<uint8_t> type_record{static_cast<uint8_t>(kStreetType), static_cast<uint8_t>(kStreetType >> 8), 0, 0};
    PutText(type_record, "strasse", 64);
    WriteTable(folder + "ETypeI.fsr", {2, 2, 11}, {type_record});

    EXPECT_TRUE(engine.Open(base + ".dat"));
  }

  MapRetrievalEngine& Engine() { return m_map.Engine(); }
  uint32_t Id(size_t index) const { return m_map.Id(index); }
  const std::vector<street_map::Object>& Model() const { return m_map.Objects(); }
  // The ids of `indexes`, ascending.
  std::vector<uint32_t> Ids(std::vector<size_t> indexes) const {
    std::vector<uint32_t> ids;
    for (size_t index : indexes) ids.push_back(Id(index));
    std::sort(ids.begin(), ids.end());
    return ids;
  }

 private:
  street_map::StreetMap m_map;
};

}  // namespace crawler_streets
