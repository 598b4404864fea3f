// The tag table of the points of interest.
#include "tools/osm2base/osm_pois.h"

#include <iterator>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"

namespace osm2base {
namespace {

// The reader builds its area filter from these rows, and PoiCodeOf sees only the tags the reader
// kept, so a row with a new key also needs that key in KeptKeys of osm_reader.cpp. Codes must be
// nonzero, since 0 means no match. Where several rows share a code, the first one is also the tag
// that the test text writes for it.
const OsmPoiTag kPoiTags[] = {
    {"tourism", "hotel", poi::kHotel},
    {"tourism", "motel", poi::kHotel},
    {"tourism", "guest_house", poi::kGuestHouse},
    {"tourism", "camp_site", poi::kCampSite},
    {"tourism", "caravan_site", poi::kCampSite},
    {"amenity", "restaurant", poi::kRestaurant},
    {"amenity", "cafe", poi::kCafe},
    {"amenity", "pub", poi::kPub},
    {"amenity", "biergarten", poi::kBeerGarden},
    {"amenity", "fast_food", poi::kFastFood},
    {"amenity", "bar", poi::kBar},
    {"amenity", "fuel", poi::kFuel},
    {"amenity", "parking", poi::kParking},
    {"amenity", "car_wash", poi::kCarWash},
    {"shop", "car_repair", poi::kCarRepair},
    {"shop", "tyres", poi::kCarRepair},
    {"shop", "car", poi::kCarDealer},
    {"shop", "supermarket", poi::kSupermarket},
    {"shop", "convenience", poi::kSupermarket},
    {"shop", "bakery", poi::kBakery},
    {"shop", "clothes", poi::kClothes},
    {"shop", "beverages", poi::kBeverages},
    {"shop", "florist", poi::kFlorist},
    {"shop", "furniture", poi::kFurniture},
    {"shop", "hairdresser", poi::kHairdresser},
    {"shop", "beauty", poi::kBeauty},
    {"amenity", "pharmacy", poi::kPharmacy},
    {"amenity", "doctors", poi::kDoctor},
    {"amenity", "dentist", poi::kDoctor},
    {"amenity", "veterinary", poi::kVeterinary},
    {"amenity", "townhall", poi::kTownHall},
    {"amenity", "post_office", poi::kPostOffice},
    {"amenity", "fire_station", poi::kFireStation},
    {"amenity", "kindergarten", poi::kKindergarten},
    {"amenity", "school", poi::kSchool},
    {"amenity", "place_of_worship", poi::kPlaceOfWorship},
    {"amenity", "police", poi::kPolice},
    {"amenity", "public_building", poi::kPublicBuilding},
    {"office", "government", poi::kPublicBuilding},
    {"historic", "castle", poi::kCastle},
    {"historic", "ruins", poi::kRuins},
    {"historic", "memorial", poi::kMemorial},
    {"historic", "monument", poi::kMemorial},
    {"tourism", "viewpoint", poi::kViewpoint},
    {"tourism", "information", poi::kInformation},
    {"tourism", "picnic_site", poi::kPicnicSite},
    {"leisure", "park", poi::kPark},
    {"leisure", "sports_centre", poi::kSportsCentre},
    {"leisure", "swimming_pool", poi::kSwimmingPool},
    {"leisure", "playground", poi::kPlayground},
    {"tourism", "artwork", poi::kArtwork},
    {"historic", "archaeological_site", poi::kArchaeologicalSite},
    {"railway", "station", poi::kRailwayStation},
    {"railway", "halt", poi::kRailwayHalt},
    // Any craft, then any other shop: "shop=craft" with a craft tag is a craft.
    {"craft", nullptr, poi::kCraft},
    {"shop", nullptr, poi::kOtherShop},
};

}  // namespace

// The pointer refers to static storage, so callers do not free it.
const OsmPoiTag* OsmPoiTags(size_t& count) {
  count = std::size(kPoiTags);
  return kPoiTags;
}

// Looks at the key alone: amenity=bench passes here although no row matches it. The reader uses
// this as a quick test before it copies the tags and leaves the decision to PoiCodeOf.
bool IsPoiKey(const std::string& key) {
  for (const OsmPoiTag& row : kPoiTags) {
    if (key == row.key) return true;
  }
  return false;
}

// The order of the rows, not of the tags, settles a conflict: tourism=hotel together with
// amenity=restaurant gives kHotel because the hotel row comes first.
int32_t PoiCodeOf(const OsmTags& tags) {
  for (const OsmPoiTag& row : kPoiTags) {
    const auto found = tags.find(row.key);
    // An empty value counts as a missing tag; otherwise the rows that take any value would match
    // it.
    if (found == tags.end() || found->second.empty()) continue;
    // Values are compared whole, so shop=bakery;cafe misses the bakery row and, without a craft
    // tag, ends as kOtherShop at the last row.
    if (row.value == nullptr || found->second == row.value) return row.code;
  }
  return 0;
}

}  // namespace osm2base
