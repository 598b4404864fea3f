// A stored destination found again on the current map: the descriptor keeps only a position and texts, so the
// object a route point is made from is looked up by its name near that position, else by its name inside the named
// place. Used when stored tour points and list entries are loaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "handheld/onboard/onboard_server.h"
#include "routing/access/position_query.h"

namespace RetrievalEngine {
class IRetrievalEngine;
}

// Half the side of the square searched around a stored position, in degrees (about 55 m north to south).
inline constexpr float kResolveRadiusDegrees = 0.0005f;

// The object named `name` (compared without regard to case, any of its names) among the objects within
// kResolveRadiusDegrees of (x, y); else, when `place_name` is not empty, the object of that name inside a place of
// exactly that name (a postal code, or a city whose postal code area is searched); else empty. Empty too without a
// map.
GeoMoleculePtr ResolveDestination(RetrievalEngine::IRetrievalEngine& engine, float x, float y,
                                  std::u16string_view name, std::u16string_view place_name);
GeoMoleculePtr ResolveDestination(const Onboard::IOnboardServerPtr& server, float x, float y,
                                  std::u16string_view name, std::u16string_view place_name);

// True when one of the object's elements lies in the area `name_id` (its own area, or its ancestor of level 0, 1
// or 2).
bool ObjectHasNameId(RetrievalEngine::IRetrievalEngine& engine, int32_t name_id, GeoMolecule& object);

// A street or point molecule as the route point factory's address object: a house number lies where the molecule
// locates it.
AddressObjectPtr MakeAddressObject(GeoMoleculePtr molecule);
// The molecule an address object of MakeAddressObject was made from; empty for any other address object.
GeoMoleculePtr AddressMolecule(const AddressObjectPtr& address);
