// The map-object handle: the object with its pages, and its lazily fetched name and postal code.
#include "BasicComp/RetrievalEngine/Code/map_object_handle.h"

#include "BasicComp/RetrievalEngine/Code/name_parts.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "BasicComp/RetrievalEngine/Code/opened_map.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "BasicComp/RetrievalEngine/Code/road_attributes.h"
#include "foundation/byte_order.h"

namespace {

// Attribute-word bits that say the index tables hold more about the object.
constexpr uint32_t kHasSignposts = 0x02000000u;
constexpr uint32_t kHasAdasRecord = 0x80000000u;

float Degrees(int32_t stored) { return static_cast<float>(stored * 0.00001); }

}  // namespace

MapObjectHandle::MapObjectHandle(ObjectPageHolderPtr pages, uint32_t id, OpenedMap* map)
    : m_pages(std::move(pages)), m_id(id), m_map(map) {}

uint8_t MapObjectHandle::Layer() const { return Entry()[10]; }

int MapObjectHandle::Kind() const { return rid::ObjectKindFromTypeLetter(static_cast<uint8_t>(Object()->TypeLetter())); }

// The '@' marker triggers the fetch. An object without a name caches an empty text, which fails
// the test, so it is not looked up again.
std::string MapObjectHandle::Name() {
  if (!m_name.empty() && m_name[0] == '@') {
    // Held until the text is cached: `names` below is a reference to the map's own pointer, which
    // a reopen on another thread could replace.
    ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
    std::string text;
    const NameFilePtr& names = m_map->NameFileHandle();
    // Bytes 12 to 15 of the entry select the name. A failed read drops whatever it left in `text`;
    // with no open name file `text` is still empty.
    if (names && names->IsOpen() && !names->GetRawName(LoadU32(Entry() + 12), text)) text.clear();
    CapitaliseName(text);
    m_name = text;
  }
  // Only the returned copy loses the slash. m_name keeps it because the name splitters need it to
  // tell that there is no primary name.
  return !m_name.empty() && m_name[0] == '/' ? m_name.substr(1) : m_name;
}

bool MapObjectHandle::PrimaryName(std::vector<std::string>& list) {
  Name();  // fetches the stored text, which keeps its leading '/'
  return AppendPrimaryName(m_name, list);
}

bool MapObjectHandle::AlternativeNames(std::vector<std::string>& list) {
  // Without this call the splitter could be handed the '@' marker instead of the stored text.
  Name();
  return AppendAlternativeNames(m_name, list);
}

void MapObjectHandle::RoadAttributes(uint32_t& attributes) const { attributes = MakeRoadAttributes(Object()->SourceId()); }

bool MapObjectHandle::IsJunctionStart0(const int32_t* key) { return IsJunctionStart(0, *Object(), key, *m_map); }
bool MapObjectHandle::IsJunctionStart1(const int32_t* key) { return IsJunctionStart(1, *Object(), key, *m_map); }
bool MapObjectHandle::IsJunctionStart2(const int32_t* key) { return IsJunctionStart(2, *Object(), key, *m_map); }

DegreeRect MapObjectHandle::BoundsDegrees() const {
  const IntRect& box = Object()->Bounds();
  return DegreeRect{Degrees(box.x1), Degrees(box.y1), Degrees(box.x2), Degrees(box.y2)};
}

uint32_t MapObjectHandle::PointCount() const { return Object()->PointCount(); }

void MapObjectHandle::PointDegrees(uint32_t index, float& x, float& y) const {
  const IntPoint point = Object()->Point(index);
  x = Degrees(point.x);
  y = Degrees(point.y);
}

uint32_t MapObjectHandle::TypeCode() const { return Object()->TypeCode(); }

int32_t MapObjectHandle::AreaAncestor(int32_t level) {
  // One lock spans both lookups, so the area id and its ancestor come from the same opened map.
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->GetParentArea(m_map->GetAreaId(m_id), level);
}

const PostalCode& MapObjectHandle::GetPostalCode() {
  // A flag of its own is needed because an all-zero code is a valid answer. It is set after a
  // failed lookup too, so a missing code is asked for once. The returned reference points into
  // this handle.
  if (!m_postal_code_fetched) {
    ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
    m_postal_code = PostalCode();
    if (!m_map->GetPostalCode(m_id, m_postal_code)) m_postal_code = PostalCode();
    m_postal_code_fetched = true;
  }
  return m_postal_code;
}

// Gives the points in stored integer units; ShapePoints gives the same points in degrees.
bool MapObjectHandle::ShapeInto(std::vector<IntPoint>& points) const {
  points.clear();
  const uint32_t count = Object()->PointCount();
  for (uint32_t i = 0; i < count; ++i) points.push_back(Object()->Point(i));
  return !points.empty();
}

int32_t MapObjectHandle::AreaId() {
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->GetAreaId(m_id);
}

bool MapObjectHandle::GetHouseNumbers(HouseNumberInfo& info) {
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->GetHouseNumbers(m_id, info);
}

uint16_t MapObjectHandle::Country() {
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->GetCountry(m_id);
}

bool MapObjectHandle::Signposts(std::vector<SignpostEntry>& list) {
  list.clear();
  // The bit is read from the entry page this handle holds, so an unmarked object is answered
  // without taking the lock.
  if ((IndexEntryWord() & kHasSignposts) == 0) return false;
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->IndexFiles().GetSignposts(static_cast<int32_t>(m_id), list);
}

AdasRecordPtr MapObjectHandle::GetAdasRecord() {
  // Tests the top bit: a word of 0x80000001 goes on to the table, 0x00000001 returns empty at
  // once.
  if ((IndexEntryWord() & kHasAdasRecord) == 0) return {};
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->IndexFiles().GetAdasRecord(static_cast<int32_t>(m_id));
}

bool MapObjectHandle::ShapePoints(std::vector<std::pair<float, float>>& points) const {
  points.clear();
  const uint32_t count = PointCount();
  points.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    float x = 0.0f;
    float y = 0.0f;
    PointDegrees(i, x, y);
    points.emplace_back(x, y);
  }
  return !points.empty();
}

bool MapObjectHandle::ReferencePoints(std::vector<std::pair<float, float>>& points) {
  points.clear();
  ReaderLockGuard guard(m_map->Lock(), ReaderLock::Side::kReader);
  return m_map->GetEntryPoints(m_id, points);
}

EngineString MapObjectHandle::NameText() { return ToEngineText(Name()); }

bool MapObjectHandle::Names(std::vector<EngineString>& list) {
  // PrimaryName appends, so it fills a fresh vector and the assignment below replaces what the
  // caller's list held.
  std::vector<std::string> names;
  PrimaryName(names);
  list = ToEngineTexts(names);
  return !list.empty();
}

// A stored text "/A5/E35" gives A5 and E35 here and nothing in Names, while NameText gives
// "A5/E35".
bool MapObjectHandle::RouteNumbers(std::vector<EngineString>& list) {
  std::vector<std::string> numbers;
  AlternativeNames(numbers);
  list = ToEngineTexts(numbers);
  return !list.empty();
}

// The code is ignored here; a derived handle that has attribute values can override this.
uint32_t MapObjectHandle::AttributeValue(int32_t /*code*/) const { return 0xFFFFFFFFu; }
