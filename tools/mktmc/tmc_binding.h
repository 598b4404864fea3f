// mktmc's model: the location source of a map (areas, lines and their points in positive order), the road pieces
// of the base map by road number, and the binding of each location to the pieces between it and its neighbours,
// per carriageway, with the direction relation the handheld's element walk expects.
//
// Direction convention (the same as tmcenc's): a message's location is the head of the problem and its extent runs
// from there against the traffic. For neighbours (i, i + 1) in positive order, the pieces between them that carry
// negative-direction traffic (from i + 1 towards i) get relation 0 at i and 2 at i + 1; those that carry
// positive-direction traffic get 1 at i + 1 and 3 at i; two-way pieces get all four.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/tmc/tmc_table_writer.h"

namespace mktmc {

struct SourceArea {
  uint32_t code = 0;
  std::string name;  // Windows-1252
  uint32_t parent = 0;
};

struct SourcePoint {
  uint32_t code = 0;
  double lon = 0;
  double lat = 0;
  std::string name;
  std::string road_name;
  uint32_t area = 0;
};

struct SourceLine {
  uint32_t code = 0;
  std::string road_number;
  std::string first_name;
  std::string second_name;
  uint32_t area = 0;
  int carriageways = 2;
  std::vector<SourcePoint> points;  // positive order
};

struct Source {
  std::vector<SourceArea> areas;
  std::vector<SourceLine> lines;
};

// Reads the source text (UTF-8). False with the line named in `error`.
bool ReadSource(const std::string& text, Source& source, std::string* error);

// One road piece of the map: its id, its points in digitised order and its direction code (1 one way in the
// digitised direction, 3 one way against it, 2 both ways).
struct Piece {
  uint32_t id = 0;
  std::vector<std::pair<float, float>> points;
  uint32_t direction = 2;
};

// The pieces of each line between consecutive points, with their relations: (location code, piece, flags).
struct Binding {
  std::vector<tmc_tools::CookieRecord> cookies;
  std::vector<std::string> warnings;
};

// Binds every line of the source to its road's pieces (pieces_by_road: road number without spaces -> pieces).
Binding Bind(const Source& source, const std::map<std::string, std::vector<Piece>>& pieces_by_road,
             uint32_t country, uint32_t table);

// The whole table content of the source: locations, the binding's cookies, and the project's event list with its
// texts in `language` ("Ger" or "Eng").
tmc_tools::TmcTableContent Content(const Source& source, const Binding& binding, uint32_t country, uint32_t table,
                                   const std::string& language);

// The road number of a name as the map stores it ("NAME/A 9" or "/A 9;E 51"): the numbers after the '/', without
// spaces.
std::vector<std::string> RoadNumbersOf(const std::string& name);

}  // namespace mktmc
