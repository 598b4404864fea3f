// MapCompiler: selection, object walk, country collection, finalisation and the country table of one level.
#include "desktop/compiler/map_compiler.h"

#include <algorithm>
#include <cstring>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "desktop/compiler/batch_rect_index.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/atomic_file.h"
#include "foundation/fsr_writer.h"
#include "platform/kernel/debug.h"

namespace {

// Field types of a country record: two unsigned 16-bit values and a 64-character text.
constexpr int32_t kCountryFieldTypes[] = {3, 3, 11};
constexpr uint16_t kCountryKeyFields = 1;
constexpr int16_t kCountryCollation = 3;
constexpr uint16_t kCountryPageSize = 8192;

// The object list is written in pieces of about this size.
constexpr size_t kObjectListChunk = 64 * 1024;

void Grow(DegreeRect& into, const DegreeRect& rect) {
  into.x1 = std::min(into.x1, rect.x1);
  into.y1 = std::min(into.y1, rect.y1);
  into.x2 = std::max(into.x2, rect.x2);
  into.y2 = std::max(into.y2, rect.y2);
}

// Strict on both axes: a rectangle without width or height, such as a single point, is not proper,
// and Select methods that test it refuse it.
bool IsProper(const DegreeRect& rect) { return rect.x2 > rect.x1 && rect.y2 > rect.y1; }

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares ClipRegion,
// and destroying the unique_ptr member needs the complete type.
MapCompiler::MapCompiler() = default;
MapCompiler::~MapCompiler() = default;

// Query and bounds start out equal; only MeasureRect lets them part, by growing the bounds. The
// count is reset so that a number from an earlier measurement cannot serve as the progress range
// of another selection. The area id, postal code or region belonging to the kind is stored by the
// caller.
void MapCompiler::SetSelection(const DegreeRect& rect, SelectionKind kind) {
  m_query = rect;
  m_bounds = rect;
  m_kind = kind;
  m_object_count = 0;
}

bool MapCompiler::SelectRect(CompileSource* source, const DegreeRect* rect) {
  m_source = source;
  if (rect != nullptr) {
    MeasureRect(*rect);
    return true;
  }
  // The whole-map case skips the measuring walk, so ObjectCount stays 0.
  DegreeRect bounds;
  if (m_source == nullptr || !m_source->GetBounds(bounds)) bounds = DegreeRect{};
  SetSelection(bounds, SelectionKind::kRect);
  return true;
}

void MapCompiler::MeasureRect(const DegreeRect& rect) {
  SetSelection(rect, SelectionKind::kRect);
  DegreeRect map;
  if (m_source == nullptr || !m_source->GetBounds(map)) map = DegreeRect{};
  DegreeRect joined = rect;
  Grow(joined, map);
  // A rectangle around the whole map takes every object: there is nothing to grow and no range to measure.
  if (joined == rect || m_source == nullptr) return;
  // The walk queries the original `rect`, not the growing m_bounds, so an object reaching far
  // outside widens the bounds without drawing its neighbours into the selection.
  for (auto walk = m_source->QueryRect(rect.ToMapUnits()); walk && walk->IsValid(); walk->Next()) {
    Grow(m_bounds, DegreeRect::FromMapUnits(walk->ObjectBounds()));
    ++m_object_count;
  }
}

bool MapCompiler::SelectArea(CompileSource* source, int32_t area_id) {
  m_source = source;
  DegreeRect bounds;
  // All tests come before SetSelection, so a refusal keeps the previous kind, rectangles and
  // count; m_source has already been replaced by then.
  if (m_source == nullptr || !m_source->GetAreaBounds(area_id, bounds) || !IsProper(bounds)) return false;
  SetSelection(bounds, SelectionKind::kArea);
  m_area_id = area_id;
  return true;
}

bool MapCompiler::SelectPostalCode(CompileSource* source, const std::string& code) {
  m_source = source;
  DegreeRect bounds;
  if (m_source == nullptr || !m_source->GetBoundsByName(code, 0, bounds) || !IsProper(bounds)) return false;
  SetSelection(bounds, SelectionKind::kPostalCode);
  // The code is kept beside the rectangle because OpenWalk passes both to the query.
  m_postal_code = PostalCode::From(code);
  return true;
}

bool MapCompiler::SelectRegion(CompileSource* source, const ClipRegion& region) {
  m_source = source;
  // A private copy, since OpenWalk runs the same query again during Compile, when the caller's
  // region may be gone.
  m_region = std::make_unique<ClipRegion>(region);
  if (m_source == nullptr) return false;
  auto walk = m_source->QueryRegion(*m_region);
  if (!walk || !walk->IsValid()) return false;
  // The union is seeded with the first object's box, so no default rectangle can stretch it. The
  // boxes are whole object bounds and may reach beyond the region itself.
  DegreeRect bounds = DegreeRect::FromMapUnits(walk->ObjectBounds());
  for (walk->Next(); walk->IsValid(); walk->Next()) Grow(bounds, DegreeRect::FromMapUnits(walk->ObjectBounds()));
  SetSelection(bounds, SelectionKind::kRegion);
  return true;
}

// Repeats the query that belongs to the current kind, using m_query rather than the grown
// m_bounds. The source must not be null, which Compile checks first. A null result counts as an
// empty walk in Compile's loop.
std::unique_ptr<SourceWalk> MapCompiler::OpenWalk() {
  switch (m_kind) {
    case SelectionKind::kRect:
      return m_source->QueryRect(m_query.ToMapUnits());
    case SelectionKind::kRegion:
      return m_region ? m_source->QueryRegion(*m_region) : nullptr;
    case SelectionKind::kArea:
      return m_source->QueryArea(m_query.ToMapUnits(), m_area_id);
    case SelectionKind::kPostalCode:
      return m_source->QueryPostalCode(m_query.ToMapUnits(), m_postal_code);
  }
  return nullptr;
}

bool MapCompiler::Compile(const std::string& level_path, bool write_countries, uint16_t country_filter) {
  // Results are reset before the first exit, so the accessors never report an earlier run.
  m_compiled_count = 0;
  m_finalize_failed = false;
  m_seen_countries.clear();
  m_countries.clear();
  if (m_source == nullptr || m_writer == nullptr) {
    OutputDebugStringA(("MapCompiler: no source or no index writer for " + level_path).c_str());
    m_finalize_failed = true;
    // False is reserved for a cancel, so this failure is reported through m_finalize_failed alone.
    return true;
  }
  // Clearing the flag turns off both the collecting during the walk and the table after it.
  if (!m_source->HasIndexData()) write_countries = false;
  if (m_progress != nullptr) m_progress->SetMicroStepCount(static_cast<int>(m_object_count));

  const bool filter = m_kind == SelectionKind::kRect && country_filter != 0;
  // Rectangle and region walks key objects by position number; the others by the entry's object word when the
  // source's ids are not position numbers.
  const bool by_position =
      m_kind == SelectionKind::kRect || m_kind == SelectionKind::kRegion || m_source->HasNameIndex();
  // The object list: the level's source keys as decimal numbers, one per line, put in place once the walk ended.
  const std::string list_path = level_path + kObjectListExtension;
  platform::AtomicOutput list;
  // A list that cannot be opened or written does not stop the walk: the level is still finalised,
  // and the failure is flagged afterwards.
  bool list_ok = list.OpenA(list_path);
  std::string pending;
  for (auto walk = OpenWalk(); walk && walk->IsValid(); walk->Next()) {
    const rid::OldInfo entry = walk->Entry();
    const uint32_t id = by_position ? walk->CurrentId() : entry.object_word;
    // Skipped objects reach neither the writer, the object list nor the count. With filter 7, an
    // object of country 9 is dropped unless its code is 1990.
    if (filter && m_source->GetCountry(id) != country_filter && entry.code != kCodeKeptByCountryFilter) continue;
    if (write_countries) CollectCountry(id);
    // A writer that takes no more objects ends the walk; the level is finalised with what it holds.
    if (!m_writer->AddObject(walk->ObjectBounds(), entry, id)) break;
    // Reached only after AddObject accepted the object, so the list and m_compiled_count cover the
    // same objects.
    pending += std::to_string(id);
    pending += '\n';
    if (pending.size() >= kObjectListChunk) {
      list_ok = list_ok && list.Write(pending.data(), pending.size());
      pending.clear();
    }
    ++m_compiled_count;
    if (m_compiled_count % kPollInterval == 0 && m_progress != nullptr) {
      m_progress->SetMicroStepPosition(static_cast<int>(m_compiled_count));
      // Leaves before the list is committed and before FinalizeMap, so an existing object list
      // stays as it was.
      if (m_progress->ShouldCancel()) return false;
    }
  }
  if (m_progress != nullptr) m_progress->SetMicroStepPosition(static_cast<int>(m_object_count));

  // The chain ends with Commit, so a list with any failed piece is never put in place.
  list_ok = list_ok && list.Write(pending.data(), pending.size()) && list.Commit();
  if (!list_ok) {
    OutputDebugStringA(("MapCompiler: writing " + list_path + " failed").c_str());
    m_finalize_failed = true;
  }
  if (!m_writer->FinalizeMap()) {
    OutputDebugStringA(("MapCompiler: finalising level " + level_path + " failed").c_str());
    m_finalize_failed = true;
  }

  if (write_countries && !m_countries.empty()) {
    // An extract spanning several countries also lists country 0, the name of the whole map.
    if (m_seen_countries.size() > 1 && m_seen_countries.count(0) == 0) {
      AppendCountryNames(0);
      m_seen_countries.insert(0);
    }
    if (!WriteCountries(level_path)) {
      OutputDebugStringA(("MapCompiler: writing " + CountriesPath(level_path) + " failed").c_str());
      m_finalize_failed = true;
    }
  }
  return true;
}

// Called for each object, but the set keeps the name lookups to one round per country. A country
// without an own name is not entered in the set, so its next object asks again.
void MapCompiler::CollectCountry(uint32_t id) {
  const uint16_t country = m_source->GetCountry(id);
  if (country == 0 || m_seen_countries.count(country) != 0) return;
  if (!AppendCountryNames(country)) return;
  m_seen_countries.insert(country);
}

bool MapCompiler::AppendCountryNames(uint16_t country) {
  const auto append = [this, country](uint16_t language, const std::string& name) {
    countries_table::CountryRecord record;
    record.country = country;
    record.language = language;
    // At most 63 bytes are copied into the zero-filled array, so even a cut name keeps its
    // terminating zero.
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof(record.name) - 1));
    m_countries.push_back(record);
  };
  SourceCountryName name;
  // Language 0 asks for the own name. It is tested before anything is appended, so a country never
  // gets translated names without its own.
  if (!m_source->GetCountryName(country, 0, name)) return false;
  // The language field of the own name is 100 + the home language, kept in a byte like the table's readers do.
  append(static_cast<uint8_t>(100 + name.home_language), name.name);
  for (int language = 1; language <= kLanguages; ++language) {
    // Missing translations leave no record, so a country yields between 1 and 19 records.
    if (m_source->GetCountryName(country, language, name)) append(static_cast<uint16_t>(language), name.name);
  }
  return true;
}

// "maps\city\level1" gives "maps\city\Countries.fsr", while "level1" without a separator gives
// "level1\Countries.fsr". Levels in the same folder therefore share one path.
std::string MapCompiler::CountriesPath(const std::string& level_path) {
  const size_t separator = level_path.find_last_of("\\/");
  const std::string folder = separator == std::string::npos ? level_path : level_path.substr(0, separator);
  return folder + "\\" + kCountriesFile;
}

bool MapCompiler::WriteCountries(const std::string& level_path) {
  const std::string path = CountriesPath(level_path);
  // The writer gets iterators into a copy, so Countries() keeps the collected records in their
  // order whatever is done to the range.
  std::vector<countries_table::CountryRecord> records = m_countries;
  return FsrWriter<countries_table::CountryRecord>::Write(path.c_str(), kCountriesDescription, kCountryPageSize,
                                                          kCountryCollation, 0, kCountryFieldTypes, 3,
                                                          kCountryKeyFields, records.begin(), records.end());
}
