// NameBrowserGenerator: collects types and areas of the base map, gives areas and postal codes their extents from
// the extract's objects, lists every city under its areas, and writes the name-browser tables.
#include "desktop/indexgen/name_browser_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/area_tree_node.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/indexgen/area_groups.h"
#include "desktop/indexgen/staged_files.h"
#include "foundation/byte_order.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"
#include "foundation/raw_file.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/strings.h"

namespace name_browser {

namespace {

// One 32 MiB pool, created in Open, serves both the map engine and the temporary tables of
// NameBrowserState.
constexpr uint32_t kPoolBytes = 32u * 1024u * 1024u;
constexpr uint32_t kProgressInterval = 100;
constexpr uint32_t kMaxAreaDepth = 256;      // the parent walk stops here should the base map hold a cycle
// Keeps the low 28 bits of an entity id: 0x30000005 becomes 5.
constexpr uint32_t kCityIdMask = 0x0FFFFFFF;

const char kDatabaseText[] = "[Database]\r\nUnknown Name Id=0\r\n";

// Closed overlap of a normalised box with the extract rectangle.
bool Overlaps(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const IntRect& r) {
  // Only the box is put in order; `r` must already have x1 <= x2 and y1 <= y2. Touching edges
  // count as overlap: 10..20 meets 20..30.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x2 >= r.x1 && x1 <= r.x2 && y2 >= r.y1 && y1 <= r.y2;
}

// Whether a box read from a file, in degrees, meets `r`; a box with a coordinate that is not a place on earth
// (NaN, infinite, huge) meets nothing: its record is refused.
bool BoxOverlaps(const float bounds[4], const IntRect& r) {
  IntRect box;
  // The check must come first, as `box` is only used once the conversion has succeeded.
  return CheckedDegreeBoxToMapUnits(bounds, box) && Overlaps(box.x1, box.y1, box.x2, box.y2, r);
}

FloatBox DegreeBox(const IntRect& rect) {
  // One map unit is 0.00001 degree, so 1234567 becomes 12.34567. The product is formed in double
  // and narrowed to float afterwards.
  return {static_cast<float>(rect.x1 * 0.00001), static_cast<float>(rect.y1 * 0.00001),
          static_cast<float>(rect.x2 * 0.00001), static_cast<float>(rect.y2 * 0.00001)};
}

// Reports the count to the progress window and asks for the cancel: true when the build must stop.
bool ProgressCancelled(IProgressConsumer* progress, uint32_t count) {
  // The caller raises the count first, so the first report comes at 100. Between multiples of 100
  // a cancel goes unnoticed, and without a progress object there is none.
  if (progress == nullptr || count % kProgressInterval != 0) return false;
  progress->SetInfo(std::to_string(count));
  return progress->ShouldCancel();
}

// Writes a whole output file under a temporary name renamed over the old one; a failure goes to the debug output.
bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ostringstream errors;
  if (WriteWholeFile(path, bytes, errors)) return true;
  OutputDebugStringA(errors.str().c_str());
  return false;
}

// Writes a child-list file: per parent its id, the count and the children. Written under a temporary name so a
// failed write never leaves half a file, and replaced on every run.
bool WriteChildList(const std::string& path, const ChildLists& lists) {
  // Parent 7 with children 8 and 9 becomes the four words 7, 2, 8, 9. No lists give an empty file.
  std::vector<uint8_t> bytes;
  for (const auto& [parent, children] : lists) {
    uint8_t word[4];
    StoreU32(word, static_cast<uint32_t>(parent));
    bytes.insert(bytes.end(), word, word + 4);
    StoreU32(word, static_cast<uint32_t>(children.size()));
    bytes.insert(bytes.end(), word, word + 4);
    for (const int32_t child : children) {
      StoreU32(word, static_cast<uint32_t>(child));
      bytes.insert(bytes.end(), word, word + 4);
    }
  }
  return WriteOutput(path, bytes);
}

// Cuts the area lists to what one record of the extract's area tree can list, as the base-map builder does: an
// extract of a base map whose table lists more areas under one parent gets them in numbered groups, so its
// address-index rebuild does not fail on that parent. Maps within the limit are left as they are.
void GroupLongAreaLists(NameBrowserState& state) {
  std::vector<area_tree::AreaEntry> entries;
  entries.reserve(state.areas.size());
  for (const auto& [id, record] : state.areas) {
    entries.push_back({id, record.parent, FieldText(record.name, sizeof(record.name)), record.level,
                       DegreeRect{record.x1, record.y1, record.x2, record.y2}});
  }
  IdFileMap lists;
  for (const auto& [parent, children] : state.area_children) {
    lists[static_cast<uint32_t>(parent)].assign(children.begin(), children.end());
  }
  // Marks the border between the areas handed in and the groups added: GroupLongChildLists
  // appends, so an index of `known` or above is a new group.
  const size_t known = entries.size();
  area_tree::GroupLongChildLists(entries, lists);
  // No new entry means that no list was too long, and the state stays untouched.
  if (entries.size() == known) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    const area_tree::AreaEntry& entry = entries[i];
    // Finds the record of a known area or creates one for a new group. Known areas keep their
    // name, level and box and take over only the parent, which may now be a group.
    AreaRecord& record = state.areas[entry.id];
    if (i >= known) {
      record.id = entry.id;
      record.level = entry.level;
      CopyText(record.name, sizeof(record.name), entry.name);
      record.SetBox({entry.bounds.x1, entry.bounds.y1, entry.bounds.x2, entry.bounds.y2});
    }
    record.parent = entry.parent;
  }
  // Rebuilt as a whole, because grouping moves children from their old parent to the new groups.
  state.area_children.clear();
  for (const auto& [parent, children] : lists) {
    state.area_children[static_cast<int32_t>(parent)].assign(children.begin(), children.end());
  }
}

}  // namespace

