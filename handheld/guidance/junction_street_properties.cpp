// The junction analyser's street properties: speed indices, country and driving side, street types, route
// numbers and names of the streets at a junction, and the walk back along the route they need.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/junction_analyser.h"
#include "handheld/guidance/vocabulary.h"

namespace guidance {

namespace w = words;
using namespace street_bits;

// NextRouteNumber steps over streets that pass this test, so a link road between two numbered
// streets is not asked for the number.
bool JunctionAnalyser::IsConnectingHighway(const StreetItem& item) const {
  return item.Has(kSlipRoad | kParallelRoad | kParkingPlace);
}

// Lookups run from the cheapest to the dearest: the type kept in the item, then cached data, then
// the object source. The method is not const because a type fetched for one street is remembered
// for the next call.
int32_t JunctionAnalyser::SpeedIndex(const StreetItem& item) {
  // The route cursor has read the object of each street of the route and met at a junction and kept its type.
  if (item.type_code != 0) return SpeedIndexOfType(item.type_code);
  // The incoming and the taken street (the next junction's incoming one) may need their whole objects.
  if (item.element_id == m_incoming.element_id || item.element_id == m_taken.element_id) {
    return SpeedIndexOfType(CachedObject(item.element_id).type);
  }
  auto cached = m_object_cache.find(item.element_id);
  if (cached != m_object_cache.end()) return SpeedIndexOfType(cached->second.type);
  // Only the type is needed: the streets met at a junction are mostly asked for nothing else.
  auto type = m_type_cache.find(item.element_id);
  // Without an object source, type 0 is stored for the element, so later calls answer from the
  // cache in that case too.
  if (type == m_type_cache.end()) {
    type = m_type_cache.emplace(item.element_id, m_objects ? m_objects->TypeOf(item.element_id) : 0u).first;
  }
  return SpeedIndexOfType(type->second);
}

// Returns 0 when the indices lie within the tolerance, 1 when a's is higher and 2 when b's is
// higher. With a tolerance of 1, indices 5 and 4 give 0, 5 and 3 give 1, and 3 and 5 give 2.
// Because near values count as equal, the result is not transitive and cannot serve as a sort
// order.
int32_t JunctionAnalyser::CompareSpeedIndex(const StreetItem& a, const StreetItem& b) {
  const double tolerance = m_speed_index_tolerance;
  int32_t index_a = SpeedIndex(a);
  int32_t index_b = SpeedIndex(b);
  int32_t d = std::abs(index_a - index_b);
  if (d <= tolerance) return 0;
  return index_a > index_b ? 1 : 2;
}

// On false the caller's name is left as it was; DrivingSide, StreetType and RouteNumberOf test the
// result before they build a property key from it.
bool JunctionAnalyser::CountryOf(const StreetItem& item, std::u16string& name) {
  const StreetObject& object = CachedObject(item.element_id);
  if (!object.present) return false;
  name = CountryName(object.country);
  return true;
}

// Fails only when the country cannot be found. A known country with no Drivingside property counts
// as driving on the right.
bool JunctionAnalyser::DrivingSide(const StreetItem& item, std::u16string& side) {
  std::u16string country;
  if (!CountryOf(item, country)) return false;
  auto found = m_properties.find(country + u".Drivingside");
  side = found == m_properties.end() ? std::u16string(w::kRight) : found->second;
  return true;
}

// The property named country + ".Road" + letter holds the text that marks a route number of that
// class. It may stand anywhere in the number, and one matching number is enough; a country without
// the property has no roads of that class.
bool JunctionAnalyser::HasRoadPrefix(std::u16string_view country, std::u16string_view letter,
                                     const std::vector<std::u16string>& route_numbers) const {
  auto found = m_properties.find(std::u16string(country) + u".Road" + std::u16string(letter));
  if (found == m_properties.end()) return false;
  return std::any_of(route_numbers.begin(), route_numbers.end(), [&](const std::u16string& number) {
    return number.find(found->second) != std::u16string::npos;
  });
}

// Type, route numbers and name come from the incoming street; the item supplies only the country
// whose prefixes are used. StreetTypeOf applies the same rules to the item's own object.
bool JunctionAnalyser::StreetType(const StreetItem& item, std::u16string& type) {
  const StreetObject& incoming = IncomingObject();
  const std::vector<std::u16string>& numbers = incoming.route_numbers;
  // Tested before the country is looked up, so a highway is class A even where no country or
  // prefix is known.
  if (incoming.type == kHighwayType) {
    type = u"A";
    return true;
  }
  std::u16string country;
  if (!CountryOf(item, country)) return false;
  if (HasRoadPrefix(country, u"A", numbers)) {
    type = u"A";
  } else if (HasRoadPrefix(country, u"B", numbers)) {
    type = u"B";
  } else {
    type = u"S";
  }
  // An unnamed street falls back to S even if its number matched a prefix. Highways have already
  // returned and keep their A.
  if (incoming.names.empty() || incoming.names.front().empty()) type = u"S";
  return true;
}

// Writes the type only when it returns true. ResolvedStreetType relies on this: a street that
// cannot be classed must leave the last known type in place.
bool JunctionAnalyser::StreetTypeOf(const StreetItem& item, std::u16string& type) const {
  const StreetObject& object = CachedObject(item.element_id);
  if (object.type == kHighwayType) {
    type = u"A";
    return true;
  }
  if (!object.present) return false;
  const std::u16string_view country = CountryName(object.country);
  if (HasRoadPrefix(country, u"A", object.route_numbers)) {
    type = u"A";
  } else if (HasRoadPrefix(country, u"B", object.route_numbers)) {
    type = u"B";
  } else {
    type = u"S";
  }
  if (object.names.empty() || object.names.front().empty()) type = u"S";
  return true;
}

// Classes the owed streets only when the type is asked for. Going from newest to oldest and
// stopping at the first success gives the same result as classing them in order and letting the
// last success win, with fewer object reads. If none can be classed, the earlier type stands.
const std::u16string& JunctionAnalyser::ResolvedStreetType() const {
  for (auto owed = m_street_types_owed.rbegin(); owed != m_street_types_owed.rend(); ++owed) {
    if (StreetTypeOf(*owed, m_street_type)) break;
  }
  m_street_types_owed.clear();
  return m_street_type;
}

// The object's type selects the prefix that counts: A for 1010, B for 1020 and 1030. Other types
// give an empty result, and so does a street whose numbers all lack the prefix.
std::u16string JunctionAnalyser::RouteNumberOf(const StreetItem& item) {
  const StreetObject& object = CachedObject(item.element_id);
  std::u16string prefix_a, prefix_b;
  std::u16string country;
  if (CountryOf(item, country)) {
    prefix_a = Setting(country + u".RoadA");
    prefix_b = Setting(country + u".RoadB");
  }
  for (const std::u16string& number : object.route_numbers) {
    if (object.type == 1010) {
      // An empty prefix would be found in every number and let the first one through, so it ends
      // the search instead.
      if (prefix_a.empty()) return {};
      if (number.find(prefix_a) != std::u16string::npos) return number;
    } else if (object.type == 1020 || object.type == 1030) {
      if (prefix_b.empty()) return {};
      if (number.find(prefix_b) != std::u16string::npos) return number;
    }
  }
  return {};
}

// Walks a clone, so the analyser's own cursor stays where it is. Connecting and plural junction
// elements are passed over until an ordinary street is met.
std::u16string JunctionAnalyser::NextRouteNumber() {
  if (!m_cursor) return {};
  RouteCursorPtr c = m_cursor->Clone();
  if (!c || !c->IsValid()) return {};
  StreetItem item = StreetItem::From(c->Current());
  while (IsConnectingHighway(item) || item.Has(kPluralJunction)) {
    c->Next();
    // If the route ends during the walk, the last element read is the one asked for its number.
    if (!c->IsValid()) break;
    item = StreetItem::From(c->Current());
  }
  return RouteNumberOf(item);
}

std::u16string JunctionAnalyser::StreetName(const StreetItem& item) {
  if (item.element_id == 0) return {};
  if (item.Has(kIntersection)) {
    const StreetObject& object = CachedObject(item.element_id);
    if (!object.present) return {};
    std::u16string name = object.names.empty() ? std::u16string() : object.names.front();
    if (!name.empty()) {
      // A name that already has a slash is kept as it is. Otherwise the number of the street ahead
      // goes in front: "Main Street" with number "B7" becomes "B7/Main Street".
      if (name.find(u'/') == std::u16string::npos) {
        std::u16string number = NextRouteNumber();
        if (!number.empty()) name = number + u"/" + name;
      }
      return name;
    }
    // An intersection with an object but no name of its own is named from the object's bounds.
    return m_objects->IntersectionObjectName(object.bounds);
  }
  if (item.Has(kPluralJunction)) {
    if (!m_cursor) return {};
    RouteCursorPtr c = m_cursor->Clone();
    bool advanced = false;
    // The name belongs to the first street after the run of plural junction elements, so the clone
    // moves past the whole run. If it never moved, the cursor was not on such a run and there is
    // no name to give.
    while (c && c->IsValid() && (c->Current().attributes & kPluralJunction) != 0) {
      c->Next();
      advanced = true;
    }
    if (!advanced || !c || !m_objects) return {};
    const StreetObject& object = CachedObject(c->Current().link_id);
    return object.names.empty() ? std::u16string() : object.names.front();
  }
  const StreetObject& object = CachedObject(item.element_id);
  return object.names.empty() ? std::u16string() : object.names.front();
}

bool JunctionAnalyser::IsPartOfDestination(const StreetItem& item, const std::u16string& destination_name) const {
  // Without a destination name only the single destination element counts; with one, each element
  // listed for the destination does.
  if (destination_name.empty()) return item.element_id == m_destination_element;
  return std::find(m_destination_elements.begin(), m_destination_elements.end(), item.element_id) !=
         m_destination_elements.end();
}

// True only for the taken street, and only where a next street exists and no others branch off.
bool JunctionAnalyser::IsDeadEnd(const StreetItem& item) const {
  if (!m_has_next || !m_other_streets.empty()) return false;
  return m_taken.element_id == item.element_id;
}

// Searches from the start of the route, so an element that occurs twice is found at its first
// place. On true the cursor stands on the item; on false it is null or past the end.
bool JunctionAnalyser::SyncCursor(RouteCursorPtr& cursor, const StreetItem& item) const {
  cursor = m_route.route ? m_route.route->Rewind() : RouteCursorPtr();
  while (cursor && cursor->IsValid()) {
    if (cursor->Current().link_id == item.element_id) return true;
    cursor->Next();
  }
  return false;
}

std::vector<std::u16string> JunctionAnalyser::IncomingNames() const { return IncomingObject().names; }

bool JunctionAnalyser::PreviousItem(const StreetItem& item, StreetItem& previous) const {
  RouteCursorPtr c = m_route.route ? m_route.route->Rewind() : RouteCursorPtr();
  bool first_round = true;
  while (c && c->IsValid()) {
    StreetItem saved = StreetItem::From(c->Current());
    // The first element of the route has nothing before it, so a match there gives false and
    // leaves previous untouched.
    if (first_round && saved.element_id == item.element_id) return false;
    first_round = false;
    c->Next();
    if (c->Current().link_id == item.element_id) {
      previous = saved;
      return true;
    }
  }
  return true;
}

bool JunctionAnalyser::FollowsPriorityManoeuvre(const StreetItem& item) const {
  return HasStartFlag(item, FlagField::kPriority) && HasTargetFlag(m_taken, FlagField::kPriority);
}

void JunctionAnalyser::BracketedStreetName(const StreetItem& item, char16_t* buffer, size_t capacity) {
  CopyBounded(u"(" + StreetName(item) + u")", buffer, capacity);
}

void JunctionAnalyser::TraceIncoming() {
  char16_t flags[200];
  char16_t name[200];
  CopyBounded(StreetItemDebugText(m_incoming), flags, 200);
  BracketedStreetName(m_incoming, name, 200);
}

}  // namespace guidance
