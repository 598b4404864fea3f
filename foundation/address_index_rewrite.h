// Small operations of the desktop export beside the FSR code: the rewrite of the address tables XO_AN.fsr and
// XO_AT.fsr and of Cookie2AreaId records through a map from old to new area ids (index generation), and the code
// conversions between the source map's one-way and road-type codes and the routing network's codes (optimiser).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

// Old area id -> new area id. Ids the map does not hold keep their value.
using AreaIdMap = std::map<int32_t, int32_t>;

#pragma pack(push, 1)
// XO_AN.fsr: area id, 16-byte text, a value; key = the first two fields.
struct XoAnRecord {
  int32_t area_id;
  char text[16];
  int32_t value;
};
// XO_AT.fsr: area id, a value, 16-byte text, a value; key = the first three fields.
struct XoAtRecord {
  int32_t area_id;
  int32_t value;
  char text[16];
  int32_t second_value;
};
#pragma pack(pop)
static_assert(sizeof(XoAnRecord) == 24 && sizeof(XoAtRecord) == 28);

// A Cookie2AreaId record as the index generation rewrites it: the key, then 64 area-id slots.
struct Cookie2AreaIdSlots {
  int32_t values[65];
};

// ResortXoTable rewrites <folder>\XO_AN.fsr (or XO_AT.fsr) through the map: reads every record, translates the area ids, writes
// the table anew sorted by the new keys (page 8192, collation 3, empty description) and keeps the previous table
// as <folder>\OldXO_AN.fsr. The new table is written under a temporary name first and takes the table's name
// only at the end, so on any failure the table is as it was. Failures are reported on `errors` ("Cannot open
// <path>", "Cannot move <path> to <old path>"; a failed write through the FSR writer's message) and give false.
// Record is XoAnRecord (XO_AN.fsr) or XoAtRecord (XO_AT.fsr); the form without `errors` reports on std::cerr.
template <typename Record>
bool ResortXoTable(const AreaIdMap& map, const std::string& folder, std::ostream& errors);
template <typename Record>
bool ResortXoTable(const AreaIdMap& map, const std::string& folder);
extern template bool ResortXoTable<XoAnRecord>(const AreaIdMap&, const std::string&, std::ostream&);
extern template bool ResortXoTable<XoAtRecord>(const AreaIdMap&, const std::string&, std::ostream&);
extern template bool ResortXoTable<XoAnRecord>(const AreaIdMap&, const std::string&);
extern template bool ResortXoTable<XoAtRecord>(const AreaIdMap&, const std::string&);

// Replaces the translated fields of every record in [first, last) by the map's value: the 64 slots after the key
// of Cookie2AreaId records, the area id of XO records.
int32_t TranslateAreaId(const AreaIdMap& map, int32_t id);
void TranslateIdsThroughMap(Cookie2AreaIdSlots* first, Cookie2AreaIdSlots* last, const AreaIdMap& map);
template <typename Iterator>
void TranslateIdsThroughMap(Iterator first, Iterator last, const AreaIdMap& map) {
  for (; first != last; ++first) first->area_id = TranslateAreaId(map, first->area_id);
}

// Source one-way code -> network code: 0 -> 2, 1 -> 1, 2 -> 3, others 0; and back: 1 -> 1, 2 -> 0, 3 -> 2,
// others 3.
int32_t ConvertOneWayCode(int32_t source_code);
int32_t ConvertOneWayCodeBack(int32_t network_code);
// Source road type -> network road class and back; unlisted values give 0.
int32_t ConvertRoadClass(int32_t source_type);
int32_t ConvertRoadClassBack(int32_t network_class);