// ---- state ----

NameBrowserState::NameBrowserState(FilePoolPtr file_pool, const std::string& target_folder)
    : target(target_folder),
      pool(std::move(file_pool)),
      names(pool, target_folder + "\\temp_AllCitiesByName.fsr", sizeof(CityNameRecord)),
      countries(pool, target_folder + "\\temp_AllCitiesByCountry.fsr", sizeof(CityCountryRecord)),
      candidates(pool, target_folder + "\\temp_cx", sizeof(CityCandidate)) {}

// Stops at the first temporary table that cannot be created; Generate then gives up before reading
// anything from the base map.
bool NameBrowserState::Create() { return names.Create() && countries.Create() && candidates.Create(); }

void NameBrowserState::AddArea(const AreaRecord& record) {
  // Packed fields are copied out before they are bound to references.
  area_children[int32_t{record.parent}].push_back(int32_t{record.id});
  // emplace keeps the record already stored under an id and does not replace it.
  areas.emplace(int32_t{record.id}, record);
}

// Replaces the earlier postal records with one per key. There is no failing path; the result lets
// ScanObjectBounds chain the call.
bool NameBrowserState::SetPostalBounds(const std::map<PostalKey, FloatBox>& extents) {
  postal_codes.clear();
  for (const auto& [key, box] : extents) {
    PostalRecord record;
    record.country = static_cast<uint16_t>(key.country);
    std::memcpy(record.code, key.code, sizeof(record.code));
    record.x1 = box.x1;
    record.y1 = box.y1;
    record.x2 = box.x2;
    record.y2 = box.y2;
    postal_codes.emplace(key, record);
  }
  return true;
}

// Adds a candidate unless one with the same area reference, attribute and name is stored. The city
// id is not compared: of two cities with equal name and kind under area 40, the first one stays.
// Each call reads the stored candidates from the start until it meets a match.
void NameBrowserState::AppendCandidate(const CityCandidate& candidate) {
  const CityNameRecord& wanted = candidate.by_name;
  const std::string wanted_name = FieldText(wanted.name, sizeof(wanted.name));
  RecordCursor cursor(candidates, 0);
  for (uint64_t i = 0; i < candidate_count; ++i) {
    cursor.Seek(i);
    const uint8_t* bytes = cursor.Record();
    if (bytes == nullptr) return;
    CityCandidate existing;
    std::memcpy(&existing, bytes, sizeof(existing));
    if (existing.by_name.area == wanted.area && existing.by_name.attribute == wanted.attribute &&
        FieldText(existing.by_name.name, sizeof(existing.by_name.name)) == wanted_name) {
      return;
    }
  }
  // The record goes one past the last, and the count rises only after the bytes are in place, so a
  // page that cannot be had adds nothing.
  cursor.Seek(candidate_count);
  if (uint8_t* bytes = cursor.Record()) {
    std::memcpy(bytes, &candidate, sizeof(candidate));
    cursor.MarkChanged();
    ++candidate_count;
  }
}

// ---- area hierarchy ----

