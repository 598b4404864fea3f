// Small city fixtures for the city search tests and fuzz target: the bytes of an area tree (EAreaI.tre) and of the
// two city name index files, built from a list of places in index order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "foundation/var_int.h"

namespace city_fixture {

struct Place {
  std::string name;  // Windows-1252
  uint16_t country = 1;
  int32_t place_id = 0;
  bool with_node = true;  // false: the entry names the place itself (odd value)
  float bounds[4] = {0, 0, 0, 0};
};

struct Files {
  std::vector<uint8_t> tree;  // whole 8192-byte pages
  std::vector<uint8_t> by_name;
  std::vector<uint8_t> by_country;
  std::vector<uint32_t> node_positions;  // per place; 0 for places without a node
};

inline void AppendNode(std::vector<uint8_t>& tree, uint32_t& offset, const Place* place) {
  const std::string name = place != nullptr ? place->name : std::string();
  const uint16_t length = static_cast<uint16_t>(31 + name.size());
  std::vector<uint8_t> node(length, 0);
  std::memcpy(node.data(), &length, 2);
  const int32_t level = place != nullptr ? 1 : 10;
  std::memcpy(node.data() + 2, &level, 4);
  const int32_t parent = -1;
  std::memcpy(node.data() + 6, &parent, 4);
  if (place != nullptr) {
    std::memcpy(node.data() + 10, &place->place_id, 4);
    std::memcpy(node.data() + 14, place->bounds, 16);
  }
  std::memcpy(node.data() + 30, name.data(), name.size());
  std::memcpy(tree.data() + offset, node.data(), length);
  offset += length;
}

inline void AppendEntry(std::vector<uint8_t>& out, const Place& place, uint32_t node_position) {
  const std::string key = MakeNameSearchKey(place.name);
  out.insert(out.end(), key.begin(), key.end());
  AppendVarInt(out, place.with_node ? node_position * 2 : static_cast<uint32_t>(place.place_id) * 2 + 1);
  out.push_back('@');
  AppendVarInt(out, place.country);
}

// `places` in name order; the country file groups them by country in ascending order, name order inside.
inline Files Build(const std::vector<Place>& places) {
  Files files;
  files.tree.assign(8192, 0);
  uint32_t offset = 0;
  AppendNode(files.tree, offset, nullptr);
  for (const Place& place : places) {
    files.node_positions.push_back(place.with_node ? offset : 0);
    if (place.with_node) AppendNode(files.tree, offset, &place);
  }
  files.by_name.push_back(0x80);
  for (size_t i = 0; i < places.size(); ++i) AppendEntry(files.by_name, places[i], files.node_positions[i]);
  files.by_name.push_back(0x00);

  files.by_country.push_back(0x80);
  std::vector<uint16_t> countries;
  for (const Place& place : places) countries.push_back(place.country);
  std::sort(countries.begin(), countries.end());
  countries.erase(std::unique(countries.begin(), countries.end()), countries.end());
  for (const uint16_t country : countries) {
    files.by_country.push_back('|');
    AppendVarInt(files.by_country, country);
    for (size_t i = 0; i < places.size(); ++i)
      if (places[i].country == country) AppendEntry(files.by_country, places[i], files.node_positions[i]);
  }
  files.by_country.push_back(0x00);
  return files;
}

}  // namespace city_fixture
