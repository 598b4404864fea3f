// Small TMC tables built in code for the traffic tests and fuzz targets: a German motorway (line "A9" with three
// junctions), areas three deep under "Deutschland", and links that form cycles, with events of the classes the
// manager and the texts care about.
#pragma once

#include <string>
#include <vector>

#include "handheld/traffic/tmc_tables.h"
#include "tools/tmc/tmc_table_writer.h"

namespace tmc_fixture {

// Country 1 (PI country 0xD), table 1.
constexpr uint32_t Id(uint32_t code) { return traffic::MakeLocationId(1, 1, code); }

enum Code : uint32_t {
  kGermany = 1,
  kBavaria = 2,
  kUpperFranconia = 3,
  kDistrict = 4,
  kA9 = 10,
  kNorth = 20,  // "Bindlacher Berg"
  kTriangle = 21,  // "Dreieck Bayreuth / Kulmbach"
  kSouth = 22,  // "Bayreuth Süd"
  kCycleAreaA = 30,
  kCycleAreaB = 31,
  kCycleLineA = 40,
  kCycleLineB = 41,
  kCycleChainA = 50,
  kCycleChainB = 51,
  kLongName = 60,
  kNoCookies = 61,
};

inline tmc_tools::TmcTableContent Content() {
  using tmc_tools::LocationRecord;
  tmc_tools::TmcTableContent c;
  auto add = [&c](uint32_t code, uint8_t cls, const char* first) -> LocationRecord& {
    LocationRecord record;
    record.id = Id(code);
    record.location_class = cls;
    record.type = cls == 0 ? 1 : cls == 1 ? 1 : 3;
    record.first_name = first;
    c.locations.push_back(record);
    return c.locations.back();
  };
  add(kGermany, 2, "Deutschland");
  add(kBavaria, 2, "Bayern").area = Id(kGermany);
  add(kUpperFranconia, 2, "Oberfranken").area = Id(kBavaria);
  add(kDistrict, 2, "Landkreis Bayreuth").area = Id(kUpperFranconia);
  LocationRecord& a9 = add(kA9, 1, "Berlin");
  a9.second_name = "M\xFCnchen";
  a9.road_number = "A9";
  a9.area = Id(kBavaria);
  const uint32_t points[] = {kNorth, kTriangle, kSouth};
  const char* names[] = {"Bindlacher Berg", "Dreieck Bayreuth / Kulmbach", "Bayreuth S\xFC" "d"};
  for (int i = 0; i < 3; ++i) {
    LocationRecord& p = add(points[i], 0, names[i]);
    p.line = Id(kA9);
    p.area = Id(kDistrict);
    p.chained = true;
    p.positive = i < 2 ? Id(points[i + 1]) : 0;
    p.negative = i > 0 ? Id(points[i - 1]) : 0;
  }
  add(kCycleAreaA, 2, "Zyklus A").area = Id(kCycleAreaB);
  add(kCycleAreaB, 2, "Zyklus B").area = Id(kCycleAreaA);
  LocationRecord& line_a = add(kCycleLineA, 1, "Linie A");
  line_a.line = Id(kCycleLineB);
  line_a.road_number = "B1";
  LocationRecord& line_b = add(kCycleLineB, 1, "Linie B");
  line_b.line = Id(kCycleLineA);
  line_b.road_number = "B2";
  for (uint32_t code : {kCycleChainA, kCycleChainB}) {
    LocationRecord& p = add(code, 0, code == kCycleChainA ? "Kette A" : "Kette B");
    p.chained = true;
    p.positive = Id(code == kCycleChainA ? kCycleChainB : kCycleChainA);
    p.negative = p.positive;
    p.line = Id(code == kCycleChainA ? kCycleLineA : kCycleLineB);
  }
  LocationRecord& long_name = add(kLongName, 0, std::string(64, 'X').c_str());
  long_name.road_number = "ABCDEFGH";  // fills its 8-byte field
  add(kNoCookies, 0, "Ohne Elemente").line = Id(kA9);
  // The special codes exist in every table, so cancellations of all locations decode.
  for (uint32_t code : {65533u, 65534u, 65535u}) add(code, 0, "");

  // Elements: per junction pair, negative-direction pieces r = 0 at the lower, 2 at the upper; positive-direction
  // pieces r = 1 at the upper, 3 at the lower (one-way pieces, flags kind 1).
  auto cookie = [&c](uint32_t code, int32_t element, int16_t relation, int16_t kind) {
    c.cookies.push_back({Id(code), element, static_cast<int16_t>((kind << 2) | relation)});
  };
  cookie(kNorth, 1001, 0, 1);
  cookie(kTriangle, 1001, 2, 1);
  cookie(kTriangle, 1002, 1, 2);
  cookie(kNorth, 1002, 3, 2);
  cookie(kTriangle, 1003, 0, 1);
  cookie(kSouth, 1003, 2, 1);
  cookie(kSouth, 1004, 1, 0);
  cookie(kTriangle, 1004, 3, 0);
  cookie(kCycleChainA, 2001, 0, 1);
  cookie(kCycleChainB, 2002, 2, 1);

  auto event = [&c](uint16_t code, const char* text, uint8_t cancels, uint8_t update_class, uint8_t directionality,
                    uint8_t duration_type) {
    tmc_tools::EventRecord e;
    e.code = code;
    e.text = text;
    e.attributes[0] = cancels;
    e.attributes[1] = update_class;
    e.attributes[2] = directionality;
    e.attributes[3] = duration_type;
    e.attributes[6] = 3;
    c.events.push_back(e);
  };
  event(101, "Stau", 0, 1, 1, 1);
  event(2, "stockender Verkehr", 0, 5, 1, 1);
  event(108, "Stau aufgel\xF6st", 0, 1, 1, 1);
  event(701, "Baustelle", 0, 5, 2, 0);
  event(24, "Stau wegen Unfall", 0, 1, 1, 1);
  event(1200, "Ausfahrt gesperrt", 0, 7, 1, 0);
  event(1201, "Einfahrt gesperrt", 0, 8, 1, 0);
  event(2047, "Meldung aufgehoben", 1, 1, 1, 1);
  event(30, "Verkehr wieder normal", 1, 1, 1, 1);
  event(500, std::string(128, 'E').c_str(), 0, 1, 1, 0);
  c.update_classes = {{1, "Verkehrslage"}, {5, "Baustellen"}, {7, "Ausfahrten"}, {8, "Einfahrten"}};
  return c;
}

// Writes the tables loose: the static ones into `data`, "Loc2Cookie.fsr" into `mount`.
inline bool WriteLoose(const tmc_tools::TmcTableContent& content, const std::string& mount, const std::string& data,
                       const tmc_tools::TableLayouts& layouts = {}) {
  std::string error;
  return tmc_tools::WriteLocationTables(content, data, layouts, nullptr, &error) &&
         tmc_tools::WriteEventTables(content, data, nullptr, &error) &&
         tmc_tools::WriteCookieTable(content, mount, layouts, nullptr, &error);
}

}  // namespace tmc_fixture