bool PropagateBounds(std::map<int32_t, AreaRecord>& areas, const std::map<int32_t, FloatBox>& extents) {
  for (const auto& [id, box] : extents) {
    // -1 stands for "no area" and has no record to widen.
    if (id == -1) continue;
    auto area = areas.find(id);
    // An extent for an area that CollectAreas did not take ends the build: the message box waits
    // for the user, then false travels up through ScanObjectBounds to Generate.
    if (area == areas.end()) {
      char text[80];
      std::snprintf(text, sizeof text, "Area id %d not found in area hierarchy.", id);
      MessageBoxA(nullptr, text, "Error in area hierarchy.", MB_OK);
      return false;
    }
    FloatBox widened = area->second.Box();
    widened.Unite(box);
    area->second.SetBox(widened);
    // Each widening goes up the chain at once, so an ancestor ends with the union of all areas below it.
    for (uint32_t depth = 0; depth < kMaxAreaDepth; ++depth) {
      auto parent = areas.find(int32_t{area->second.parent});
      // The climb ends at a parent that is not in the map or at an area that names itself as
      // parent. With area 5 under 3 under 1, an extent for 5 widens 5, then 3, then 1.
      if (parent == areas.end() || parent == area) break;
      FloatBox parent_box = parent->second.Box();
      parent_box.Unite(area->second.Box());
      parent->second.SetBox(parent_box);
      area = parent;
    }
  }
  return true;
}

// ---- representatives ----

void RepresentativeChooser::Choose(uint32_t object, int32_t area, const PostalKey& postal, bool flagged) {
  // Each area and each postal code maps to the object that represents it, with 0 meaning already
  // covered. emplace leaves an existing entry alone, so the two flags tell whether this object is
  // the first with its area or its postal code.
  const bool inserted_area = m_areas.emplace(area, object).second;
  const bool inserted_postal = m_postal.emplace(postal, object).second;
  if (flagged) {
    // An object that already carries the flag covers its area and postal code. The 0 keeps later
    // objects from taking over these entries, and TakeChosen leaves them out.
    m_areas[area] = 0;
    m_postal[postal] = 0;
    m_last_area = 0;
    m_last_postal = 0;
    return;
  }
  if (inserted_area) {
    uint32_t& chosen = m_postal[postal];
    // An object needed for a new area can also take over its postal code, so that one object
    // serves both, unless the current holder is the latest area representative. Objects 10, 11, 12
    // with areas 1, 2, 3 and one code A: at 11, A stays with 10, the latest area choice; at 12 the
    // latest is 11, so A moves from 10 to 12.
    if (!inserted_postal && chosen != 0 && chosen != m_last_area) {
      chosen = object;
      m_last_postal = object;
    }
    m_last_area = object;
  }
  if (inserted_postal) {
    // The same step with the roles exchanged: an object needed for a new postal code takes over
    // its area unless the holder is the latest postal representative.
    uint32_t& chosen = m_areas[area];
    if (!inserted_area && chosen != 0 && chosen != m_last_postal) {
      chosen = object;
      m_last_area = object;
    }
    m_last_postal = object;
  }
}

std::vector<uint32_t> RepresentativeChooser::TakeChosen() {
  // The missing area and the default postal key need no representative, so objects chosen just for
  // them are dropped.
  m_areas.erase(-1);
  m_postal.erase(PostalKey{});
  // The set lists an object once even when it stands for an area and a postal code, and gives the
  // ids in ascending order.
  std::set<uint32_t> chosen;
  for (const auto& [area, object] : m_areas) {
    if (object != 0) chosen.insert(object);
  }
  for (const auto& [key, object] : m_postal) {
    if (object != 0) chosen.insert(object);
  }
  // Emptied so that the chooser can start over with another city.
  m_areas.clear();
  m_postal.clear();
  m_last_area = 0;
  m_last_postal = 0;
  return {chosen.begin(), chosen.end()};
}

// ---- generator ----

void NameBrowserGenerator::Reset() {
  // The engine was built on the pool, so it is closed and destroyed before the pool reference is
  // given up.
  CloseEngine();
  m_pool.Reset();
}

bool NameBrowserGenerator::Open(const std::string& path) {
  // Pool and engine are made on the first call and kept for later ones.
  if (!m_engine) {
    m_pool = FilePool::CreateWithBytes(kPoolBytes);
    if (!m_pool) return false;
    m_engine = std::make_unique<MapRetrievalEngine>(m_pool);
  }
  if (m_engine->HasMaps()) {
    const std::string& base = m_engine->BasePath();
    const size_t length = base.empty() ? 0 : base.size() - 1;
    if (path.size() >= length && _strnicmp(path.c_str(), base.c_str(), length) == 0) return true;
  }
  return m_engine->OpenForUpdate(path);
}

