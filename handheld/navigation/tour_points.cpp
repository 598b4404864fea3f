/*
 * Turns destinations into tour points and finds stored ones again. MakeTourPoint settles on one
 * source (map pick, street or city), has a route point made for it, and builds the list row and
 * the descriptor to be stored. LoadTourPoints goes the other way: it parses each descriptor, looks
 * the place up on the current map and removes from the file what yields no route point. Both
 * directions rely on MakeObjectRoutePoint, and throughout a null route point means that the place
 * cannot be used.
 */
#include "handheld/navigation/tour_points.h"

#include <utility>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/address/house_numbers.h"
#include "handheld/frame/file_locations.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/toolkit/resource_instance.h"

namespace {

// Point objects a stored pick can be found as: the points of interest and the other point types below them.
constexpr uint32_t kMaxPickedPointType = 930;

std::u16string Wide(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

HouseNumber ParseNumber(std::u16string_view text) {
  HouseNumber number;
  server::ParseHouseNumber(text, number);
  return number;
}

// "Country\n" of a country code in the server's language; empty without a record.
std::u16string CountryLine(Onboard::IOnboardServer& server, RetrievalEngine::IRetrievalEngine& engine,
                           uint16_t country) {
  CountryRecordPtr record = engine.GetCountryRecord(country, static_cast<uint16_t>(server.GetLanguage()));
  return record ? record->WideName() + u'\n' : std::u16string();
}

std::u16string ObjectCountryLine(Onboard::IOnboardServer& server, RetrievalEngine::IRetrievalEngine& engine,
                                 int32_t element_id) {
  // Element -1 stands for no element and is answered without asking the engine. An element the
  // engine does not know gives an empty text too, so the row then starts directly with its place
  // line.
  MapObjectHandlePtr object = element_id != -1 ? engine.GetObjectByKey(element_id) : MapObjectHandlePtr();
  return object ? CountryLine(server, engine, object->Country()) : std::u16string();
}

std::u16string AreaName(RetrievalEngine::IRetrievalEngine& engine, int32_t area_id) {
  return area_id == -1 ? std::u16string() : std::u16string(engine.GetAreaName(area_id));
}

}  // namespace

PositionQueryPtr MakeObjectRoutePoint(Onboard::IOnboardServer& server, const GeoMoleculePtr& molecule,
                                      HouseNumber number, bool point_object) {
  if (!molecule) return {};
  if (!point_object && !IsPoiTypeCode(molecule->TypeCode())) {
    return server.CreateRoutePoint(MakeAddressObject(molecule), number.number);
  }
  // A point object is located with an empty house number, so `number` plays no part on this path.
  // A cookie of -1 is taken as "no position" and gives a null route point.
  const MoleculePosition at = molecule->LocateHouseNumber(HouseNumber{});
  if (at.cookie == -1) return {};
  return server.CreateRoutePointFromValues(GeoPoint{at.x, at.y}, -1);
}

PositionQueryPtr StreetRoutePoint(Onboard::IOnboardServer& server, const AddressObjectPtr& street,
                                  HouseNumber number) {
  if (!street) return {};
  // A selection that carries a molecule goes through MakeObjectRoutePoint, because it may be a
  // point of interest, which has to be placed at its own point instead of by house number.
  if (GeoMoleculePtr molecule = AddressMolecule(street)) return MakeObjectRoutePoint(server, molecule, number, false);
  return server.CreateRoutePoint(street, number.number);
}

PositionQueryPtr MakeCityRoutePoint(Onboard::IOnboardServer& server, RetrievalEngine::IRetrievalEngine& engine,
                                    const CityRecord& city) {
  MapObjectHandlePtr place = engine.GetObjectByKey(city.PlaceId());
  // The object's first point stands for the whole city, so an object without points has to be
  // turned away before point 0 is read.
  if (!place || place->PointCount() == 0) return {};
  float x = 0;
  float y = 0;
  place->PointDegrees(0, x, y);
  return server.CreateRoutePointFromValues(GeoPoint{x, y}, -1);
}

std::optional<TourPoint> MakeTourPoint(const Onboard::IOnboardServerPtr& server, const DestinationRecord& record,
                                       MapDestination* map_pick) {
  if (!server) return std::nullopt;
  RouteEnginePtr engine = server->QueryRetrievalEngine();
  if (!engine) return std::nullopt;
  const GeoMoleculePtr street = AddressMolecule(record.street);

  // The place line: "City (qualifier)" or "Place (second)", then ", " and the street's town when it has one.
  std::u16string place;
  std::u16string qualifier;
  std::u16string map_city;
  if (record.city) {
    place = record.city->WideName();
    qualifier = record.city->WideSecondText();
  } else if (record.second) {
    const int32_t area = record.second->AreaAncestor(1);
    // The level 1 area names the place, and level 2 steps in when that gives no name. AreaName
    // turns area -1 into an empty text, so a missing area and a nameless one are handled alike.
    place = AreaName(*engine, area);
    if (place.empty()) place = AreaName(*engine, record.second->AreaAncestor(2));
    qualifier = record.second->NameText();
  }
  if (!place.empty() || !qualifier.empty()) {
    // City "Neustadt" with qualifier "Sachsen" and a street in the level 2 area "Dresden" gives
    // "Neustadt (Sachsen), Dresden". The area name is kept in map_city because the descriptor
    // takes it as a field of its own.
    if (!qualifier.empty()) place += u" (" + qualifier + u')';
    if (street) map_city = AreaName(*engine, street->AncestorArea(2));
    if (!map_city.empty()) place += u", " + map_city;
  }

  TourPoint point;
  std::u16string street_line;
  std::u16string map_street;
  std::u16string house_number_text;
  bool picked = false;
  if (map_pick != nullptr) {
    MapDestination& destination = *map_pick;
    // The lock is held while the pick is copied, so that route point, texts and flags belong to
    // the same pick.
    CountedLockGuard guard(destination.lock);
    if (destination.set != 0) {
      picked = true;
      point.entry.route_point = destination.route_point;
      point.entry.first_text = Wide(destination.city);
      if (destination.has_street != 0) point.entry.second_text = Wide(destination.street);
      point.entry.user_defined = 1;
      street_line = point.entry.second_text + u'\n' + LoadResourceString(kPickedPointTextId, 255);
    }
  }
  // A pick that is set outranks the record's street and city. It leaves the house number and
  // map_street empty, while the place line built above still comes from the record.
  if (!picked && street) {
    house_number_text = record.house_number_text;
    point.entry.house_number = ParseNumber(house_number_text);
    point.entry.route_point = StreetRoutePoint(*server, record.street, point.entry.house_number);
    point.entry.first_text = record.city ? record.city->WideName() : AreaName(*engine, street->AncestorArea(2));
    point.entry.second_text = ToEngineText(street->Name());
    // Name "Hauptweg", number "12", second text "B 10" and level 1 area "Mitte" give "Hauptweg 12
    // (B 10), Mitte". The entry's second_text keeps the bare name.
    street_line = point.entry.second_text + u' ' + house_number_text;
    const std::u16string own = ToEngineText(street->SecondText());
    if (!own.empty()) street_line += u" (" + own + u')';
    map_street = AreaName(*engine, street->AncestorArea(1));
    if (!map_street.empty()) street_line += u", " + map_street;
  } else if (!picked && record.city) {
    point.entry.route_point = MakeCityRoutePoint(*server, *engine, *record.city);
    point.entry.first_text = record.city->WideName();
    MapObjectHandlePtr place_object = engine->GetObjectByKey(record.city->PlaceId());
    point.entry.second_text = place_object ? place_object->NameText() : point.entry.first_text;
  }
  // This catches both a record without any source and a source that could not be placed. It has to
  // come before the position is read through the route point below.
  if (!point.entry.route_point) return std::nullopt;

  if (record.country) point.row = record.country->WideName() + u'\n';
  point.row += place + u'\n' + street_line;
  // The position stored is the route point's own; LoadTourPoints later searches around it.
  const GeoPoint at = point.entry.route_point->GetPosition();
  point.descriptor = BuildDestinationString(at.x, at.y, point.entry.first_text, point.entry.second_text,
                                            house_number_text, map_city, map_street, qualifier, u"", picked, u"");
  return point;
}

std::optional<std::vector<TourPoint>> LoadTourPoints(const Onboard::IOnboardServerPtr& server,
                                                     const TourPointNotFound& not_found, std::u16string_view file) {
  if (!server) return std::nullopt;
  RouteEnginePtr engine = server->QueryRetrievalEngine();
  if (!engine || !engine->HasMaps()) return std::nullopt;
  const std::u16string path = file.empty() ? TourPointsIniPath() : std::u16string(file);
  const std::u16string picked_text = LoadResourceString(kPickedPointTextId, 255);

  std::vector<TourPoint> points;
  const std::vector<std::u16string> stored = ReadDestinationList(path, kTourSection);
  // `key` is the place of the current value in the file, not in `stored`, which was read once
  // before any removal. With A, B, C stored and B not found, A moves key to 1, B is deleted at 1,
  // C slides to 1, and key must still be 1 when C is handled.
  int key = 0;
  for (const std::u16string& value : stored) {
    ParsedDestination parsed;
    ParseDestinationString(value, parsed);
    std::u16string display = parsed.line1 + u'\n' + parsed.line2;
    if (!parsed.label.empty()) display += u'\n' + parsed.label;

    TourPoint point;
    std::u16string country;
    if (parsed.user_defined) {
      // Found by its name near the stored position, else placed at that position.
      const DegreeRect rect{parsed.x - kResolveRadiusDegrees, parsed.y - kResolveRadiusDegrees,
                            parsed.x + kResolveRadiusDegrees, parsed.y + kResolveRadiusDegrees};
      bool named = false;
      if (!parsed.second.empty()) {
        // The first object that passes wins: kind 0, a type from 1 to 930, exactly one point, and
        // a name equal to the stored one. The cheap checks on the iterator come first, so that an
        // object is fetched just for real candidates.
        for (ResultSetIteratorPtr it = engine->QueryObjects(rect, 0, 0); it && it->IsValid(); it->Step()) {
          const uint32_t id = it->CurrentId();
          if (id == 0xFFFFFFFFu || it->Kind() != 0 || it->TypeCode() < 1 || it->TypeCode() > kMaxPickedPointType ||
              it->PointCount() != 1) {
            continue;
          }
          MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(id));
          if (!object || object->NameText() != parsed.second) continue;
          float px = 0;
          float py = 0;
          it->PointDegrees(0, px, py);
          point.entry.route_point = server->CreateRoutePointFromValues(GeoPoint{px, py}, -1);
          country = CountryLine(*server, *engine, object->Country());
          named = true;
          break;
        }
      }
      if (!named) {
        point.entry.route_point = server->CreateRoutePointFromValues(GeoPoint{parsed.x, parsed.y}, -1);
        // A position that is not tied to a single map element counts as not found. Clearing the
        // route point sends the entry to the removal below, and the -1 leaves the country line
        // empty.
        const int32_t element = point.entry.route_point ? point.entry.route_point->SingleElementId() : -1;
        if (element == -1) point.entry.route_point = PositionQueryPtr();
        country = ObjectCountryLine(*server, *engine, element);
      }
      display += u'\n' + picked_text;
      point.entry.first_text = parsed.plain_name;
      point.entry.second_text = parsed.second;
      point.entry.user_defined = 1;
    } else {
      std::u16string street_text = parsed.second;
      GeoMoleculePtr object = ResolveDestination(*engine, parsed.x, parsed.y, street_text, parsed.plain_name);
      // A stored street text may end in words the map does not carry (a house number): one word fewer per try.
      while (!object) {
        // "Lange Gasse 12 a" is retried as "Lange Gasse 12", "Lange Gasse" and "Lange". The loop
        // ends when something is found or no blank is left to cut at.
        const size_t blank = street_text.rfind(u' ');
        if (blank == std::u16string::npos) break;
        street_text.resize(blank);
        object = ResolveDestination(*engine, parsed.x, parsed.y, street_text, parsed.plain_name);
      }
      bool town = false;
      if (!object && !parsed.plain_name.empty()) {
        for (CityIteratorPtr it = engine->FindCities(MapText(parsed.plain_name), 0); it && it->IsValid(); it->Next()) {
          CityRecordPtr city = it->Current();
          // Names are compared by length alone: for "Ulm" a result "Ulmen" is passed over. The
          // first city of equal length ends the search, even if it has no molecule, and the entry
          // then counts as not found.
          if (!city || city->WideName().size() != parsed.plain_name.size()) continue;
          object = engine->GetGeoMolecule(static_cast<uint32_t>(city->PlaceId()), 0);
          town = true;
          break;
        }
      }
      if (object) {
        point.entry.house_number = ParseNumber(parsed.house_number_text);
        // `town` forces placement at the object's own point, since a city found by name must not
        // be treated as a street.
        point.entry.route_point = MakeObjectRoutePoint(*server, object, point.entry.house_number, town);
        point.entry.first_text = parsed.plain_name;
        point.entry.second_text = ToEngineText(object->Name());
        const std::vector<uint32_t>& members = object->MemberIds();
        country = members.empty() ? std::u16string()
                                  : ObjectCountryLine(*server, *engine, static_cast<int32_t>(members.front()));
      }
    }
    // The value is deleted at `key`, and `key` stays as it is because the later entries have moved
    // up by one. The removal happens whether or not a callback was given.
    if (!point.entry.route_point) {
      if (not_found) not_found(display);
      DeleteDestinationListEntry(path, kTourSection, key);
      continue;
    }
    point.row = country + display;
    points.push_back(std::move(point));
    ++key;
  }
  return points;
}
