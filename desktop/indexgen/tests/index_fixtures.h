// Small extracts for the index generator tests, written with the project's own writers: area rows and lists, city
// tables, Cookie2AreaId.fsr, and reading files back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "desktop/indexgen/area_tree_writer.h"
#include "foundation/byte_order.h"
#include "foundation/fsr_writer.h"
#include "foundation/id_file.h"
#include "platform/testing/file_bytes.h"

namespace index_fixtures {

struct Area {
  uint32_t id;
  std::string name;
  int32_t level;
  float box[4];
};

struct City {
  int16_t country;  // Only the by-country table uses it.
  std::string name;
  int32_t area;
  int32_t city;
  int16_t class_code;
};

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  PutBytes(out, &value, sizeof value);
}

inline void PutName(std::vector<uint8_t>& out, const std::string& name) {
  char field[64] = {};
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), sizeof field));
  PutBytes(out, field, sizeof field);
}

inline bool WriteTable(const std::string& path, const std::vector<int32_t>& types, uint16_t key_fields,
                       size_t record_size, std::vector<uint8_t> records, const char* description = "") {
  fsr::WriteRequest request;
  request.file = path.c_str();
  request.description = description;
  request.page_size = 8192;
  request.collation = 3;
  request.types = types.data();
  request.field_count = static_cast<uint16_t>(types.size());
  request.key_field_count = key_fields;
  return fsr::WriteRecordBytes(request, record_size, records);
}

// EAreaI.fsr in the full layout (with level and box) or the plain one.
inline bool WriteAreas(const std::string& folder, const std::vector<Area>& areas, bool full = true) {
  std::vector<uint8_t> bytes;
  for (const Area& area : areas) {
    Put<uint32_t>(bytes, area.id);
    Put<int32_t>(bytes, 0);
    PutName(bytes, area.name);
    if (full) {
      Put<int32_t>(bytes, area.level);
      PutBytes(bytes, area.box, sizeof area.box);
    }
  }
  return full ? WriteTable(folder + "/EAreaI.fsr", {4, 4, 11, 4, 6, 6, 6, 6}, 1, 92, bytes)
              : WriteTable(folder + "/EAreaI.fsr", {4, 4, 11}, 1, 72, bytes);
}

inline bool WriteLists(const std::string& folder, const IdFileMap& lists) {
  return WriteIdFile(folder + "/EAreaP.fsr", lists);
}

inline bool WriteCities(const std::string& folder, const std::vector<City>& by_name,
                        const std::vector<City>& by_country) {
  std::vector<uint8_t> names;
  for (const City& city : by_name) {
    PutName(names, city.name);
    Put(names, city.area);
    Put(names, city.city);
    Put(names, city.class_code);
  }
  std::vector<uint8_t> countries;
  for (const City& city : by_country) {
    Put(countries, city.country);
    PutName(countries, city.name);
    Put(countries, city.area);
    Put(countries, city.city);
    Put(countries, city.class_code);
  }
  return WriteTable(folder + "/AllCitiesByName.fsr", {11, 4, 4, 3}, 1, 74, names) &&
         WriteTable(folder + "/AllCitiesByCountry.fsr", {3, 11, 4, 4, 3}, 2, 76, countries);
}

// Cookie2AreaId.fsr: one row per {first cookie, slot values...}; unnamed slots 0.
inline bool WriteCookie2AreaId(const std::string& folder, const std::vector<std::vector<uint32_t>>& rows) {
  std::vector<int32_t> types(65, 4);
  types[0] = 5;
  std::vector<uint8_t> bytes;
  for (const auto& row : rows) {
    for (size_t i = 0; i < 65; ++i) Put<uint32_t>(bytes, i < row.size() ? row[i] : 0);
  }
  return WriteTable(folder + "/Cookie2AreaId.fsr", types, 1, 260, bytes);
}

using platform::testing::ReadFileByteVector;

// A little-endian value inside `bytes`; 0 past the end.
template <typename T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t offset) {
  T v{};
  if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}
inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) { return ValueAt<uint32_t>(bytes, offset); }
inline uint16_t U16At(const std::vector<uint8_t>& bytes, size_t offset) { return ValueAt<uint16_t>(bytes, offset); }

// Every file of a folder with its bytes, for before/after comparisons.
inline std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFileByteVector(entry.path().string());
  }
  return files;
}

// A record of an area tree read back.
struct TreeNode {
  int32_t level = 0;
  uint32_t parent = 0;
  float box[4] = {};
  std::string name;
  size_t children = 0;
};

inline TreeNode TreeNodeAt(const std::vector<uint8_t>& tree, uint32_t offset) {
  TreeNode node;
  const uint8_t* record = tree.data() + offset;
  const uint16_t length = LoadU16(record);
  node.level = LoadI32(record + area_tree::kLevelOffset);
  node.parent = LoadU32(record + area_tree::kParentOffset);
  for (size_t k = 0; k < 4; ++k) node.box[k] = LoadF32(record + area_tree::kBoundsOffset + 4 * k);
  node.name = reinterpret_cast<const char*>(record + area_tree::kNameOffset);
  node.children = (length - area_tree::kFixedSize - node.name.size()) / 4;
  return node;
}

// Countries with as many districts as a record of the area tree lists, one more, and many more: how many groups
// the districts go into (0: they stay directly under the country).
struct DistrictGroupCase {
  size_t districts;
  size_t groups;
};
inline constexpr DistrictGroupCase kDistrictGroupCases[] = {
    {area_tree::kMaxChildren, 0}, {area_tree::kMaxChildren + 1, 2}, {5000, 3}};

// Districts `first_id`... (`count` of them, level `level`, named "Neudorf <i>") under the country area `country_id`
// of a built tree: directly when `groups` is 0, else through one of `groups` groups of the district's level, named
// after the country and numbered, whose box holds the district's, so that a lookup of the district's country by
// level steps over the group.
inline void ExpectDistrictsReachTheirCountry(const std::vector<uint8_t>& tree, const AreaOffsetMap& offsets,
                                             uint32_t country_id, uint32_t first_id, size_t count, size_t groups,
                                             int32_t level) {
  const uint32_t country = offsets.at(country_id);
  const TreeNode country_node = TreeNodeAt(tree, country);
  EXPECT_EQ(country_node.children, groups == 0 ? count : groups);
  for (size_t i = 0; i < count; ++i) {
    const TreeNode district = TreeNodeAt(tree, offsets.at(first_id + static_cast<uint32_t>(i)));
    ASSERT_EQ(district.name, "Neudorf " + std::to_string(i));
    if (groups == 0) {
      ASSERT_EQ(district.parent, country);
      continue;
    }
    const TreeNode group = TreeNodeAt(tree, district.parent);
    ASSERT_EQ(group.parent, country);
    ASSERT_EQ(group.level, level);
    ASSERT_EQ(group.name.rfind(country_node.name + " ", 0), 0u) << group.name;
    ASSERT_LE(group.box[0], district.box[0]);
    ASSERT_GE(group.box[2], district.box[2]);
  }
}

}  // namespace index_fixtures