bool NameBrowserGenerator::CloseEngine() {
  if (!m_engine) return true;
  m_engine->Close();
  m_engine.reset();
  return true;
}

bool NameBrowserGenerator::Generate(MapRetrievalEngine& base, const IntRect& rect, const std::string& target_folder,
                                    IProgressConsumer* progress) {
  // Open must have succeeded before. The order of the steps below is fixed: object extents need
  // the collected areas, cities need the area levels, and the files need both.
  if (!m_engine || !m_engine->HasMaps()) return false;
  NameBrowserState state(m_pool, target_folder);
  if (!state.Create()) return false;
  if (!CollectTypes(base, state)) return false;
  if (!CollectAreas(base, rect, state)) return false;
  if (!ScanObjectBounds(state, progress)) return false;
  if (!CollectCities(state, progress)) return false;
  // Kept in two variables so that FinishIndexFiles also runs after a table could not be written.
  const bool written = WriteIndexFiles(state);
  const bool finished = FinishIndexFiles(state);
  return written && finished;
}

bool NameBrowserGenerator::CollectTypes(MapRetrievalEngine& base, NameBrowserState& state) {
  FsrRecordSet types = base.IndexFiles().TypeRecords();
  // The size is checked because each row is copied straight into a TypeRecord. A base map without
  // type records fails the build.
  if (!types.IsValid() || types.Cursor().RecordSize() != sizeof(TypeRecord)) return false;
  for (; types.IsValid(); types.Next()) {
    TypeRecord record;
    std::memcpy(&record, types.Record(), sizeof(record));
    state.type_children[int32_t{record.parent}].push_back(int32_t{record.id});
    state.types.emplace(int16_t{record.id}, record);
  }
  return true;
}

bool NameBrowserGenerator::CollectAreas(MapRetrievalEngine& base, const IntRect& rect, NameBrowserState& state) {
  const auto take = [&state](AreaRecord record) {
    // Drops the bounds of the base map. The box starts afresh, and PropagateBounds fills it from
    // the extract's own objects.
    record.SetBox(FloatBox{});
    state.AddArea(record);
  };
  // The plain area table when the base map has one (with levels and bounds); the area tree otherwise.
  FsrRecordSet areas = base.IndexFiles().AreaRecords();
  // Rows are copied straight into AreaRecord, so a table with another record size is passed over
  // in favour of the tree.
  if (areas.IsValid() && base.IndexFiles().AreaRecordSize() == sizeof(AreaRecord)) {
    for (; areas.IsValid(); areas.Next()) {
      AreaRecord record;
      std::memcpy(&record, areas.Record(), sizeof(record));
      // Level 0 is left out here and in WalkAreaTree alike, so both sources hand over the same
      // kind of area.
      if (record.level == 0) continue;
      const float bounds[4] = {record.x1, record.y1, record.x2, record.y2};
      if (BoxOverlaps(bounds, rect)) {
        take(record);
      }
    }
    return true;
  }
  return WalkAreaTree(base.IndexFiles().AreaTree(), rect, take);
}

bool WalkAreaTree(const PagedFilePtr& tree, const IntRect& rect, const std::function<void(const AreaRecord&)>& take) {
  if (!tree || tree->PageSize() != area_tree_node::kPageSize) return false;
  const uint32_t pages = tree->PageCount();
  CachedPagePtr data = pages > 0 ? tree->GetPage(0) : CachedPagePtr();
  AreaTreeNode node;
  uint32_t length = 0;
  // The record at reference 0 is the tree's root and never an area; the walk starts after it.
  if (!ReadAreaTreeNodeAt(data, 0, node, length)) return false;
  uint32_t page = 0;
  uint32_t offset = length;
  while (data) {
    // A zero length ends the page's records; so does a record that is cut short or runs past the page.
    if (!ReadAreaTreeNodeAt(data, offset, node, length)) {
      // Records do not run on into the next page: each new page is read from offset 0, and the
      // walk ends after the last one.
      if (++page >= pages) break;
      data = tree->GetPage(page);
      offset = 0;
      continue;
    }
    if (node.level != 0 && BoxOverlaps(node.bounds, rect)) {
      AreaRecord area;
      // The id is the record's byte position in the tree: page 2, offset 120 gives 2 * kPageSize +
      // 120. PropagateBounds looks parents up among these ids, so node.parent has to use the same
      // numbering.
      area.id = static_cast<int32_t>(page * area_tree_node::kPageSize + offset);
      area.parent = node.parent;
      area.level = node.level;
      CopyText(area.name, sizeof(area.name), node.name);
      take(area);
    }
    offset += length;
  }
  return true;
}

