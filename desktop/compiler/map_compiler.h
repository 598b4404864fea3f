// MapCompiler: compiles one zoom level of a source map into one level of an extract. The level compile driver
// selects what the level covers (a rectangle, an area, a postal code or a region), sets up the level's spatial index
// writer over the selection's bounds and calls Compile, which hands every selected object to the writer, has it
// finalise the level's files and, for the address level, writes the country table Countries.fsr. It also writes the
// level's object list (the source keys of the level's objects), from which the signpost export learns which
// objects went into the level.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/compile_source.h"

class BatchRectIndex;
class ClipRegion;
class IExtendedProgressConsumer;

// The file side of Countries.fsr, in its own namespace: the engine's CountryRecord (index_file_set.h) is the counted
// object its lookups hand out, a different thing under the same name.
namespace countries_table {

// One record of Countries.fsr: a country's name in one language.
struct CountryRecord {
  uint16_t country = 0;
  // 1 to 18: the name in that language; 100 + L: the country's own name, L its home language.
  uint16_t language = 0;
  char name[64] = {};  // At most 63 characters, zero-filled.
};
static_assert(sizeof(CountryRecord) == 68, "Countries.fsr records are 68 bytes");

}  // namespace countries_table

// A test on the index entries of a level that the export's settings describe. The compiler keeps the one it is given
// for as long as it lives and does not consult it: every selected object goes into the level.
class IndexEntryFilter {
 public:
  virtual ~IndexEntryFilter() = default;
  virtual bool Accepts(const rid::OldInfo& entry) const = 0;
};

class MapCompiler {
 public:
  enum class SelectionKind : uint8_t { kRect = 0, kArea = 1, kRegion = 2, kPostalCode = 3 };

  // Objects between two progress updates and cancel polls.
  static constexpr uint32_t kPollInterval = 1000;
  // Languages a country can have a name in, besides its own name.
  static constexpr int kLanguages = 18;
  // Objects with this entry code are compiled whatever the country filter says.
  static constexpr uint16_t kCodeKeptByCountryFilter = 1990;
  static constexpr char kCountriesFile[] = "Countries.fsr";
  static constexpr char kCountriesDescription[] = "File created by LoxbridgeZed";
  // The object list is the level path with this extension.
  static constexpr char kObjectListExtension[] = ".txt";

  MapCompiler();
  ~MapCompiler();
  MapCompiler(const MapCompiler&) = delete;
  MapCompiler& operator=(const MapCompiler&) = delete;

  // Selects `rect` (degrees) of the source, or the whole map when `rect` is null. Always true.
  bool SelectRect(CompileSource* source, const DegreeRect* rect);
  // Takes `rect` as query rectangle and extract bounds and, unless it covers the whole map, grows the bounds by
  // every object that touches it and counts those objects.
  void MeasureRect(const DegreeRect& rect);
  // Selects the area's bounds; false (the selection unchanged) when the source gives no proper rectangle.
  bool SelectArea(CompileSource* source, int32_t area_id);
  // Selects the bounds of the place named by the postal code; false like SelectArea.
  bool SelectPostalCode(CompileSource* source, const std::string& code);
  // Selects the objects the region meets; the bounds are the union of their boxes. False when it meets none.
  bool SelectRegion(CompileSource* source, const ClipRegion& region);

  // What the level will cover, in degrees.
  DegreeRect GetBounds() const { return m_bounds; }
  DegreeRect QueryRect() const { return m_query; }
  SelectionKind Kind() const { return m_kind; }
  // Objects counted by MeasureRect: the progress range of the compile.
  uint32_t ObjectCount() const { return m_object_count; }

  void SetIndexWriter(BatchRectIndex* writer) { m_writer = writer; }
  // Keeps `filter` (null: accept everything) until the compiler is destroyed.
  void SetEntryFilter(std::shared_ptr<const IndexEntryFilter> filter) { m_entry_filter = std::move(filter); }
  const IndexEntryFilter* EntryFilter() const { return m_entry_filter.get(); }
  // Null: no progress window.
  void SetProgress(IExtendedProgressConsumer* progress) { m_progress = progress; }

  // Compiles the level whose files are `level_path` (folder and base name). False only when the user cancelled;
  // whether the level's files were written is FinalizeFailed(). `country_filter` (0: none) keeps the objects of
  // one country in a rectangle selection.
  bool Compile(const std::string& level_path, bool write_countries, uint16_t country_filter);
  // True when the last Compile could not write the level's files (its index, object and name files, its object
  // list or Countries.fsr): callers must not use them.
  bool FinalizeFailed() const { return m_finalize_failed; }
  // Objects handed to the index writer by the last Compile.
  uint32_t CompiledCount() const { return m_compiled_count; }
  const std::vector<countries_table::CountryRecord>& Countries() const { return m_countries; }

  // Where Countries.fsr goes for a level path: the folder before its last separator, or the whole path when it
  // has none, followed by "\Countries.fsr".
  static std::string CountriesPath(const std::string& level_path);

 private:
  std::unique_ptr<SourceWalk> OpenWalk();
  void CollectCountry(uint32_t id);
  // Appends the country's own name and its names in every language; false (nothing appended) without an own name.
  bool AppendCountryNames(uint16_t country);
  bool WriteCountries(const std::string& level_path);
  void SetSelection(const DegreeRect& rect, SelectionKind kind);

  CompileSource* m_source = nullptr;
  BatchRectIndex* m_writer = nullptr;
  IExtendedProgressConsumer* m_progress = nullptr;
  std::shared_ptr<const IndexEntryFilter> m_entry_filter;
  SelectionKind m_kind = SelectionKind::kRect;
  DegreeRect m_query;
  DegreeRect m_bounds;
  int32_t m_area_id = 0;
  PostalCode m_postal_code;
  std::unique_ptr<ClipRegion> m_region;
  uint32_t m_object_count = 0;
  uint32_t m_compiled_count = 0;
  bool m_finalize_failed = false;
  std::set<uint16_t> m_seen_countries;
  std::vector<countries_table::CountryRecord> m_countries;
};
