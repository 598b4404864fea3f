// MemorySource: objects, names and lookups of a map held in memory, answered like a compiled map's files.
#include "desktop/compiler/memory_source.h"

#include <algorithm>

#include "BasicComp/RetrievalEngine/Code/clip_region.h"
#include "BasicComp/RetrievalEngine/Code/object_record.h"

namespace {

// Keeps the map in flat arrays in insertion order and answers queries by scanning them. Store
// encodes an object's geometry and names up front and hands back a position number computed from
// the array index alone. Lookups turn that number back into the index, then read geometry from the
// encoded data, but areas, postal codes and house numbers from the model object. Queries return a
// walk that tests objects as it advances, so adding must be finished before walking.
constexpr size_t kPostalCodeSize = sizeof(PostalCode::text);
constexpr uint32_t kNoName = 0xFFFFFFFFu;
// Page numbers of an index are 25 bits wide in a position number (7 bits go to the entry); page 0 is the header.
constexpr size_t kMaxObjects = static_cast<size_t>(MemorySource::kEntriesPerPage) * ((size_t{1} << 25) - 1);

bool IsStorableLetter(char letter) {
  return letter == 't' || (letter >= 'l' && letter <= 'o') || letter == 'p' || letter == 'y';
}

bool IsAreaLetter(uint8_t letter) { return letter == 'y' || letter == 'z'; }

// Needs at least one point, which Store checks first. Starting from the first point rather than a
// zero box keeps the origin out of the result: (3, 5) and (4, 2) give 3, 2, 4, 5.
IntRect BoxOf(const std::vector<IntPoint>& points) {
  IntRect box{points.front().x, points.front().y, points.front().x, points.front().y};
  for (const IntPoint& p : points) rid::Widen(box, IntRect{p.x, p.y, p.x, p.y});
  return box;
}

}  // namespace

class MemorySource::Walk : public SourceWalk {
 public:
  Walk(const MemorySource& source, std::function<bool(const Stored&, uint32_t)> accept)
      : m_source(source), m_accept(std::move(accept)) {
    SkipRejected();
  }
  bool IsValid() const override { return m_index < m_source.m_objects.size(); }
  uint32_t CurrentId() const override { return IsValid() ? PositionOf(m_index) : kNoPosition; }
  rid::OldInfo Entry() const override { return IsValid() ? m_source.m_objects[m_index].entry : rid::OldInfo{}; }
  IntRect ObjectBounds() const override { return IsValid() ? m_source.m_objects[m_index].bounds : IntRect{}; }
  void Next() override {
    if (!IsValid()) return;
    ++m_index;
    SkipRejected();
  }

 private:
  // The validity test must come first: it ends the scan before m_accept would be given an object
  // past the end of m_objects.
  void SkipRejected() {
    while (IsValid() && !m_accept(m_source.m_objects[m_index], PositionOf(m_index))) ++m_index;
  }

  const MemorySource& m_source;
  std::function<bool(const Stored&, uint32_t)> m_accept;
  size_t m_index = 0;
};

// Pages start at 1, so index 0 gets page 1, entry 0, and index kEntriesPerPage gets page 2, entry
// 0. IndexOf reverses this and must change with it.
uint32_t MemorySource::PositionOf(size_t index) {
  return rid::ObjectId(rid::kVersion, static_cast<uint32_t>(index / kEntriesPerPage + 1),
                       static_cast<uint32_t>(index % kEntriesPerPage));
}

bool MemorySource::IndexOf(uint32_t id, size_t& index) const {
  const uint32_t page = id >> 7;
  const uint32_t entry = id & 0x7F;
  // Page 0 would make page - 1 wrap, and an entry from kEntriesPerPage on would land on an object
  // of the next page, giving one object two numbers.
  if (page == 0 || entry >= kEntriesPerPage) return false;
  index = static_cast<size_t>(page - 1) * kEntriesPerPage + entry;
  return index < m_objects.size();
}

// The pointer leads into m_objects, so hold it only until the next object is added or Reserve is
// called.
const MemorySource::Stored* MemorySource::Find(uint32_t id) const {
  size_t index = 0;
  return IndexOf(id, index) ? &m_objects[index] : nullptr;
}

uint32_t MemorySource::AddObject(const Object& object) {
  Object copy = object;
  if (copy.letter >= 'l' && copy.letter <= 'o' && copy.points.size() == 2) {
    // The stored segment keeps only its box; the letter says which corners are its ends.
    copy.letter = SegmentLetter(copy.points[0], copy.points[1]);
  }
  if (copy.postal_code.size() > kPostalCodeSize) copy.postal_code.resize(kPostalCodeSize);
  const size_t count = m_objects.size();
  m_copies.push_back(std::move(copy));
  // Encodes from the caller's object but keeps the address of the copy, which stays valid as
  // m_copies grows.
  const uint32_t position = Store(object, &m_copies.back(), object.object_word);
  if (m_objects.size() == count) m_copies.pop_back();
  return position;
}

// The model stays as the caller wrote it: its segment letter may differ from the one in the entry,
// and a long postal code is cut only when GetPostalCode reads it.
uint32_t MemorySource::AddObjectByReference(const Object& object, uint32_t object_word) {
  return Store(object, &object, object_word);
}