bool NameBrowserGenerator::ScanObjectBounds(NameBrowserState& state, IProgressConsumer* progress) {
  MapRetrievalEngine& engine = *m_engine;
  std::map<int32_t, FloatBox> area_extents;
  std::map<PostalKey, FloatBox> postal_extents;
  uint32_t count = 0;
  for (IndexCursor cursor = engine.AllObjects(); cursor.IsValid(); cursor.Next()) {
    const uint8_t* entry = cursor.Entry();
    const uint32_t id = cursor.CurrentId();
    // Counted before the filters, so the progress number covers skipped objects as well.
    if (ProgressCancelled(progress, ++count)) return false;
    if (rid::ObjectKindFromTypeLetter(entry[11]) == 2) continue;
    const MapObjectHandlePtr object = engine.MakeObject(id);
    if (!object) continue;
    const FloatBox box = DegreeBox(object->Object()->Bounds());
    PostalCode code;
    if (engine.GetPostalCode(id, code) && !code.Text().empty()) {
      // The first object of a key creates a default box, and each further one widens it. Objects
      // without a postal code text add nothing here but still count for their area.
      postal_extents[PostalKey::Make(engine.GetCountry(id), code.Text())].Unite(box);
    }
    const int32_t area = engine.GetAreaId(id);
    // Ids of 0 and below are no areas; letting them through would make PropagateBounds stop at an
    // unknown id.
    if (area > 0) area_extents[area].Unite(box);
  }
  // Areas go first: when their hierarchy has a gap, the postal records are not filled and the
  // build ends.
  return PropagateBounds(state.areas, area_extents) && state.SetPostalBounds(postal_extents);
}

bool NameBrowserGenerator::SetObjectFlags(uint32_t id, uint32_t set, uint32_t clear) {
  IndexCursor cursor = m_engine->ObjectRecordCursor(id);
  uint8_t* entry = cursor.IsValid() ? cursor.MutableEntry() : nullptr;
  if (entry == nullptr) return false;
  // Bits are set first and cleared afterwards, so a bit named in both masks ends up cleared. Flags
  // 0x6 with set 0x1 and clear 0x2 become 0x5.
  StoreU32(entry, (LoadU32(entry) | set) & ~clear);
  return true;
}

bool NameBrowserGenerator::CollectCities(NameBrowserState& state, IProgressConsumer* progress) {
  MapRetrievalEngine& engine = *m_engine;
  if (!engine.HasAreaIndex()) return false;
  for (IndexCursor cursor = engine.AllObjects(); cursor.IsValid(); cursor.Next()) {
    // Marks of an earlier run must go before new ones are chosen, since Choose treats a flagged
    // object as cover for its area and postal code. The writable entry is requested only where the
    // flag is set.
    if ((LoadU32(cursor.Entry()) & kRepresentativeFlag) == 0) continue;
    if (uint8_t* entry = cursor.MutableEntry()) StoreU32(entry, LoadU32(entry) & ~kRepresentativeFlag);
  }
  // The stage brackets the marking: a cancel or failure further down leaves kStageMarking in the
  // index, and kStageComplete is set only at the end.
  if (!engine.SetIndexStage(kStageMarking)) return false;

  const DegreeRect bounds = engine.GetBounds();
  ResultSetPtr entities = engine.QueryRectDegrees(bounds.x1, bounds.y1, bounds.x2, bounds.y2, std::string());
  uint32_t count = 0;
  for (; entities && entities->IsValid(); entities->Next()) {
    const GeoMoleculePtr entity = entities->Current();
    if (!entity) continue;
    CityInfo city;
    city.id = entity->Id() & kCityIdMask;
    city.name = entity->Name();
    RepresentativeChooser chooser;
    for (const uint32_t object : entity->MemberIds()) {
      const IndexCursor entry = engine.ObjectRecordCursor(object);
      if (!entry.IsValid()) continue;
      const uint32_t flags = LoadU32(entry.Entry());
      const uint32_t type_code = LoadU16(entry.Entry() + 8);
      const int32_t area = engine.GetAreaId(object);
      PostalCode code;
      // Starts again from an empty code, so nothing a failed lookup may have left behind gets into
      // the key.
      if (!engine.GetPostalCode(object, code)) code = PostalCode{};
      chooser.Choose(object, area, PostalKey::Make(engine.GetCountry(object), code.Text()),
                     (flags & kRepresentativeFlag) != 0);
      std::vector<uint32_t>& codes = city.area_types[area];
      if (std::find(codes.begin(), codes.end(), type_code) == codes.end()) {
        // Keeps each list sorted and free of repeats: codes 5, 3, 5 give 3, 5. AddCityRecords
        // relies on this when it takes the front as the smallest code.
        codes.insert(std::upper_bound(codes.begin(), codes.end(), type_code), type_code);
      }
    }
    AddCityRecords(state, city);
    // Marked before the next entity is handled, so an object shared with a later entity arrives
    // there flagged and its area and postal code count as covered.
    for (const uint32_t object : chooser.TakeChosen()) SetObjectFlags(object, kRepresentativeFlag, 0);
    if (ProgressCancelled(progress, ++count)) return false;
  }
  return engine.SetIndexStage(kStageComplete);
}

