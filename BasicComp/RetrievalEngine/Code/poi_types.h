// Type codes of points of interest. Roads are 1005 to 1099; [200, 300) holds the junction pictures' own codes
// and is not a point of interest.
//
// The points of interest fall into categories, each a half-open range of codes with one code per kind inside it.
// The category files of the handheld (data/handheld/poi_categories.csv) list the same ranges, and the map builders
// give each imported or seeded point the code of its kind, so a category's range finds every point of that kind.
#pragma once

#include <cstdint>

constexpr int32_t kPoiTypeFirst = 100;
constexpr int32_t kPoiTypeEnd = 930;  // exclusive

constexpr bool IsPoiTypeCode(int32_t type) {
  return type >= kPoiTypeFirst && type < kPoiTypeEnd && !(type >= 200 && type < 300);
}

namespace poi {

// The codes of the kinds, by category.
enum PoiKind : int32_t {
  // Accommodation
  kHotel = 300,
  kGuestHouse = 301,
  kCampSite = 302,
  // Eating and drinking
  kRestaurant = 310,
  kCafe = 311,
  kPub = 312,
  kBeerGarden = 313,
  kFastFood = 314,
  kBar = 315,
  // Fuel
  kFuel = 400,
  // Parking
  kParking = 410,
  // Car services
  kCarWash = 420,
  kCarRepair = 421,
  kCarDealer = 422,
  // Shops
  kSupermarket = 500,
  kBakery = 501,
  kClothes = 502,
  kBeverages = 503,
  kFlorist = 504,
  kFurniture = 505,
  kHairdresser = 506,
  kBeauty = 507,
  kCraft = 508,
  kOtherShop = 509,
  // Health
  kPharmacy = 600,
  kDoctor = 601,
  kVeterinary = 602,
  // Public services
  kTownHall = 700,
  kPostOffice = 701,
  kFireStation = 702,
  kKindergarten = 703,
  kSchool = 704,
  kPlaceOfWorship = 705,
  kPolice = 706,
  kPublicBuilding = 707,
  // Sights and leisure
  kCastle = 800,
  kRuins = 801,
  kMemorial = 802,
  kViewpoint = 803,
  kInformation = 804,
  kPicnicSite = 805,
  kPark = 806,
  kSportsCentre = 807,
  kSwimmingPool = 808,
  kPlayground = 809,
  kArtwork = 810,
  kArchaeologicalSite = 811,
  // Railway stations
  kRailwayStation = 900,
  kRailwayHalt = 901,
};

struct PoiCategory {
  const char* name;  // English, as the category files' first language gives it
  int32_t first;
  int32_t end;  // exclusive
  const PoiKind* kinds;
  int32_t kind_count;
};

inline constexpr PoiKind kAccommodationKinds[] = {kHotel, kGuestHouse, kCampSite};
inline constexpr PoiKind kEatingKinds[] = {kRestaurant, kCafe, kPub, kBeerGarden, kFastFood, kBar};
inline constexpr PoiKind kFuelKinds[] = {kFuel};
inline constexpr PoiKind kParkingKinds[] = {kParking};
inline constexpr PoiKind kCarServiceKinds[] = {kCarWash, kCarRepair, kCarDealer};
inline constexpr PoiKind kShopKinds[] = {kSupermarket, kBakery,      kClothes, kBeverages, kFlorist,
                                         kFurniture,   kHairdresser, kBeauty,  kCraft,     kOtherShop};
inline constexpr PoiKind kHealthKinds[] = {kPharmacy, kDoctor, kVeterinary};
inline constexpr PoiKind kPublicServiceKinds[] = {kTownHall, kPostOffice,     kFireStation, kKindergarten,
                                                  kSchool,   kPlaceOfWorship, kPolice,      kPublicBuilding};
inline constexpr PoiKind kSightKinds[] = {kCastle,       kRuins,        kMemorial,   kViewpoint,
                                          kInformation,  kPicnicSite,   kPark,       kSportsCentre,
                                          kSwimmingPool, kPlayground,   kArtwork,    kArchaeologicalSite};
inline constexpr PoiKind kRailwayKinds[] = {kRailwayStation, kRailwayHalt};

template <typename T, int32_t N>
constexpr int32_t CountOf(const T (&)[N]) {
  return N;
}

inline constexpr PoiCategory kPoiCategories[] = {
    {"Accommodation", 300, 310, kAccommodationKinds, CountOf(kAccommodationKinds)},
    {"Eating and drinking", 310, 330, kEatingKinds, CountOf(kEatingKinds)},
    {"Fuel", 400, 410, kFuelKinds, CountOf(kFuelKinds)},
    {"Parking", 410, 420, kParkingKinds, CountOf(kParkingKinds)},
    {"Car services", 420, 440, kCarServiceKinds, CountOf(kCarServiceKinds)},
    {"Shops", 500, 560, kShopKinds, CountOf(kShopKinds)},
    {"Health", 600, 620, kHealthKinds, CountOf(kHealthKinds)},
    {"Public services", 700, 730, kPublicServiceKinds, CountOf(kPublicServiceKinds)},
    {"Sights and leisure", 800, 840, kSightKinds, CountOf(kSightKinds)},
    {"Railway stations", 900, 910, kRailwayKinds, CountOf(kRailwayKinds)},
};

// The category whose range holds `type`, or nullptr.
constexpr const PoiCategory* PoiCategoryOf(int32_t type) {
  for (const PoiCategory& category : kPoiCategories) {
    if (type >= category.first && type < category.end) return &category;
  }
  return nullptr;
}

// Every kind lies in its own category's range, and every category inside the point-of-interest range.
constexpr bool CategoriesAreConsistent() {
  for (const PoiCategory& category : kPoiCategories) {
    if (!IsPoiTypeCode(category.first) || !IsPoiTypeCode(category.end - 1)) return false;
    for (int32_t i = 0; i < category.kind_count; ++i) {
      if (PoiCategoryOf(category.kinds[i]) != &category) return false;
    }
  }
  return true;
}
static_assert(CategoriesAreConsistent(), "a kind lies outside its category or a category outside the range");

}  // namespace poi
