// The map engine as the desktop's search controls name its operations, mapped once onto the retrieval engine's:
// HasIndexData is IsOpen, GetKeyAreaId is LookupValue, ListCountries is the multi-level engine's country list,
// LookupCodeTexts is GetCountryRecord and GetObjectById is GetObjectByKey; the others keep their names. The combo
// boxes of the kit and the export tool's place search hold the engine through it. Copies share the engine (one
// count each); an empty holder answers every question with nothing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/refcnt.h"

// The engine as the programs hand it on: one count on the engine while it lives (as display/engine_canvas.h).
using EngineInterfacePtr = six::IntfPtr<RetrievalEngine::IRetrievalEngine>;

class EngineAccess {
 public:
  EngineAccess() = default;
  explicit EngineAccess(EngineInterfacePtr engine) : m_engine(std::move(engine)) {}

  explicit operator bool() const { return Engine() != nullptr; }
  RetrievalEngine::IRetrievalEngine* Engine() const { return m_engine.Get(); }
  const EngineInterfacePtr& Holder() const { return m_engine; }

  bool HasIndexData() const { return Engine() != nullptr && Engine()->IsOpen(); }
  // The area's ancestor at `level`; -1 without one.
  int32_t GetKeyAreaId(int32_t area_id, int32_t level) const {
    return Engine() != nullptr ? Engine()->LookupValue(area_id, level) : -1;
  }
  std::vector<CountryRecordPtr> ListCountries(int scope) const {
    return Engine() != nullptr ? Engine()->ListCountries(static_cast<uint16_t>(scope)) : std::vector<CountryRecordPtr>{};
  }
  CountryRecordPtr LookupCodeTexts(int country, int language) const {
    return Engine() != nullptr
               ? Engine()->GetCountryRecord(static_cast<uint16_t>(country), static_cast<uint16_t>(language))
               : CountryRecordPtr{};
  }
  MapObjectHandlePtr GetObjectById(int32_t id) const {
    return Engine() != nullptr ? Engine()->GetObjectByKey(id) : MapObjectHandlePtr{};
  }
  void SetQueryOptions(const QueryOptions& options) const {
    if (Engine() != nullptr) Engine()->SetQueryOptions(options);
  }
  ResultSetPtr QueryInNamedPlace(const std::string& place, int kind, const std::string& filter) const {
    return Engine() != nullptr ? Engine()->QueryInNamedPlace(place, kind, filter) : ResultSetPtr{};
  }
  ResultSetPtr QueryInArea(int32_t area_id, const std::string& filter) const {
    return Engine() != nullptr ? Engine()->QueryInArea(area_id, filter) : ResultSetPtr{};
  }
  CityIteratorPtr FindCities(const std::string& prefix, int32_t scope) const {
    return Engine() != nullptr ? Engine()->FindCities(prefix, scope) : CityIteratorPtr{};
  }
  NameIteratorPtr FindNames(const std::string& text, int kind) const {
    return Engine() != nullptr ? Engine()->FindNames(text, kind) : NameIteratorPtr{};
  }
  // The area's name; the key is the area id in decimal.
  std::string LookupTextByKey(int32_t area_id) const {
    return Engine() != nullptr ? Engine()->LookupTextByKey(std::to_string(area_id)) : std::string{};
  }
  GeoMoleculePtr GetGeoMolecule(uint32_t id, uint32_t kind) const {
    return Engine() != nullptr ? Engine()->GetGeoMolecule(id, kind) : GeoMoleculePtr{};
  }

 private:
  EngineInterfacePtr m_engine;
};