void NameBrowserGenerator::AddCityRecords(NameBrowserState& state, const CityInfo& city) {
  for (const auto& [area, codes] : city.area_types) {
    if (codes.empty()) continue;
    const uint32_t type_code = codes.front();
    const auto found = state.areas.find(area);
    // Areas of level 0 or 1 are referenced directly. Level 2 is also referenced by its id but not
    // as direct; a deeper or unknown area becomes -1, which EmitCityRecords turns into the city's
    // own id.
    if (found != state.areas.end() && found->second.level <= 1) {
      EmitCityRecords(state, city, area, type_code, true);
    } else {
      const int32_t reference = found != state.areas.end() && found->second.level == 2 ? area : -1;
      EmitCityRecords(state, city, reference, type_code, false);
    }
  }
}

void NameBrowserGenerator::EmitCityRecords(NameBrowserState& state, const CityInfo& city, int32_t area,
                                           uint32_t type_code, bool direct) {
  // Cities whose smallest type code in this area lies outside 1 to 19 and is not 30 get no
  // records.
  if (!((type_code >= 1 && type_code <= 19) || type_code == 30)) return;
  // Using the city id as the reference keeps cities without a usable area apart in
  // AppendCandidate, and FinishIndexFiles recognises such rows by area == city.
  if (!direct && area < 0) area = static_cast<int32_t>(city.id);
  MapRetrievalEngine& engine = *m_engine;
  const uint16_t country = engine.GetCountry(city.id);
  const auto append = [&](const GeoMoleculePtr& entity) {
    if (!entity) return;
    CityCandidate candidate;
    CopyText(candidate.by_name.name, sizeof(candidate.by_name.name), entity->Name());
    candidate.by_name.area = area;
    candidate.by_name.city = static_cast<int32_t>(city.id);
    candidate.by_name.attribute = entity->NameKind();
    candidate.by_country.country = country;
    // Copied from the name field already cut to size, so both tables hold the same text for a
    // city.
    std::memcpy(candidate.by_country.name, candidate.by_name.name, sizeof(candidate.by_country.name));
    candidate.by_country.area = area;
    candidate.by_country.city = static_cast<int32_t>(city.id);
    candidate.by_country.attribute = candidate.by_name.attribute;
    candidate.type_code = static_cast<int32_t>(type_code);
    state.AppendCandidate(candidate);
  };
  // The name of kind 0 comes first and is kept even when there is no name file. Names that repeat
  // under one kind are dropped by AppendCandidate.
  append(engine.GetGeoMolecule(city.id, 0));
  const IndexCursor entry = engine.ObjectRecordCursor(city.id);
  if (!entry.IsValid() || !engine.NameFileHandle()) return;
  for (const uint16_t kind : engine.NameFileHandle()->CollectCodes(entry.Info().name_ref)) {
    append(engine.GetGeoMolecule(city.id, kind));
  }
}

