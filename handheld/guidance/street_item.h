// What the junction analysis reads of a street: the route item's first fields (a StreetItem) with the flags of its
// attribute word, and what the street's map object adds (type, country, names, route numbers, signposts) through a
// StreetObjectSource, so that the analysis can run over the map engine or over a table given by a test.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "routing/access/position_query.h"
#include "routing/network/network_types.h"

namespace guidance {

// Bits of a street item's attribute word. Bits 0-10 come from the network's class and attribute bytes, bits 11-28
// from the map object's road attribute word.
namespace street_bits {
inline constexpr uint32_t kCity = 1u << 0;
inline constexpr uint32_t kFerry = 1u << 1;
inline constexpr uint32_t kTollRoad = 1u << 2;
inline constexpr uint32_t kServiceRoad = 1u << 3;
inline constexpr uint32_t kRoundabout = 1u << 4;
inline constexpr uint32_t kRestricted = 1u << 5;
inline constexpr uint32_t kParkingPlace = 1u << 6;
inline constexpr uint32_t kParallelRoad = 1u << 7;
inline constexpr uint32_t kSlipRoad = 1u << 8;
inline constexpr uint32_t kPluralJunction = 1u << 11;
inline constexpr uint32_t kBifurcationShift = 12;  // 8 bits
inline constexpr uint32_t kPriorityShift = 20;     // 4 bits
inline constexpr uint32_t kSignpostInfo = 1u << 24;
inline constexpr uint32_t kIntersection = 1u << 26;
}  // namespace street_bits

// The street fields of a route item, copied by name.
struct StreetItem {
  GeoPoint start;
  int32_t element_id = 0;
  int32_t length = 0;
  int32_t duration = 0;
  uint32_t attributes = 0;
  uint32_t type_code = 0;  // the object's type when the route cursor read it; 0 when unknown

  static StreetItem From(const RouteItem& item);
  // A route item with the fields the route cursor matches shapes by (link id and start point).
  RouteItem ToRouteItem() const;
  bool Has(uint32_t bit) const { return (attributes & bit) != 0; }
  uint8_t BifurcationByte() const { return static_cast<uint8_t>(attributes >> street_bits::kBifurcationShift); }
  uint8_t PriorityNibble() const { return static_cast<uint8_t>((attributes >> street_bits::kPriorityShift) & 0xF); }
};

// The two flag fields that carry start and target flags.
enum class FlagField { kBifurcation, kPriority };
// The nibble: start is bit value 2, target 4. The byte: only one nibble may be set, and that nibble carries the
// flag (0x22 has neither, 0x02 and 0x20 both start).
bool HasStartFlag(const StreetItem& item, FlagField field);
bool HasTargetFlag(const StreetItem& item, FlagField field);

// "[" + the label of every set flag + "]" (a debugging text).
std::u16string StreetItemDebugText(const StreetItem& item);

// The speed index of a map object type: 1010 -> 8 ... 1080 -> 1, any other 0. Type 1010 is the highway.
int32_t SpeedIndexOfType(uint32_t type);
inline constexpr uint32_t kHighwayType = 1010;
// The country name of a map object's country code, used to form setting keys; "Germany" for unknown codes.
std::u16string_view CountryName(uint16_t code);

// One signpost of a street: the short text (up to 6 bytes, code page) and the sign's text.
struct Signpost {
  uint32_t element_id = 0;
  std::string short_text;
  std::u16string text;
};

// What the analysis reads of a map object. `present` false stands for an id the engine does not know: type 0, no
// names, no route numbers, no country.
struct StreetObject {
  bool present = false;
  uint32_t type = 0;
  uint16_t country = 0;
  uint32_t road_attributes = 0;
  DegreeRect bounds;
  std::vector<std::u16string> names;
  std::vector<std::u16string> route_numbers;
};

// Access to the map objects of streets.
class StreetObjectSource {
 public:
  virtual ~StreetObjectSource() = default;
  virtual StreetObject Object(int32_t element_id) = 0;
  // The object's type code alone (0 when there is no such object).
  virtual uint32_t TypeOf(int32_t element_id) { return Object(element_id).type; }
  // The signposts of an object, in stored order (empty when it has none).
  virtual std::vector<Signpost> Signposts(int32_t element_id) = 0;
  // The name of the first intersection-name object (types 920 to 923) inside `bounds`; empty when there is none.
  virtual std::u16string IntersectionObjectName(const DegreeRect& bounds) = 0;
  // The element ids of the street named `name` that holds `element_id`; empty when there is none.
  virtual std::vector<int32_t> StreetElements(int32_t element_id, const std::u16string& name) = 0;
  // The object's secondary text (attribute code 2); empty when the map has no attribute values.
  virtual std::u16string SecondaryText(int32_t element_id) = 0;
};

// The source over the map engine.
std::unique_ptr<StreetObjectSource> MakeEngineObjectSource(RouteEnginePtr engine);

}  // namespace guidance
