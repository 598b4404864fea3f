// The per-map engine as the source of its geometry objects: every MoleculeSource operation answered from the
// engine's opened map (opened_map.h), members gathered by the object crawler. The opened map keeps one for its whole
// life; the engine makes its molecules (GetGeoMolecule, GetGeoMoleculeByKey) and the result sets' molecules on it.
//
// Operations that MoleculeSource marks "locked" take the engine's reader lock (a nested reader entry is allowed);
// the others, Molecule and MoleculeByKey included, call the map's unlocked reads and rely on the caller to keep the
// map open. The source refers to the map without a count: the engine must outlive it, and every molecule made on
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"

class OpenedMap;

class EngineMoleculeSource final : public MoleculeSource {
 public:
  explicit EngineMoleculeSource(OpenedMap& map) : m_map(map) {}
  EngineMoleculeSource(const EngineMoleculeSource&) = delete;
  EngineMoleculeSource& operator=(const EngineMoleculeSource&) = delete;

  bool ObjectEntry(uint32_t id, Entry& entry) override;
  bool NameText(uint32_t name_offset, std::string& text) override;
  bool NameTextForKind(uint32_t name_offset, std::string& text, std::string& second, uint16_t& kind) override;
  bool PostalCodeOf(uint32_t id, PostalCode& code) override;
  std::string TypeName(int32_t type_code) override;
  int32_t AreaIdOf(uint32_t id) override;
  int32_t AncestorArea(int32_t area_id, int32_t level) override;
  // Through RTECrawler, without a visit-mark table.
  void CollectMembers(uint32_t cookie, const std::string& name, int32_t area_filter,
                      std::vector<uint32_t>& members) override;
  bool HouseNumbers(uint32_t id, HouseNumberInfo& info) override;
  bool Shape(uint32_t id, std::vector<IntPoint>& points) override;
  std::vector<uint32_t> ObjectsAt(IntPoint point) override;
  // The molecule of id word `id` (top bits kept) with name kind `kind & 0xFFFF`; empty for 0 and -1. Takes no
  // lock: the engine's slot takes it.
  GeoMoleculePtr Molecule(uint32_t id, uint32_t kind) override;
  // Empty for key 0 or -1; otherwise the molecule of the key's object (the index-file set's key-to-cookie
  // mapping) under the name component `text` selects. Takes no lock: the engine's slot takes it.
  GeoMoleculePtr MoleculeByKey(int32_t key, const std::string& text, int kind) override;
  std::unique_ptr<PolylineResampler> MakeResampler() override;

 private:
  OpenedMap& m_map;
};