// Makes each check that can refuse the object before changing any member, so a refusal leaves
// names, records and objects as they were.
uint32_t MemorySource::Store(const Object& object, const Object* model, uint32_t object_word) {
  if (!IsStorableLetter(object.letter) || object.points.empty() || m_objects.size() >= kMaxObjects) {
    return kNoPosition;
  }
  char letter = object.letter;
  const bool segment = object.letter >= 'l' && object.letter <= 'o';
  if (segment) {
    if (object.points.size() != 2) return kNoPosition;
    letter = SegmentLetter(object.points[0], object.points[1]);
  }
  const std::vector<uint8_t> record = EncodeObjectRecord(letter, object.points);
  if (record.empty()) return kNoPosition;

  uint32_t name_ref = kNoName;
  if (!object.names.empty()) {
    const std::string name_record = EncodeNameRecord(object.names);
    if (name_record.empty()) return kNoPosition;
    // Equal name records share one place, as in a compiled name file.
    const auto known = m_name_refs.find(name_record);
    if (known != m_name_refs.end()) {
      name_ref = known->second;
    } else {
      // The reference is the record's byte offset in one run of distinct records: records of 12
      // and 9 bytes get 0 and 12, and a repeat of the first gets 0 again.
      name_ref = m_next_name_ref;
      m_next_name_ref += static_cast<uint32_t>(name_record.size());
      m_names.emplace(name_ref, name_record);
      m_name_refs.emplace(name_record, name_ref);
    }
  }

  Stored stored;
  stored.model = model;
  stored.bounds = BoxOf(object.points);
  // The record's start is the size of m_records before the insert below, so the entry has to be
  // filled in first. Records of 10 and 14 bytes start at 0 and 10.
  stored.entry = rid::OldInfo{object_word, static_cast<uint32_t>(m_records.size()), object.code, object.type_byte,
                              static_cast<uint8_t>(letter), name_ref};
  m_records.insert(m_records.end(), record.begin(), record.end());
  m_objects.push_back(stored);
  return PositionOf(m_objects.size() - 1);
}

// An area added again under the same id replaces the earlier one; countries by code and places by
// text and kind behave alike.
void MemorySource::AddArea(const Area& area) { m_areas[area.id] = area; }

void MemorySource::AddCountry(const Country& country) { m_countries[country.code] = country; }

void MemorySource::AddPlace(const std::string& text, int kind, const DegreeRect& bounds) {
  m_places[{text, kind}] = bounds;
}

std::vector<uint32_t> MemorySource::PositionNumbers() const {
  std::vector<uint32_t> ids;
  ids.reserve(m_objects.size());
  for (size_t i = 0; i < m_objects.size(); ++i) ids.push_back(PositionOf(i));
  return ids;
}

const MemorySource::Object* MemorySource::ModelObject(uint32_t id) const {
  const Stored* stored = Find(id);
  return stored != nullptr ? stored->model : nullptr;
}

bool MemorySource::ObjectBounds(uint32_t id, IntRect& bounds) const {
  const Stored* stored = Find(id);
  if (stored == nullptr) return false;
  bounds = stored->bounds;
  return true;
}

bool MemorySource::GetBounds(DegreeRect& bounds) {
  if (m_bounds) {
    bounds = *m_bounds;
    return true;
  }
  if (m_objects.empty()) return false;
  IntRect box = m_objects.front().bounds;
  for (const Stored& stored : m_objects) rid::Widen(box, stored.bounds);
  bounds = DegreeRect::FromMapUnits(box);
  return true;
}

std::unique_ptr<SourceWalk> MemorySource::MakeWalk(std::function<bool(const Stored&, uint32_t id)> accept) {
  return std::make_unique<Walk>(*this, std::move(accept));
}

std::unique_ptr<SourceWalk> MemorySource::QueryRect(const IntRect& rect) {
  const IntRect query = rid::Normalised(rect);
  return MakeWalk([query](const Stored& stored, uint32_t) { return stored.bounds.IntersectsClosed(query); });
}

std::unique_ptr<SourceWalk> MemorySource::QueryRegion(const ClipRegion& region) {
  return MakeWalk([region](const Stored& stored, uint32_t) { return region.Intersects(stored.bounds); });
}

// Area objects need only meet the rectangle. Others must lie in the asked area or have it as their
// level 2 ancestor: an object in area 7, whose parent 3 has level 2, is found for both 7 and 3.
// Without index data GetAreaId gives -1 and only area objects remain.
std::unique_ptr<SourceWalk> MemorySource::QueryArea(const IntRect& rect, int32_t area_id) {
  const IntRect query = rid::Normalised(rect);
  return MakeWalk([this, query, area_id](const Stored& stored, uint32_t id) {
    if (!stored.bounds.IntersectsClosed(query)) return false;
    if (IsAreaLetter(stored.entry.type_letter)) return true;
    const int32_t area = GetAreaId(id);
    if (area <= 0) return false;
    if (area == area_id) return true;
    // A missing parent (-1) never matches, whatever id is asked for.
    const int32_t town = GetParentArea(area, 2);
    return town > 0 && town == area_id;
  });
}

