/*
 * Finds the map's street molecule for a stored position and name, and offers a molecule as an
 * address object that can locate house numbers. The search first looks at what lies around the
 * position and turns to the stored place name only when nothing there carries the street name.
 * Names are compared in upper case in the map's 8-bit text form. A separate test tells whether a
 * molecule lies in a given area, which decides between places of the same name.
 */
#include "handheld/navigation/destination_resolve.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "platform/kernel/codepage.h"

namespace {

// Both sides of a comparison must pass through this, or the match would depend on case.
std::string Upper(const std::string& text) { return platform::Cp1252UpperString(text); }

// Whether `wanted` (upper case, the map's 8-bit form) is the molecule's name or one of its first member's names.
bool CarriesName(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& molecule, const std::string& wanted) {
  // The molecule's own name is tried first, as it needs no object lookup. After that only the
  // first member is asked, for its primary and alternative names together.
  if (Upper(molecule.Name()) == wanted) return true;
  const std::vector<uint32_t>& members = molecule.MemberIds();
  if (members.empty()) return false;
  MapObjectHandlePtr object = engine.GetObjectByKey(static_cast<int32_t>(members.front()));
  if (!object) return false;
  std::vector<std::string> names;
  object->PrimaryName(names);
  object->AlternativeNames(names);
  for (const std::string& name : names) {
    if (Upper(name) == wanted) return true;
  }
  return false;
}

// The engine's molecule for a member of `found` under the name searched for, or `found` itself.
GeoMoleculePtr ByName(RetrievalEngine::IRetrievalEngine& engine, GeoMoleculePtr found, const std::string& name) {
  // The match may have come from an alternative name, so the engine is asked for the molecule
  // under the name searched for; a failed lookup still leaves a usable result.
  const std::vector<uint32_t>& members = found->MemberIds();
  if (!members.empty()) {
    if (GeoMoleculePtr named = engine.GetGeoMoleculeByKey(static_cast<int32_t>(members.front()), name, 0)) {
      return named;
    }
  }
  return found;
}

}  // namespace

// Returns the first match, or an empty pointer for an empty name or when both stages fail. The
// place name is needed only for the second stage.
GeoMoleculePtr ResolveDestination(RetrievalEngine::IRetrievalEngine& engine, float x, float y,
                                  std::u16string_view name, std::u16string_view place_name) {
  if (name.empty()) return {};
  // `text` keeps its case for the engine's lookup by name; `wanted` is the upper-case form for
  // comparisons.
  const std::string text = MapText(EngineString(name));
  const std::string wanted = Upper(text);
  ResultSetPtr around = engine.QueryRectDegrees(x - kResolveRadiusDegrees, y - kResolveRadiusDegrees,
                                                x + kResolveRadiusDegrees, y + kResolveRadiusDegrees, EngineString());
  for (; around && around->IsValid(); around->Next()) {
    GeoMoleculePtr molecule = around->Current();
    if (molecule && CarriesName(engine, *molecule, wanted)) return ByName(engine, molecule, text);
  }
  if (place_name.empty()) return {};
  // The places of that name: the postal codes the name search gives of exactly its length, then the postal codes
  // of the cities of exactly that name (a stored city qualifier is a postal code, a stored place a city name).
  const std::string place = MapText(EngineString(place_name));
  // Postal codes come first and are searched first. A code found both ways is listed twice, which
  // only repeats a search that gave nothing.
  std::vector<EngineString> places;
  for (NameIteratorPtr found = engine.FindNames(place, 0); found && found->IsValid(); found->Next()) {
    const PostalCodeRecordPtr record = found->Current();
    if (record && record->Text().size() == place.size()) places.push_back(ToEngineText(record->Text()));
  }
  for (CityIteratorPtr cities = engine.FindCities(place, 0); cities && cities->IsValid(); cities->Next()) {
    const CityRecordPtr city = cities->Current();
    if (!city || Upper(city->Name()) != Upper(place)) continue;
    const char* code = city->PostalCodeText();
    // Reads at most 16 characters, so a code that fills the field without a terminating null still
    // ends there.
    places.push_back(ToEngineText(std::string(code, strnlen(code, 16))));
  }
  for (const EngineString& candidate : places) {
    ResultSetPtr inside = engine.QueryInNamedPlace(candidate, 0, EngineString(name));
    for (; inside && inside->IsValid(); inside->Next()) {
      GeoMoleculePtr molecule = inside->Current();
      // A molecule without members is passed over, since callers reach its map objects through
      // them.
      if (molecule && !molecule->MemberIds().empty() && CarriesName(engine, *molecule, wanted)) return molecule;
    }
  }
  return {};
}

// Holds the engine pointer for the whole search; a missing server or engine counts as not found.
GeoMoleculePtr ResolveDestination(const Onboard::IOnboardServerPtr& server, float x, float y,
                                  std::u16string_view name, std::u16string_view place_name) {
  if (!server) return {};
  RouteEnginePtr engine = server->QueryRetrievalEngine();
  if (!engine) return {};
  return ResolveDestination(*engine, x, y, name, place_name);
}

// One member in the area is enough, either directly or through an ancestor level. The id -1 is
// refused at once, so it cannot match an element that reports -1 for an absent area.
bool ObjectHasNameId(RetrievalEngine::IRetrievalEngine& engine, int32_t name_id, GeoMolecule& object) {
  if (name_id == -1) return false;
  for (uint32_t member : object.MemberIds()) {
    MapObjectHandlePtr element = engine.GetObjectByKey(static_cast<int32_t>(member));
    if (!element) continue;
    if (element->AreaId() == name_id) return true;
    for (int32_t level : {1, 2, 0}) {
      if (element->AreaAncestor(level) == name_id) return true;
    }
  }
  return false;
}

namespace {

class MoleculeAddress final : public IAddressObject {
 public:
  explicit MoleculeAddress(GeoMoleculePtr molecule) : m_molecule(std::move(molecule)) {}
  const GeoMoleculePtr& Molecule() const { return m_molecule; }
  bool HouseNumberPosition(int32_t house_number, int32_t& element_id, GeoPoint& point) override {
    // 0 asks for the street itself: the molecule names a representative point.
    if (house_number < 0 || house_number >= 0xFFFF) return false;
    const MoleculePosition at = m_molecule->LocateHouseNumber(HouseNumber{static_cast<uint16_t>(house_number), 0});
    // On failure the output parameters keep their old values.
    if (at.cookie == -1) return false;
    element_id = at.cookie;
    point = GeoPoint{at.x, at.y};
    return true;
  }

 private:
  GeoMoleculePtr m_molecule;
};

}  // namespace

// A null molecule gives a null address, so HouseNumberPosition can use its molecule without a
// check.
AddressObjectPtr MakeAddressObject(GeoMoleculePtr molecule) {
  if (!molecule) return {};
  return AddressObjectPtr(new MoleculeAddress(std::move(molecule)));
}

GeoMoleculePtr AddressMolecule(const AddressObjectPtr& address) {
  // The cast yields null for an empty address and for other implementations of the interface; both
  // give an empty molecule.
  const auto* made = dynamic_cast<const MoleculeAddress*>(address.Get());
  return made != nullptr ? made->Molecule() : GeoMoleculePtr();
}
