// A map engine made of tables, for the kit's search controls: countries, towns with their areas, named objects
// with a type, an area chain and a postal place, and postal codes. Every other operation answers nothing.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"

namespace kittest {

// One row of the engine's object table. The default -1 stands for no area, and the ancestors'
// position in the vector is their level, so a missing level in the middle needs an explicit -1.
struct FakeObject {
  uint32_t id = 0;
  std::string name;
  uint16_t type = 0;
  int32_t area = -1;               // the object's own area
  std::vector<int32_t> ancestors;  // areas at levels 0, 1, 2, 3 (-1 where none)
  std::string place;               // the postal code whose place holds it
};

// Presents one row as a molecule. It owns its copy of the row, and the methods that return
// references point into its members, so those references last only as long as the molecule.
class FakeMolecule final : public GeoMolecule {
 public:
  explicit FakeMolecule(FakeObject object) : m_object(std::move(object)) {}
  uint32_t Id() override { return m_object.id; }
  const std::string& Name() override { return m_object.name; }
  const std::string& SecondText() override { return m_empty; }
  uint16_t NameKind() override { return 0; }
  const ::PostalCode& PostalCode() override { return m_postal; }
  const std::string& TypeText() override { return m_empty; }
  uint16_t TypeCode() override { return m_object.type; }
  int32_t AreaId() override { return m_object.area; }
  // With ancestors {5, 12}, level 1 gives 12, while level 2 and level -1 both give -1.
  int32_t AncestorArea(int32_t level) override {
    return level >= 0 && static_cast<size_t>(level) < m_object.ancestors.size() ? m_object.ancestors[level] : -1;
  }
  const std::vector<uint32_t>& MemberIds() override { return m_members; }
  std::vector<uint32_t> CrossStreets() override { return {}; }
  // Decided by the type code alone; LocateHouseNumber below answers for a row of any type.
  bool HasHouseNumbers() override { return m_object.type == 1050; }
  bool HasHouseNumber(HouseNumber) override { return false; }
  // The position follows from the number, so a test can work it out: number 12 gives 11.0 + 0.012
  // = 11.012, and the other coordinate stays 49.5. Only the id comes from the row.
  MoleculePosition LocateHouseNumber(HouseNumber number) override {
    return MoleculePosition{static_cast<int32_t>(m_object.id), 11.0f + number.number * 0.001f, 49.5f};
  }
  MoleculePosition FindJunction(uint32_t) override { return {}; }

 private:
  FakeObject m_object;
  std::string m_empty;
  ::PostalCode m_postal{};
  std::vector<uint32_t> m_members;
};

// Tests fill the public tables, and the lookups read them at the time of the call. Both object
// queries go through Results and Matches, so the type range last given to SetQueryOptions narrows
// them; GetGeoMolecule and the town and postal code searches do not look at it.
class FakeEngine final : public RetrievalEngine::IRetrievalEngine {
 public:
  struct Town {
    std::string name;
    int32_t area = -1;
    int32_t object = 0;
    uint16_t country = 0;
  };
  std::vector<std::pair<std::string, uint16_t>> countries;  // name, code
  std::vector<Town> towns;
  std::map<int32_t, std::string> area_names;
  std::map<std::pair<int32_t, int32_t>, int32_t> area_levels;  // (area, level) -> ancestor
  std::vector<FakeObject> objects;
  std::vector<std::string> postal_codes;
  // Stays in force for every later object query until it is replaced.
  QueryOptions options;
  // As an engine over a map without name lists (a base map): an area query answers with every object, whatever
  // the typed text and the area.
  bool ignores_filter_text = false;
  // The one flag behind IsLoaded, IsOpen, IsDataOpen and HasMaps. Close clears it and Open does
  // not set it, so a test that wants the engine open again sets the field itself.
  bool open = true;

