// The area tables of one map's index files and the city search over them: opening them and the area, city and
// postal-code lookups.
#include "BasicComp/RetrievalEngine/Code/area_tables.h"

#include <algorithm>
#include <set>

#include "foundation/byte_order.h"
#include "foundation/archive_pooled_file.h"

namespace {

using namespace index_files;

constexpr int32_t kAreaPlainTypes[] = {4, 4, 11};
constexpr int32_t kAreaBoundsTypes[] = {4, 4, 11, 4, 6, 6, 6, 6};

// Record sizes the lookups need before they read a field.
constexpr uint32_t kAreaPlainSize = 72;
constexpr uint32_t kAreaBoundsSize = 92;

template <size_t N>
bool HasLayout(const FsrFile& table, const int32_t (&types)[N]) {
  return table.IsOpen() && table.HasKeyFields(types, static_cast<uint32_t>(N));
}

}  // namespace

// ---- opening and closing ----

AreaTables::AreaTables(FilePoolPtr pool, const IndexTableGuard& guard)
    : m_guard(guard), m_areas(pool), m_city_search(pool) {}

void AreaTables::Open(const std::string& folder, const std::string& prefix, bool archives,
                      std::vector<OpenError>* problems) {
  const auto file = [&prefix](const char* name) { return prefix + name; };

  // The city name indexes, the area tree and, without a tree, the city tables; PLZes.fsr.
  m_city_search.Open(folder, archives);

  // With the tree present it answers for the area tables.
  m_area_lists.clear();
  m_area_variant = kAreaOther;
  if (!HasAreaTree()) {
    const auto area_variant = [this]() {
      if (HasLayout(m_areas, kAreaPlainTypes)) return kAreaPlain;
      if (HasLayout(m_areas, kAreaBoundsTypes)) return kAreaWithBounds;
      return kAreaOther;
    };
    if ((!m_areas.Open(file("EAreaI.fsr").c_str()) || area_variant() == kAreaOther) && archives) {
      OpenArchivedFsrTable(m_areas, file("EAreaI.fsr").c_str());
    }
    NoteClosedTable(m_areas, problems);
    m_area_variant = area_variant();
    if (!ReadIdFile(file("EAreaP.fsr"), m_area_lists) && archives) ArchiveReadIdFile(file("EAreaP.fsr"), m_area_lists);
  }
}

void AreaTables::Close() {
  m_areas.Close();
  m_area_variant = kAreaOther;
  m_city_search.Close();
}

// ---- the city search ----

DegreeRect AreaTables::GetBoundsByName(const std::string& text, int32_t scope) {
  return Guarded("GetBoundsByName", DegreeRect(), [&]() {
    float bounds[4] = {0, 0, 0, 0};
    m_city_search.GetBoundsByName(text, scope, bounds);
    return DegreeRect{bounds[0], bounds[1], bounds[2], bounds[3]};
  });
}

CityIteratorPtr AreaTables::FindCities(const std::string& text, int32_t scope, CityPlaceLookups* lookups) {
  return Guarded("FindCities", CityIteratorPtr(),
                 [&]() { return m_city_search.FindCities(std::string_view(text), scope, lookups); });
}

NameIteratorPtr AreaTables::FindNames(const std::string& text, int32_t scope) {
  return Guarded("FindNames", NameIteratorPtr(),
                 [&]() { return m_city_search.FindNames(std::string_view(text), scope); });
}

bool AreaTables::ReadNode(uint32_t position, AreaTreeNode& node) const {
  return ReadAreaTreeNodeFields(m_city_search.AreaTree(), position, node);
}

AreaTables::AreaRecord AreaTables::ReadAreaRecord(const uint8_t* p) const {
  AreaRecord record;
  record.id = LoadI32(p);
  record.parent = LoadI32(p + 4);
  record.name = FieldText(p + 8, kTextSize);
  if (m_area_variant == kAreaWithBounds) {
    record.level = LoadI32(p + 72);
    record.bounds = ReadBounds(p + 76);
  } else {
    record.bounds = EmptyBounds();
  }
  return record;
}

bool AreaTables::FindArea(int32_t id, AreaRecord& record) const {
  if (!m_areas.IsOpen() || m_area_variant == kAreaOther) return false;
  if (m_areas.RecordSize() < (m_area_variant == kAreaWithBounds ? kAreaBoundsSize : kAreaPlainSize)) return false;
  const auto key = KeyBytes(id);
  const FsrRecordSet range = m_areas.LowerBound({key.data(), key.size()}, false);
  if (!range.IsValid()) return false;
  record = ReadAreaRecord(range.Record());
  return true;
}

std::string AreaTables::AreaName(int32_t level, const std::string& stored, const CookieTables& countries,
                                 CountryBoundsSource* bounds_source) const {
  if (level != kCountryLevel) return Capitalised(stored);
  const int64_t code = ParseDecimal(stored);
  if (code < 0 || code > 0xFFFF) return {};
  const CountryRecordPtr country = countries.GetCountryTexts(static_cast<uint16_t>(code), 0, bounds_source);
  return country ? country->Name() : std::string();
}

std::string AreaTables::LookupTextByKey(int32_t area_id, const CookieTables& countries,
                                        CountryBoundsSource* bounds_source) const {
  return Guarded("LookupTextByKey", std::string(), [&]() -> std::string {
    if (area_id == -1) return {};
    AreaTreeNode node;
    if (ReadNode(static_cast<uint32_t>(area_id), node)) {
      std::string name = AreaName(node.level, node.name, countries, bounds_source);
      if (!name.empty() || node.level != kCountryLevel) return name;
    }
    AreaRecord record;
    if (FindArea(area_id, record)) return AreaName(record.level, record.name, countries, bounds_source);
    return {};
  });
}