bool NameBrowserGenerator::SortAndMergeCandidates(NameBrowserState& state) {
  // Heap sort on the paged candidate file by (area reference, type code), both signed.
  RecordCursor a(state.candidates, 0);
  // Two cursors, because comparing and swapping need two records at hand at once.
  RecordCursor b(state.candidates, 0);
  const auto key = [](const uint8_t* bytes) {
    CityCandidate c;
    std::memcpy(&c, bytes, sizeof(c));
    return std::pair<int32_t, int32_t>(int32_t{c.by_name.area}, int32_t{c.type_code});
  };
  // The comparison has no way to return an error, so a record that cannot be read clears this
  // flag; the loops stop on it and the function fails.
  bool ok = true;
  const auto less = [&](uint64_t i, uint64_t j) {
    a.Seek(i);
    b.Seek(j);
    if (a.Record() == nullptr || b.Record() == nullptr) {
      ok = false;
      return false;
    }
    return key(a.Record()) < key(b.Record());
  };
  const auto swap = [&](uint64_t i, uint64_t j) {
    a.Seek(i);
    b.Seek(j);
    if (a.Record() == nullptr || b.Record() == nullptr) {
      ok = false;
      return;
    }
    uint8_t scratch[sizeof(CityCandidate)];
    std::memcpy(scratch, a.Record(), sizeof scratch);
    std::memcpy(a.Record(), b.Record(), sizeof scratch);
    std::memcpy(b.Record(), scratch, sizeof scratch);
    a.MarkChanged();
    b.MarkChanged();
  };
  const uint64_t n = state.candidate_count;
  const auto sift_down = [&](uint64_t root, uint64_t end) {
    // The children of i are 2i + 1 and 2i + 2. The larger one moves up until the root is no
    // smaller, which keeps the largest key at index 0.
    while (ok && root * 2 + 1 < end) {
      uint64_t child = root * 2 + 1;
      if (child + 1 < end && less(child, child + 1)) ++child;
      if (!less(root, child)) return;
      swap(root, child);
      root = child;
    }
  };
  // Builds the heap from the last record that has a child: n = 5 starts at index 1, then 0. The
  // test reads the value before the decrement, so the unsigned counter is not used after passing
  // 0.
  for (uint64_t start = n / 2; start-- > 0 && ok;) sift_down(start, n);
  // Moves the largest key behind the shrinking heap, which leaves ascending order. Heap sort is
  // not stable, so candidates with equal keys may change places.
  for (uint64_t end = n; end > 1 && ok; --end) {
    swap(0, end - 1);
    sift_down(0, end - 1);
  }
  if (!ok) return false;

  // Within a run of one area reference, the first candidate with a name attribute of 100 or more that starts a
  // group keeps the area; every later such candidate is placed by its own extent.
  RecordCursor source(state.candidates, 0);
  RecordCursor by_name(state.names, 0);
  RecordCursor by_country(state.countries, 0);
  int32_t group = 0;
  for (uint64_t i = 0; i < n; ++i) {
    source.Seek(i);
    by_name.Seek(i);
    by_country.Seek(i);
    if (source.Record() == nullptr || by_name.Record() == nullptr || by_country.Record() == nullptr) return false;
    CityCandidate c;
    std::memcpy(&c, source.Record(), sizeof(c));
    // The attribute is compared as a signed value, so one with the top bit set counts as below
    // 100.
    const bool placed = static_cast<int16_t>(c.by_name.attribute) >= 100;
    if (i == 0) {
      // The first record opens a group whatever its attribute. Areas 7, 7, 7, 9 with attributes
      // 100, 0, 120, 100 come out as 7, 7, the third city's own id, 9: the attribute 0 passes
      // through unchanged, and the 9 starts a new group.
      group = c.by_name.area;
    } else if (placed && c.by_name.area == group) {
      c.by_name.area = c.by_name.city;
      c.by_country.area = c.by_country.city;
    } else if (placed) {
      group = c.by_name.area;
    }
    std::memcpy(by_name.Record(), &c.by_name, sizeof(c.by_name));
    std::memcpy(by_country.Record(), &c.by_country, sizeof(c.by_country));
    by_name.MarkChanged();
    by_country.MarkChanged();
  }
  // Each candidate gave one row in either table, at the same index.
  state.name_count = n;
  state.country_count = n;
  return true;
}