  // IMapQuery
  bool HasCountryIndex() override { return true; }
  bool IsLoaded() override { return open; }
  // With duplicate ids the first row wins; an unknown id gives a null pointer.
  GeoMoleculePtr GetGeoMolecule(uint32_t id, uint32_t) override {
    for (const FakeObject& o : objects) {
      if (o.id == id) return GeoMoleculePtr(new FakeMolecule(o));
    }
    return {};
  }
  GeoMoleculePtr GetGeoMoleculeByKey(int32_t, const std::string&, int) override { return {}; }
  void SetQueryOptions(const QueryOptions& o) override { options = o; }
  const QueryOptions& GetQueryOptions() override { return options; }
  ResultSetPtr QueryAlongPolyline(const PolylineSourcePtr&, int, const EngineString&) override { return {}; }
  // The place must equal the row's postal code in full; only the name filter works by prefix.
  ResultSetPtr QueryInNamedPlace(const EngineString& place, int, const EngineString& filter) override {
    return Results([&](const FakeObject& o) { return o.place == place && Matches(o, filter); });
  }
  // An object belongs to its own area and to each area in its chain: one with area 30 and
  // ancestors {1, 5} is found by queries for 30, 1 and 5. Setting ignores_filter_text lifts the
  // area test too, but the type range in Matches still applies.
  ResultSetPtr QueryInArea(int32_t area, const EngineString& filter) override {
    return Results([&](const FakeObject& o) {
      return (ignores_filter_text || o.area == area ||
              std::find(o.ancestors.begin(), o.ancestors.end(), area) != o.ancestors.end()) &&
             Matches(o, filter);
    });
  }
  ResultSetPtr QueryAroundPoint(float, float, int, const EngineString&) override { return {}; }
  ResultSetPtr QueryRectDegrees(float, float, float, float, const EngineString&) override { return {}; }
  // The key must begin with a decimal number, since std::stoi throws on other text. An area
  // without a name gives an empty string.
  EngineString LookupTextByKey(const std::string& key) override {
    const auto found = area_names.find(std::stoi(key));
    return found != area_names.end() ? found->second : std::string();
  }
  std::string GetTypeName(int32_t) override { return {}; }
  std::vector<std::string> ListCountryTexts(int) override { return {}; }
  CityIteratorPtr FindCities(const std::string& prefix, int32_t scope) override;
  NameIteratorPtr FindNames(const std::string& text, int kind) override;
  TypeIteratorPtr EnumerateTypes() override { return {}; }
  bool GetCountryTexts(int, int, std::string&, std::string&) override { return false; }
  CityRecordPtr GetObjectArea(uint32_t, int32_t) override { return {}; }
  // Only the exact pair of area and level counts; nothing is worked out from other levels.
  int32_t LookupValue(int32_t area, int32_t level) override {
    const auto found = area_levels.find({area, level});
    return found != area_levels.end() ? found->second : -1;
  }
  // ObjectQuerySource
  ResultSetIteratorPtr QueryObjects(const DegreeRect&, int32_t, int32_t) override { return {}; }
  // IMapRetrievalEngine
  bool IsOpen() override { return open; }
  bool IsDataOpen() override { return open; }
  bool HasHouseNumberData() override { return false; }
  bool Open(const std::string&) override { return false; }
  bool HasMaps() override { return open; }
  void Close() override { open = false; }
  DegreeRect GetBounds() override { return {}; }
  MapObjectHandlePtr GetObjectByKey(int32_t) override { return {}; }
  FilePoolPtr GetFilePool() override { return {}; }
  // IRetrievalEngine
  bool Draw(DrawContext&, float, EngineListener*) override { return false; }
  MapObjectHandlePtr PickObject(float, float, float, float, float) override { return {}; }
  MapRetrievalEngine* SelectLevel(float, float*) override { return nullptr; }
  const char* GetLevelStyleFile(float, bool) override { return nullptr; }
  bool SetStyleVariant(float, bool) override { return false; }
  bool ReservedQuery(int32_t) override { return false; }
  void ReservedSetting(int32_t) override {}
  void ReservedReset() override {}
  std::vector<CountryRecordPtr> ListCountries(uint16_t) override;
  CountryRecordPtr GetCountryRecord(uint16_t, uint16_t) override { return {}; }
  std::set<int32_t> GetPoiTypeCodes(int32_t) override { return {}; }
  // Turns the number into the decimal key LookupTextByKey parses, so both read the same table.
  EngineString GetAreaName(int32_t area) override { return LookupTextByKey(std::to_string(area)); }
  EngineString GetTypeText(int32_t) override { return {}; }
  const OpenError& LastOpenError() const override { return m_error; }

 private:
  bool Matches(const FakeObject& o, const std::string& filter) const {
    // The range is half-open: low 1000 and end 1100 accept types 1000 to 1099. A negative low, or
    // an end not above the low, switches the type test off.
    if (options.type_low >= 0 && options.type_low < options.type_end &&
        (o.type < options.type_low || o.type >= options.type_end)) {
      return false;
    }
    // A case-sensitive prefix test; an empty filter accepts every name.
    return ignores_filter_text || o.name.compare(0, filter.size(), filter) == 0;
  }
  ResultSetPtr Results(const std::function<bool(const FakeObject&)>& pick);
  OpenError m_error;
};

}  // namespace kittest
