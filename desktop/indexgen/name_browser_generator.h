// The name-browser builder: the tables through which the handheld's address search lets the user pick a city by
// name, country, area, type of place and postal code (EAreaI.fsr, EAreaP.fsr, ETypeI.fsr, ETypeP.fsr,
// AllCitiesByName.fsr, AllCitiesByCountry.fsr, PLZes.fsr in <target>/maps, DATABASE.TXT in <target>/db), built from
// the base map's type and area tables and the extract's own most detailed level. It also marks in the extract's
// spatial index the objects through which every city can be reached per area and postal code (flag bit 14), the
// point objects of cities placed by their own extent (bits 0 and 1), and the name-browser stage word (14 while the
// marks change, 15 when done). The export job runs it after the level compile and the lookup tables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "desktop/indexgen/name_browser_records.h"
#include "desktop/indexgen/name_browser_table.h"
#include "foundation/progress_consumer.h"
#include "foundation/int_geometry.h"

namespace name_browser {

// Flag bits of an object's index entry that the builder sets.
inline constexpr uint32_t kRepresentativeFlag = 0x4000;
// The stage word while the representative marks change, and when the build is complete.
inline constexpr uint32_t kStageMarking = 14;
inline constexpr uint32_t kStageComplete = 15;

// The parent -> children lists of areas or types, parents ascending, children in the order they were met.
using ChildLists = std::map<int32_t, std::vector<int32_t>>;

// The working state of one build.
struct NameBrowserState {
  NameBrowserState(FilePoolPtr file_pool, const std::string& target_folder);
  // False when a temporary table could not be created.
  bool Create();

  // Lists the area under its parent, then keeps the first record of each id.
  void AddArea(const AreaRecord& record);
  // Replaces the postal-code map by the postal codes found, each with its extent. Always true.
  bool SetPostalBounds(const std::map<PostalKey, FloatBox>& extents);
  // Appends unless a candidate of the same name, area reference and name attribute is there already.
  void AppendCandidate(const CityCandidate& candidate);

  std::map<int32_t, AreaRecord> areas;
  ChildLists area_children;
  std::map<int16_t, TypeRecord> types;
  ChildLists type_children;
  std::map<PostalKey, PostalRecord> postal_codes;
  std::string target;
  FilePoolPtr pool;
  RecordTable names;
  RecordTable countries;
  RecordTable candidates;
  uint64_t name_count = 0;
  uint64_t country_count = 0;
  uint64_t candidate_count = 0;
};

// Widens every area's box by the boxes of its objects and passes each widening on to all its ancestors. False,
// with "Area id %d not found in area hierarchy." on the message sink, when an object's area was not collected.
bool PropagateBounds(std::map<int32_t, AreaRecord>& areas, const std::map<int32_t, FloatBox>& extents);

// Hands every node of an area tree file (area_tree_node.h) whose level is not 0 and whose box, in map units, meets
// `rect` (closed) to `take`, with its byte reference as its id; the root node at reference 0 is not an area. False
// when the tree has no first node. A node that is cut short or runs past its page ends the page's nodes.
bool WalkAreaTree(const PagedFilePtr& tree, const IntRect& rect, const std::function<void(const AreaRecord&)>& take);

// The objects chosen to carry bit 14 for one city: per area and per postal code one object of the city, avoiding
// objects chosen for an earlier city.
class RepresentativeChooser {
 public:
  // `flagged`: bit 14 is already set on the object.
  void Choose(uint32_t object, int32_t area, const PostalKey& postal, bool flagged);
  // The chosen objects (area -1 and the postal key (0, "") left out), each once, ascending; then empties the
  // chooser.
  std::vector<uint32_t> TakeChosen();

 private:
  std::map<int32_t, uint32_t> m_areas;
  std::map<PostalKey, uint32_t> m_postal;
  uint32_t m_last_area = 0;
  uint32_t m_last_postal = 0;
};

class NameBrowserGenerator {
 public:
  NameBrowserGenerator() = default;
  ~NameBrowserGenerator() { Close(); }
  NameBrowserGenerator(const NameBrowserGenerator&) = delete;
  NameBrowserGenerator& operator=(const NameBrowserGenerator&) = delete;

  // Forgets the engine.
  void Reset();
  // Opens the extract's most detailed level (its ".rid" path) for update on a pool of its own; true without
  // reopening when that map is open already.
  bool Open(const std::string& path);
  // Builds the whole name browser from the base map's level-0 engine, the extract rectangle in map units and the
  // export folder. False when a step fails or is cancelled, and when an output cannot be written.
  bool Generate(MapRetrievalEngine& base, const IntRect& rect, const std::string& target_folder,
                IProgressConsumer* progress);
  // Closes the extract's engine: its changed index pages reach the disk here. False when they could not.
  bool CloseEngine();
  void Close() { CloseEngine(); }

  MapRetrievalEngine* Engine() const { return m_engine.get(); }

  // The steps, in the order Generate runs them.
  static bool CollectTypes(MapRetrievalEngine& base, NameBrowserState& state);
  static bool CollectAreas(MapRetrievalEngine& base, const IntRect& rect, NameBrowserState& state);
  bool ScanObjectBounds(NameBrowserState& state, IProgressConsumer* progress);
  bool CollectCities(NameBrowserState& state, IProgressConsumer* progress);
  // Writes the tables; a parent with more areas than one record of the area tree can list first gets them in
  // numbered groups (area_tree::GroupLongChildLists), added to `state`.
  bool WriteIndexFiles(NameBrowserState& state);
  bool FinishIndexFiles(NameBrowserState& state);

 private:
  struct CityInfo {
    uint32_t id = 0;
    std::string name;
    std::map<int32_t, std::vector<uint32_t>> area_types;  // area -> type codes, each ascending, no repeats
  };
  void AddCityRecords(NameBrowserState& state, const CityInfo& city);
  void EmitCityRecords(NameBrowserState& state, const CityInfo& city, int32_t area, uint32_t type_code, bool direct);
  bool SetObjectFlags(uint32_t id, uint32_t set, uint32_t clear);
  bool SortAndMergeCandidates(NameBrowserState& state);

  FilePoolPtr m_pool;
  std::unique_ptr<MapRetrievalEngine> m_engine;
};

}  // namespace name_browser
