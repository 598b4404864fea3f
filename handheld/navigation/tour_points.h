// The points of a tour as the tour list keeps them: a destination composed on the entry page (or picked on the map)
// turned into a tour point, its list row and its stored descriptor, and the stored tour of Routenpunkte.ini
// [DestList] found again on the current map. The stored tour is one descriptor per key "0", "1", ... in tour order,
// ending at the first empty key; every change of it is one rewrite of the section (destination_list.h).
//
// Cities and points of interest are point objects here, which no position query can place on the network: their
// route points are made at the object's own point with the nearest street piece. Streets are placed by house number.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/destination.h"
#include "handheld/onboard/onboard_server.h"

namespace RetrievalEngine {
class IRetrievalEngine;
}

inline constexpr std::u16string_view kTourSection = u"DestList";
// String of the last row line of a point picked on the map.
inline constexpr int kPickedPointTextId = 1196;

// The route point of a molecule: a street where the house number lies; a point object (a town, a point of
// interest, or any molecule when `point_object`) at its own point with the nearest street piece.
PositionQueryPtr MakeObjectRoutePoint(Onboard::IOnboardServer& server, const GeoMoleculePtr& molecule,
                                      HouseNumber number, bool point_object);
// The route point of an address selection's street (or point of interest): as above for a molecule's address
// object, else the server's address route point.
PositionQueryPtr StreetRoutePoint(Onboard::IOnboardServer& server, const AddressObjectPtr& street, HouseNumber number);
// The route point of a city: its place object's point with the nearest street piece.
PositionQueryPtr MakeCityRoutePoint(Onboard::IOnboardServer& server, RetrievalEngine::IRetrievalEngine& engine,
                                    const CityRecord& city);

// A tour point with what the list shows of it and, for a new point, what is stored.
struct TourPoint {
  DestinationEntry entry;
  std::u16string row;         // lines separated by '\n'
  std::u16string descriptor;  // empty for a point loaded from the stored tour
};

// The tour point of the map's pick `map_pick` (null: none) when it is set, else of the record's street, else of its
// city. Nothing when none of them is there, or when the server gives no route point for it.
std::optional<TourPoint> MakeTourPoint(const Onboard::IOnboardServerPtr& server, const DestinationRecord& record,
                                       MapDestination* map_pick);

// What loading the stored tour asks of the page: a stored point the map cannot place is told with its display text.
using TourPointNotFound = std::function<void(const std::u16string& display_text)>;

// The stored tour (in `file`, Routenpunkte.ini when empty), every point found again on the current map. A point that
// is not found is told, and its key removed (the later keys move up). Nothing when the engine has no map open: the
// file is then left alone, so a dataset that fails to open never deletes the stored tours.
std::optional<std::vector<TourPoint>> LoadTourPoints(const Onboard::IOnboardServerPtr& server,
                                                     const TourPointNotFound& not_found,
                                                     std::u16string_view file = {});