std::unique_ptr<SourceWalk> MemorySource::QueryPostalCode(const IntRect& rect, const PostalCode& code) {
  const IntRect query = rid::Normalised(rect);
  const std::string wanted = code.Text();
  return MakeWalk([this, query, wanted](const Stored& stored, uint32_t id) {
    if (!stored.bounds.IntersectsClosed(query)) return false;
    if (IsAreaLetter(stored.entry.type_letter)) return true;
    PostalCode found;
    return GetPostalCode(id, found) && found.Text() == wanted;
  });
}

bool MemorySource::GetObject(uint32_t id, SourceObject& object) {
  const Stored* stored = Find(id);
  if (stored == nullptr) return false;
  object.entry = stored->entry;
  object.bounds = stored->bounds;
  const size_t index = static_cast<size_t>(stored - m_objects.data());
  // Records lie back to back in object order, so one ends where the next object's begins, and the
  // last ends with m_records. With starts 0 and 10 and 24 bytes in all, the second takes bytes 10
  // to 23.
  const size_t end = index + 1 < m_objects.size() ? m_objects[index + 1].entry.object_ref : m_records.size();
  object.record.assign(m_records.begin() + stored->entry.object_ref, m_records.begin() + static_cast<ptrdiff_t>(end));
  return true;
}

std::string MemorySource::GetName(uint32_t name_ref, bool record_form) {
  const auto found = m_names.find(name_ref);
  if (found == m_names.end()) return {};
  const std::string& record = found->second;
  if (record_form) return record;
  // The first entry alone: its length byte, its text and its code byte.
  const size_t length = static_cast<unsigned char>(record[0]);
  return record.substr(0, length + 2);
}

int32_t MemorySource::GetAreaId(uint32_t id) {
  const Stored* stored = Find(id);
  return m_has_index_data && stored != nullptr ? stored->model->area_id : -1;
}

bool MemorySource::GetPostalCode(uint32_t id, PostalCode& code) {
  const Stored* stored = Find(id);
  if (!m_has_index_data || stored == nullptr || stored->model->postal_code.empty()) return false;
  // Objects added by reference may hold a longer code, so the cut to the field's size is made here
  // as well.
  code = PostalCode::From(stored->model->postal_code.substr(0, kPostalCodeSize));
  return true;
}

uint16_t MemorySource::GetCountry(uint32_t id) {
  const Stored* stored = Find(id);
  return m_has_index_data && stored != nullptr ? stored->model->country : 0;
}

// Leaves the output untouched when it answers false, as do GetEntryPoint and the bounds and
// country name lookups below.
bool MemorySource::GetHouseNumbers(uint32_t id, SourceHouseNumbers& numbers) {
  const Stored* stored = Find(id);
  if (!m_has_index_data || stored == nullptr || !stored->model->house_numbers) return false;
  numbers = *stored->model->house_numbers;
  return true;
}

bool MemorySource::GetEntryPoint(uint32_t id, float& x, float& y) {
  const Stored* stored = Find(id);
  if (!m_has_index_data || stored == nullptr || !stored->model->entry_point) return false;
  x = stored->model->entry_point->first;
  y = stored->model->entry_point->second;
  return true;
}

// Begins with the area itself, so an area already on the wanted level is its own answer. With area
// 7 on level 3 under a parentless area 3 on level 2, asking 7 for level 2 gives 3, while level 1
// runs off the chain and gives -1.
int32_t MemorySource::GetParentArea(int32_t area_id, int level) {
  if (!m_has_index_data) return -1;
  // A parent chain is at most as long as the number of areas; a longer walk has met a cycle.
  int32_t current = area_id;
  for (size_t steps = 0; steps <= m_areas.size(); ++steps) {
    const auto found = m_areas.find(current);
    if (found == m_areas.end()) return -1;
    if (found->second.level == level) return current;
    current = found->second.parent;
  }
  return -1;
}

bool MemorySource::GetAreaBounds(int32_t area_id, DegreeRect& bounds) {
  const auto found = m_areas.find(area_id);
  if (!m_has_index_data || found == m_areas.end()) return false;
  bounds = found->second.bounds;
  return true;
}

bool MemorySource::GetBoundsByName(const std::string& text, int kind, DegreeRect& bounds) {
  const auto found = m_places.find({text, kind});
  if (!m_has_index_data || found == m_places.end()) return false;
  bounds = found->second;
  return true;
}

// Language 0 asks for the country's own name, other numbers look in names. A missing language does
// not fall back to the own name; a missing or empty text answers false.
bool MemorySource::GetCountryName(uint16_t country, int language, SourceCountryName& name) {
  const auto found = m_countries.find(country);
  if (!m_has_index_data || found == m_countries.end()) return false;
  const Country& record = found->second;
  std::string text;
  if (language == 0) {
    text = record.own_name;
  } else {
    const auto named = record.names.find(language);
    if (named != record.names.end()) text = named->second;
  }
  if (text.empty()) return false;
  name.home_language = record.home_language;
  name.name = text;
  return true;
}