DegreeRect AreaTables::GetAreaBounds(int32_t area_id) const {
  return Guarded("GetAreaBounds", DegreeRect(), [&]() -> DegreeRect {
    if (area_id == -1) return {};
    AreaTreeNode node;
    if (ReadNode(static_cast<uint32_t>(area_id), node)) return NodeBounds(node);
    AreaRecord record;
    if (FindArea(area_id, record)) return record.bounds;
    return {};
  });
}

int32_t AreaTables::GetAncestorArea(int32_t area_id, int32_t level) const {
  return Guarded("GetAncestorArea", int32_t{-1}, [&]() -> int32_t {
    // Parent chains come from the file: a chain that grows beyond any real hierarchy (a cycle among them) is corrupt
    // and has no ancestor at the level. The bound alone ends it: a cycle's areas all read, so walking it to the
    // bound answers as stopping at the first area met again would, without a set of areas per look-up.
    int32_t id = area_id;
    if (HasAreaTree()) {
      for (int step = 0; step < kMaxAreaDepth; ++step) {
        if (id == -1) return -1;
        AreaTreeNode node;
        if (!ReadNode(static_cast<uint32_t>(id), node)) return id;
        if (node.level > level) return -1;
        if (node.level == level) return id;
        id = node.parent;
      }
      return -1;
    }
    if (!m_areas.IsOpen()) return -1;
    for (int step = 0; step < kMaxAreaDepth; ++step) {
      AreaRecord record;
      if (!FindArea(id, record) || record.level > level) return -1;
      if (record.level == level) return id;
      id = record.parent;
    }
    return -1;
  });
}

DegreeRect AreaTables::GetAreaOrMapBounds(int32_t scope) const {
  return Guarded("GetAreaOrMapBounds", DegreeRect(), [&]() -> DegreeRect {
    const std::string code = std::to_string(scope & 0xFFFF);
    if (HasAreaTree()) {
      // Nodes in file order: a zero length ends a page, a zero length at the start of a page ends the file.
      bool corrupt = false;
      for (uint32_t page_number = 0; !corrupt; ++page_number) {
        const CachedPagePtr page = m_city_search.AreaTree()->GetUnit(page_number);
        if (!page) break;
        uint32_t offset = 0;
        AreaTreeNode node;
        uint32_t length = 0;
        while (offset + 2 <= area_tree_node::kPageSize) {
          if (!ReadAreaTreeNodeAt(page, offset, node, length)) {
            corrupt = length != 0;
            break;
          }
          if (node.level == kCountryLevel && Capitalised(node.name) == code) return NodeBounds(node);
          offset += length;
        }
        if (offset == 0) break;
      }
    }
    if (!m_areas.IsOpen() || m_area_variant == kAreaOther) return {};
    if (m_areas.RecordSize() < (m_area_variant == kAreaWithBounds ? kAreaBoundsSize : kAreaPlainSize)) return {};
    DegreeRect merged = EmptyBounds();
    bool matched = false;
    for (FsrCursor cursor = m_areas.At(0); cursor.IsValid(); cursor.Next()) {
      const AreaRecord record = ReadAreaRecord(cursor.Record());
      if (record.level != kCountryLevel || Capitalised(record.name) != code) continue;
      matched = true;
      merged.x1 = std::min(merged.x1, record.bounds.x1);
      merged.y1 = std::min(merged.y1, record.bounds.y1);
      merged.x2 = std::max(merged.x2, record.bounds.x2);
      merged.y2 = std::max(merged.y2, record.bounds.y2);
    }
    return matched ? merged : DegreeRect();
  });
}

bool AreaTables::QueryInArea(int32_t area_id, std::vector<uint32_t>& ids) const {
  return Guarded("QueryInArea", false, [&]() {
    if (HasAreaTree()) {
      AreaTreeNode node;
      if (!ReadAreaTreeNode(m_city_search.AreaTree(), static_cast<uint32_t>(area_id), node) || node.ids.empty()) {
        return false;
      }
      ids.insert(ids.end(), node.ids.begin(), node.ids.end());
      return true;
    }
    const auto root = m_area_lists.find(static_cast<uint32_t>(area_id));
    if (root == m_area_lists.end()) return false;
    // Depth first, each sub-area's list after the value that names it. The lists come from the file: an area met a
    // second time (a cycle, or a list shared by two parents) is not expanded again, and nesting is bounded.
    std::set<uint32_t> expanded{root->first};
    struct Frame {
      const std::vector<uint32_t>* list;
      size_t next;
    };
    std::vector<Frame> stack{{&root->second, 0}};
    ids.insert(ids.end(), root->second.begin(), root->second.end());
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.list->size()) {
        stack.pop_back();
        continue;
      }
      const uint32_t value = (*top.list)[top.next++];
      const auto sub = m_area_lists.find(value);
      if (sub == m_area_lists.end() || stack.size() >= static_cast<size_t>(kMaxAreaDepth) ||
          !expanded.insert(value).second) {
        continue;
      }
      ids.insert(ids.end(), sub->second.begin(), sub->second.end());
      stack.push_back({&sub->second, 0});
    }
    return true;
  });
}
