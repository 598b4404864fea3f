// The per-map engine as the source of its geometry objects.
#include "BasicComp/RetrievalEngine/Code/engine_molecule_source.h"

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/opened_map.h"
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"

namespace {

// Answers a molecule's questions by forwarding each one to the opened map, its name file or its
// index files, and makes the molecules themselves. Each molecule is made with `this`, so its later
// reads come back through these methods. Lookups that can fail return false or an empty result and
// do not throw on their own account. Methods without a ReaderLockGuard run under whatever entry
// the caller already holds.
constexpr int32_t kNoKey = -1;

}  // namespace

bool EngineMoleculeSource::ObjectEntry(uint32_t id, Entry& entry) {
  const IndexCursor cursor = m_map.ObjectRecordCursor(id);
  // An id without a record leaves `entry` as the caller passed it, so its fields mean something
  // only after true.
  if (!cursor.IsValid()) return false;
  const rid::OldInfo info = cursor.Info();
  entry = Entry{info.name_ref, info.code, static_cast<char>(info.type_letter)};
  return true;
}

bool EngineMoleculeSource::NameText(uint32_t name_offset, std::string& text) {
  const NameFilePtr& names = m_map.NameFileHandle();
  // The order of the tests matters: a null handle stops the chain before IsOpen, and a closed file
  // stops it before the read.
  return names && names->IsOpen() && names->GetRawName(name_offset, text);
}

bool EngineMoleculeSource::NameTextForKind(uint32_t name_offset, std::string& text, std::string& second,
                                           uint16_t& kind) {
  const NameFilePtr& names = m_map.NameFileHandle();
  // GetNameForCode takes `second` before `text`, the reverse of this method's own order. Both are
  // strings, so swapping them would still compile and silently exchange the two names.
  return names && names->IsOpen() && names->GetNameForCode(name_offset, second, text, kind);
}

bool EngineMoleculeSource::PostalCodeOf(uint32_t id, PostalCode& code) { return m_map.GetPostalCode(id, code); }

std::string EngineMoleculeSource::TypeName(int32_t type_code) {
  // The returned string is built before the guard's destructor runs, so the index files are read
  // entirely inside the reader entry.
  ReaderLockGuard guard(m_map.Lock(), ReaderLock::Side::kReader);
  return m_map.IndexFiles().GetTypeName(type_code);
}

int32_t EngineMoleculeSource::AreaIdOf(uint32_t id) { return m_map.GetAreaId(id); }

int32_t EngineMoleculeSource::AncestorArea(int32_t area_id, int32_t level) {
  ReaderLockGuard guard(m_map.Lock(), ReaderLock::Side::kReader);
  return m_map.GetParentArea(area_id, level);
}

void EngineMoleculeSource::CollectMembers(uint32_t cookie, const std::string& name, int32_t area_filter,
                                          std::vector<uint32_t>& members) {
  RTECrawler crawler(&m_map, nullptr);
  // Bits outside kMoleculeCookieMask are dropped, so cookies that differ only there ask for the
  // same collection. This method does not empty `members` itself.
  crawler.Collect(cookie & kMoleculeCookieMask, name, members, area_filter);
}

bool EngineMoleculeSource::HouseNumbers(uint32_t id, HouseNumberInfo& info) {
  ReaderLockGuard guard(m_map.Lock(), ReaderLock::Side::kReader);
  // Reset first, so that a failed or partial read cannot leave the previous object's numbers in a
  // reused struct.
  info = HouseNumberInfo();
  return m_map.GetHouseNumbers(id, info);
}

bool EngineMoleculeSource::Shape(uint32_t id, std::vector<IntPoint>& points) {
  ReaderLockGuard guard(m_map.Lock(), ReaderLock::Side::kReader);
  points.clear();
  // Declared after the guard, the handle is destroyed before it, so the object is let go while the
  // reader entry is still held. A null handle gives false with `points` already empty.
  const MapObjectHandlePtr object = m_map.MakeObject(id);
  return object && object->ShapeInto(points);
}

std::vector<uint32_t> EngineMoleculeSource::ObjectsAt(IntPoint point) {
  std::vector<uint32_t> ids;
  // The rectangle has both corners on the point: (10, 20) asks for {10, 20, 10, 20}. Next runs
  // before Advance, and IsValid is tested after both, so CurrentId is read only at a valid
  // position. Ids are kept in query order, and repeats are not filtered out.
  for (RectQuery query = m_map.QueryRect(IntRect{point.x, point.y, point.x, point.y}); query.IsValid();
       query.Next(), query.Advance()) {
    ids.push_back(query.CurrentId());
  }
  return ids;
}

GeoMoleculePtr EngineMoleculeSource::Molecule(uint32_t id, uint32_t kind) { return MakeGeoMolecule(this, id, kind); }

GeoMoleculePtr EngineMoleculeSource::MoleculeByKey(int32_t key, const std::string& text, int kind) {
  // Both no-object keys end here, before the key-to-cookie mapping is consulted.
  if (key == 0 || key == kNoKey) return {};
  const int32_t cookie = m_map.IndexFiles().MapToCookie(key);
  // The cast keeps all 32 bits of the signed cookie, so a set top bit survives: -2 is passed on as
  // 0xFFFFFFFE.
  return MakeGeoMoleculeForName(this, static_cast<uint32_t>(cookie), text, kind);
}

// The caller owns the resampler and gets it through the base class, so this code depends on no
// concrete resampler or converter.
std::unique_ptr<PolylineResampler> EngineMoleculeSource::MakeResampler() { return MakeEngineResampler(); }
