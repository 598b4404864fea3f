// The area tables of one map's index files and the city search over them: the area hierarchy from the area tree
// file EAreaI.tre (area ids are node positions) or from EAreaI.fsr with EAreaP.fsr (area ids are table keys; with
// the tree present the tables are not opened), and the CitySearch that holds the city name indexes, the tree and
// PLZes.fsr. IndexFileSet owns one and forwards its area and city lookups to it.
//
// Walks over file data (area parents, area lists, tree nodes) carry a bound, the area lists a visited set too, so
// corrupt data ends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/cookie_tables.h"
#include "BasicComp/RetrievalEngine/Code/index_table_files.h"
#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/id_file.h"

class AreaTables {
 public:
  // Every lookup runs under `guard`, which must outlive the tables.
  AreaTables(FilePoolPtr pool, const IndexTableGuard& guard);
  AreaTables(const AreaTables&) = delete;
  AreaTables& operator=(const AreaTables&) = delete;

  // Opens the city search in `folder` and, without an area tree, the area tables named `prefix` + file name; out
  // of the mounted archives too when `archives`. The area lists stay until the next Open replaces them.
  // A table that stays closed adds its open error to `problems` (when given).
  void Open(const std::string& folder, const std::string& prefix, bool archives,
            std::vector<OpenError>* problems = nullptr);
  void Close();

  bool HasAreaTree() const { return static_cast<bool>(m_city_search.AreaTree()); }
  FsrRecordSet AreaRecords() const { return m_areas.RecordsFrom(0); }
  uint32_t AreaRecordSize() const { return m_areas.IsOpen() ? m_areas.RecordSize() : 0; }
  const PagedFilePtr& AreaTree() const { return m_city_search.AreaTree(); }
  CitySearch& Cities() { return m_city_search; }
  const IdFileMap& AreaLists() const { return m_area_lists; }
  int32_t AreaVariant() const { return m_area_variant; }

  // The lookups IndexFileSet hands out; their answers for no record are documented there. Country areas are named
  // from `countries`.
  DegreeRect GetBoundsByName(const std::string& text, int32_t scope);
  CityIteratorPtr FindCities(const std::string& text, int32_t scope, CityPlaceLookups* lookups);
  NameIteratorPtr FindNames(const std::string& text, int32_t scope);
  std::string LookupTextByKey(int32_t area_id, const CookieTables& countries,
                              CountryBoundsSource* bounds_source) const;
  DegreeRect GetAreaBounds(int32_t area_id) const;
  int32_t GetAncestorArea(int32_t area_id, int32_t level) const;
  DegreeRect GetAreaOrMapBounds(int32_t scope) const;
  bool QueryInArea(int32_t area_id, std::vector<uint32_t>& ids) const;

 private:
  // An EAreaI record in the common form (level -1 and empty bounds for the plain variant).
  struct AreaRecord {
    int32_t id = 0;
    int32_t parent = -1;
    std::string name;
    int32_t level = -1;
    DegreeRect bounds;
  };

  template <class Result, class Body>
  Result Guarded(const char* what, Result fallback, Body&& body) const {
    return m_guard.Guarded(what, std::move(fallback), std::forward<Body>(body));
  }

  // The node at a packed position of the map's area tree (the city search holds the tree file), without its ids:
  // the lookups of parents, names and bounds need none.
  bool ReadNode(uint32_t position, AreaTreeNode& node) const;
  bool FindArea(int32_t id, AreaRecord& record) const;
  AreaRecord ReadAreaRecord(const uint8_t* record) const;
  std::string AreaName(int32_t level, const std::string& stored, const CookieTables& countries,
                       CountryBoundsSource* bounds_source) const;

  const IndexTableGuard& m_guard;
  int32_t m_area_variant = index_files::kAreaOther;
  FsrFile m_areas;
  IdFileMap m_area_lists;
  CitySearch m_city_search;
};
