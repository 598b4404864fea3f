// Object loading from a level's object file, the area and postal-code tests, and the factories of the object
// queries.
#include "BasicComp/RetrievalEngine/Code/object_query.h"

#include <climits>
#include <utility>

namespace {

constexpr IntRect kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Area objects ('y', and 'z' which the kind tests treat alike) pass the area and postal-code tests whatever their
// lookups say: they frame the selection.
bool IsAreaLetter(const uint8_t* entry) { return entry[11] == 'y' || entry[11] == 'z'; }

}  // namespace

const uint8_t* LoadObjectRecord(const PagedFilePtr& object_file, const uint8_t* entry, CachedPagePtr& page,
                                size_t& available) {
  if (!object_file) return nullptr;
  const uint32_t ref = LoadU32(entry + 4);
  const uint32_t block = ref >> object_file::kBlockShift;
  const uint32_t offset = ref & object_file::kOffsetMask;
  if (!page || page->PageNumber() != block) {
    page.Reset();
    page = object_file->GetUnit(block);
    if (!page) return nullptr;
  }
  // The record may only be read up to the end of its block: the reader never looks into the next one.
  const uint32_t block_size = object_file->UnitSize();
  if (offset >= block_size) return nullptr;
  available = block_size - offset;
  return page->Data() + offset;
}

MapObjectPtr LoadMapObject(const PagedFilePtr& object_file, const uint8_t* entry, CachedPagePtr& page,
                           const IntRect* known_box) {
  size_t available = 0;
  const uint8_t* record = LoadObjectRecord(object_file, entry, page, available);
  if (record == nullptr) return MapObjectPtr();
  return CreateMapObject(entry, record, available, known_box);
}

bool LoadShapeEnds(const RidFile& index, const PagedFilePtr& object_file, uint32_t id, ShapeEnds& ends) {
  const IndexCursor cursor = index.OpenCursor(id);
  if (!cursor.IsValid()) return false;
  CachedPagePtr page;
  size_t available = 0;
  const uint8_t* record = LoadObjectRecord(object_file, cursor.Entry(), page, available);
  return record != nullptr && ReadShapeEnds(cursor.Entry(), record, available, ends);
}

bool AreaFilter::Accept(const uint8_t* entry, uint32_t pos) {
  if (IsAreaLetter(entry)) return true;
  if (m_lookups == nullptr) return false;
  const int32_t area = m_lookups->GetAreaId(pos);
  if (area <= 0) return false;
  if (area == m_wanted || m_accepted.count(area) != 0) return true;
  if (m_rejected.count(area) != 0) return false;
  if (m_lookups->GetParentArea(area, 2) == m_wanted) {
    m_accepted.insert(area);
    return true;
  }
  m_rejected.insert(area);
  return false;
}

bool PostalCodeFilter::Accept(const uint8_t* entry, uint32_t pos) const {
  if (IsAreaLetter(entry)) return true;
  if (m_lookups == nullptr) return false;
  PostalCode code;
  if (!m_lookups->GetPostalCode(pos, code)) return false;
  // Zero-terminated texts of at most 16 bytes: equal up to and including the terminator, or over all 16 bytes.
  for (size_t i = 0; i < sizeof(code.text); ++i) {
    if (code.text[i] != m_wanted.text[i]) return false;
    if (code.text[i] == '\0') return true;
  }
  return true;
}

RectQuery MakeRectQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect) {
  const IntRect normalised = rid::Normalised(rect);
  return RectQuery(index, std::move(object_file), RectTest{normalised}, normalised);
}

RegionQuery MakeRegionQuery(const RidFile& index, PagedFilePtr object_file, const ClipRegion& region) {
  return RegionQuery(index, std::move(object_file), RegionTest{region}, kEverything);
}

AreaQuery MakeAreaQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect, int32_t area_id,
                        ObjectLookups* lookups) {
  const IntRect normalised = rid::Normalised(rect);
  return AreaQuery(index, std::move(object_file), AreaTest{normalised, AreaFilter(lookups, area_id)}, normalised);
}

PostalCodeQuery MakePostalCodeQuery(const RidFile& index, PagedFilePtr object_file, const IntRect& rect,
                                    const PostalCode& code, ObjectLookups* lookups) {
  const IntRect normalised = rid::Normalised(rect);
  return PostalCodeQuery(index, std::move(object_file), PostalCodeTest{normalised, PostalCodeFilter(lookups, code)},
                         normalised);
}

LoadedObject MakeObject(const RidFile& index, const PagedFilePtr& object_file, uint32_t id) {
  LoadedObject loaded;
  const IndexCursor cursor = index.OpenCursor(id);
  if (!cursor.IsValid()) return loaded;
  loaded.object = LoadMapObject(object_file, cursor.Entry(), loaded.object_page);
  if (loaded.object) {
    loaded.entry_page = cursor.EntryPage();
  } else {
    loaded.object_page.Reset();
  }
  return loaded;
}
