// OpenStreetMap XML written in memory for tests and benchmarks: OsmText builds a file node by node, and GridAsOsm
// writes a synthetic town (mkbasemap's grid) as the OpenStreetMap data it stands for, so that the importer's tests
// and the route benchmark's peer router read the same streets the base-map builder lays out.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/basemap/town_model.h"

namespace osm2base {

using Tags = std::vector<std::pair<std::string, std::string>>;

// An OpenStreetMap XML text built node by node; coordinates in map units (1e-5 degree). Ids count from 1 per kind.
class OsmText {
 public:
  int64_t Node(double x, double y, const Tags& tags = {});
  int64_t Way(const std::vector<int64_t>& nodes, const Tags& tags);
  // Members as (type letter 'n', 'w' or 'r', id, role).
  int64_t Relation(const std::vector<std::tuple<char, int64_t, std::string>>& members, const Tags& tags);
  // A boundary relation around a closed way through `corners`.
  int64_t Boundary(const std::vector<std::pair<double, double>>& corners, const Tags& tags);
  // The file's own bounds (a <bounds> element before the nodes), in map units.
  void SetBounds(double x1, double y1, double x2, double y2);
  // The whole file: its bounds when set, nodes, then ways, then relations.
  std::string Text() const;

 private:
  std::string m_bounds;
  std::ostringstream m_nodes, m_ways, m_relations;
  int64_t m_next_node = 1, m_next_way = 1, m_next_relation = 1;
};

// Three small countries side by side as OpenStreetMap data, each with its national boundary (admin level 2), two
// towns (a place node inside a municipality boundary) with one named street of house numbers 1 to 6 and the
// town's postal code, and one main road through all three. West "Lëtzebuerg" (ISO code LU, of osm2base's table;
// name:de "Luxemburg", name:en "Luxembourg") with Wiltz and Vianden; middle "Malta" (ISO code MT, outside the
// table; name:en "Malta") with Valletta and Mdina; east "Andorra" (ISO code AD, no name:en) with Encamp and Ordino.
// The streets are named "<town>gasse" for the towns of the west, "<town> Street" in the middle and "Carrer de
// <town>" in the east.
std::string BorderCountriesAsOsm();

// The grid town as OpenStreetMap data: countries and districts as boundary relations (districts with their postal
// code), towns as place nodes, points of interest as nodes with the tag of their code, each street as one way through its pieces (the junctions shared with the crossing
// streets), and the first and last house number of every side as address nodes beside their piece.
std::string GridAsOsm(const basemap::TownModel& model);

}  // namespace osm2base