bool NameBrowserGenerator::WriteIndexFiles(NameBrowserState& state) {
  // Must run before EAreaP.fsr and EAreaI.fsr are written, so that both contain the numbered
  // groups and the changed parents.
  GroupLongAreaLists(state);
  const bool merged = SortAndMergeCandidates(state);
  state.candidates.Remove();
  const std::string maps = state.target + "/maps\\";
  bool ok = merged;

  // Each write stands left of && so that a failure does not keep the remaining files from being
  // written.
  ok = WriteChildList(maps + "EAreaP.fsr", state.area_children) && ok;
  ok = WriteChildList(maps + "ETypeP.fsr", state.type_children) && ok;

  // The city tables: the writer sorts by name (stably, so the merged order stays among equal names).
  const auto write_city_table = [&](RecordTable& table, uint64_t count, auto record, const std::string& file,
                                    const int32_t* types, uint16_t fields, uint16_t keys) {
    using Record = decltype(record);
    std::vector<Record> rows;
    rows.reserve(count);
    RecordCursor cursor(table, 0);
    // After a failed merge no rows are read: the temporary table is still removed, but the lambda
    // returns false without writing the result file.
    bool read = merged;
    for (uint64_t i = 0; i < count && read; ++i) {
      cursor.Seek(i);
      if (cursor.Record() == nullptr) {
        read = false;
        break;
      }
      std::memcpy(&record, cursor.Record(), sizeof(record));
      rows.push_back(record);
    }
    // The cursor lets go of its page before the table beneath it is removed. The rows are in
    // memory by then, so the temporary file is no longer needed.
    cursor.Release();
    table.Remove();
    if (!read) return false;
    return FsrWriter<Record>::Write(file.c_str(), "", kTablePageSize, kTableCollation, 0, types, fields, keys,
                                    rows.begin(), rows.end());
  };
  ok = write_city_table(state.names, state.name_count, CityNameRecord{}, maps + "AllCitiesByName.fsr",
                        kCityNameFieldTypes, 4, 1) &&
       ok;
  ok = write_city_table(state.countries, state.country_count, CityCountryRecord{}, maps + "AllCitiesByCountry.fsr",
                        kCityCountryFieldTypes, 5, 2) &&
       ok;

  // The writer walks a map here, so the row is the mapped record and the map key is left aside.
  const auto copy = [](const auto& entry, auto& record) { record = entry.second; };
  ok = FsrWriter<PostalRecord>::WriteGroups((maps + "PLZes.fsr").c_str(), "", kTablePageSize, kTableCollation, 0,
                                            kPostalFieldTypes, 6, 2, state.postal_codes.begin(),
                                            state.postal_codes.end(), copy) &&
       ok;
  ok = FsrWriter<TypeRecord>::WriteGroups((maps + "ETypeI.fsr").c_str(), "", kTablePageSize, kTableCollation, 0,
                                          kTypeFieldTypes, 3, 1, state.types.begin(), state.types.end(), copy) &&
       ok;
  ok = FsrWriter<AreaRecord>::WriteGroups((maps + "EAreaI.fsr").c_str(), "", kTablePageSize, kTableCollation, 0,
                                          kAreaFieldTypes, 8, 1, state.areas.begin(), state.areas.end(), copy) &&
       ok;

  const std::string database = state.target + "/db\\DATABASE.TXT";
  // The size of the array includes the closing zero byte; the -1 keeps it out of the file.
  ok = WriteOutput(database, std::vector<uint8_t>(kDatabaseText, kDatabaseText + sizeof kDatabaseText - 1)) && ok;
  return ok;
}

bool NameBrowserGenerator::FinishIndexFiles(NameBrowserState& state) {
  FsrFile table(FilePool::Create(64));
  // Without a readable city table there is nothing to mark, and that is not counted as a failure
  // here.
  if (!table.Open((state.target + "/maps\\AllCitiesByName.fsr").c_str()) || !table.HasCityNameKey()) return true;
  bool ok = true;
  for (FsrCursor cursor = table.At(0); cursor.IsValid(); cursor.Next()) {
    CityNameRecord record;
    std::memcpy(&record, cursor.Record(), sizeof(record));
    // The merge or EmitCityRecords gave this row the city's own id as its area, so it is not
    // listed under an area and its flags stay as they are.
    if (record.area == record.city) continue;
    const IndexCursor entry = m_engine->ObjectRecordCursor(static_cast<uint32_t>(record.city));
    if (!entry.IsValid() || rid::ObjectKindFromTypeLetter(entry.Info().type_letter) != 0) continue;
    // Sets bit 0 and clears bit 1 of the city's flags word. A city with several names comes by
    // more than once, and repeating the step changes nothing. The call stands first so that one
    // failure does not stop the marking.
    ok = SetObjectFlags(static_cast<uint32_t>(record.city), 0x1, 0x2) && ok;
  }
  table.Close();
  return ok;
}

}  // namespace name_browser
