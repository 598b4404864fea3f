// What the address database hands out from its own tables, each behind the engine's result interface so a caller
// cannot tell the sources apart: city and postal-code iterators and entries, the object iterators of the area and
// place queries (the records of one or more searches merged by name), and the database's street molecule. Every
// result holds the database's shared sources by count; its cached fields are filled on first use without a lock,
// so one result is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "handheld/address/address_sources.h"

namespace server {

// A city of AllCitiesByName.fsr or AllCitiesByCountry.fsr: its postal code and bounds are read on first request.
class DatabaseCityEntry final : public CityRecord {
 public:
  DatabaseCityEntry(AddressSourcesPtr sources, std::string name, uint16_t code, int32_t element, int32_t area);
  const char* PostalCodeText() const override;
  // The street of the element in S2U.fsr (-1 when absent) while the object index is there, else the element
  // itself when there is an engine to ask, else -1.
  int32_t ObjectId() const override;
  // Read from the area's record while all four are 0 (so a city without an area record asks every time).
  void GetBounds(float bounds[4]) const override;

 private:
  AddressSourcesPtr m_sources;
  mutable PostalCode m_postal_code;
  mutable bool m_postal_code_read = false;
  mutable float m_bounds[4] = {0, 0, 0, 0};
};

class DatabaseCityIterator final : public CityIterator {
 public:
  DatabaseCityIterator(AddressSourcesPtr sources, DatasetRecord records, bool by_country);
  bool Next() override;
  CityRecordPtr Current() override;
  bool IsValid() const override { return m_records.IsValid(); }

 private:
  AddressSourcesPtr m_sources;
  DatasetRecord m_records;
  bool m_by_country;
};

class DatabasePostalCodeIterator final : public NameIterator {
 public:
  DatabasePostalCodeIterator(DatasetRecord records, uint32_t variant);
  bool Next() override;
  PostalCodeRecordPtr Current() override;
  bool IsValid() const override { return m_records.IsValid(); }

 private:
  DatasetRecord m_records;
  uint32_t m_variant;
};

// The objects of one or more record runs of XO_AN.fsr, XO_AT.fsr or XO_PN.fsr. With several runs (one per area
// level) the current one is the run whose current name is the smallest (bytes of the 16-byte field; on equal names
// the earlier run), so the objects come out in name order.
class DatabaseObjectIterator final : public ResultSet {
 public:
  // `name_field`: the field holding the object's name; the object id is each record's last field.
  DatabaseObjectIterator(AddressSourcesPtr sources, std::vector<DatasetRecord> runs, uint32_t name_field);
  bool Next() override;
  // The database's molecule of the object while the object index is there; else the engine's molecule of the
  // object id and name; empty without either.
  GeoMoleculePtr Current() override;
  bool IsValid() override;

 private:
  void Choose();

  AddressSourcesPtr m_sources;
  std::vector<DatasetRecord> m_runs;
  uint32_t m_name_field;
  size_t m_current = 0;
};

// A street or place of the object index, read lazily: its record (looked up again on every use while it is not
// found), names, element ids and house numbers. Without a record the texts are the not-found texts, the type code
// and area ids -1; the element ids still come from U2S.fsr.
class DatasetGeoMolecule final : public GeoMolecule {
 public:
  DatasetGeoMolecule(AddressSourcesPtr sources, uint32_t object, uint32_t kind);

  uint32_t Id() override { return m_object; }
  const std::string& Name() override;
  const std::string& SecondText() override { return Name(); }
  // The kind given at creation when it is 18 or less, else -1 (all bits).
  uint16_t NameKind() override;
  const ::PostalCode& PostalCode() override;
  const std::string& TypeText() override;
  uint16_t TypeCode() override;
  int32_t AreaId() override;
  // Levels 1, 2 and 3; -1 for any other.
  int32_t AncestorArea(int32_t level) override;
  const std::vector<uint32_t>& MemberIds() override;
  // The engine molecule's answers (empty, or {-1, 0, 0}, without an engine).
  std::vector<uint32_t> CrossStreets() override;
  MoleculePosition FindJunction(uint32_t other) override;
  bool HasHouseNumbers() override;
  // False for 0 and 65535.
  bool HasHouseNumber(HouseNumber number) override;
  // The first element (in list order) holding the number and the middle of its points; without one (or for 0 and
  // 65535) the middle element and its middle point; {-1, 0, 0} without elements; (0, 0) for an element without
  // points.
  MoleculePosition LocateHouseNumber(HouseNumber number) override;

 private:
  bool LoadRecord();
  GeoMoleculePtr EngineMolecule();
  MoleculePosition MiddleOf(uint32_t element);

  AddressSourcesPtr m_sources;
  uint32_t m_object;
  uint16_t m_kind;
  ObjectIndexRecord m_record;
  std::string m_name;
  std::string m_type_text;
  ::PostalCode m_postal_code;
  bool m_postal_code_read = false;
  std::vector<uint32_t> m_elements;
};

// The normalised 8-bit form of a stored name: capitalised as the engine hands names out.
std::string NormalisedName(std::string text);

}  // namespace server
