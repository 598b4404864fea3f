// Geometry objects: lazy names, address lookups and members, and the street operations over the members.
#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"

#include <algorithm>
#include <limits>

#include "BasicComp/RetrievalEngine/Code/name_parts.h"
#include "platform/kernel/strings.h"

namespace {

// The all-ones id word, which is -1 as a signed number; both factories answer it like 0, with an
// empty pointer.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// CommonEndPoint reports "no meeting" as (0, 0), so FindJunction and CrossStreets test its result
// with this.
bool IsOrigin(GeoPoint p) { return p.x == 0.0f && p.y == 0.0f; }

// The stored order is kept, so an index into the integer shape also fits the degrees; CrossStreets
// relies on that when it passes an end index on. An id without a shape gives an empty vector.
std::vector<GeoPoint> ShapeDegrees(MoleculeSource& source, uint32_t id) {
  std::vector<IntPoint> stored;
  source.Shape(id, stored);
  std::vector<GeoPoint> points;
  points.reserve(stored.size());
  for (const IntPoint& p : stored) points.push_back(DegreesOf(p));
  return points;
}

// The member's representative point: its middle shape point.
MoleculePosition MiddleOf(uint32_t member, const std::vector<GeoPoint>& points) {
  MoleculePosition result{static_cast<int32_t>(member), 0.0f, 0.0f};
  if (!points.empty()) {
    // Halving rounds down: 5 points give index 2, 4 points also index 2, and 2 points the last
    // one. An empty shape keeps the member's id with (0, 0).
    result.x = points[points.size() / 2].x;
    result.y = points[points.size() / 2].y;
  }
  return result;
}

}  // namespace

GeoPoint DegreesOf(IntPoint point) {
  // The product is formed in double and narrowed once, so equal stored coordinates give equal
  // floats. The exact comparisons in CommonEndPoint depend on this.
  return GeoPoint{static_cast<float>(point.x * 0.00001), static_cast<float>(point.y * 0.00001)};
}

GeoPoint CommonEndPoint(MoleculeSource& source, uint32_t a, uint32_t b, int32_t index) {
  const std::vector<GeoPoint> first = ShapeDegrees(source, a);
  const std::vector<GeoPoint> second = ShapeDegrees(source, b);
  if (first.empty() || second.empty()) return GeoPoint{};
  const GeoPoint b_ends[2] = {second.front(), second.back()};
  if (index == -1) {
    for (const GeoPoint& a_end : {first.front(), first.back()}) {
      for (const GeoPoint& b_end : b_ends) {
        if (a_end == b_end) return a_end;
      }
    }
    return GeoPoint{};
  }
  // Negative indexes other than -1 and indexes past a's last point count as no meeting; the sign
  // is tested first because the cast would turn a negative index into a huge one.
  if (index < 0 || static_cast<size_t>(index) >= first.size()) return GeoPoint{};
  const GeoPoint point = first[static_cast<size_t>(index)];
  return point == b_ends[0] || point == b_ends[1] ? point : GeoPoint{};
}

// For any kind but the plain one, the source also writes m_second_text and may change m_name_kind,
// so callers must look at the kind after this call, not before.
bool GeoMoleculeImpl::ReadNameText(uint32_t cookie, std::string& text) {
  MoleculeSource::Entry entry;
  if (!m_source->ObjectEntry(cookie, entry)) return false;
  if (m_name_kind == kPlainNameKind) return m_source->NameText(entry.name_offset, text);
  return m_source->NameTextForKind(entry.name_offset, text, m_second_text, m_name_kind);
}

void GeoMoleculeImpl::LoadNames() {
  std::string text;
  ReadNameText(Cookie(), text);
  std::string part;
  // Without such a component the name stays empty, so the next call that needs it reads the map
  // again.
  if (!NameComponent(text, Component(), part)) return;
  m_name = part;
  // A plain kind has no second text of its own and repeats the name; for other kinds the read
  // above has already delivered it.
  if (m_name_kind == kPlainNameKind) m_second_text = m_name;
}

const std::string& GeoMoleculeImpl::Name() {
  if (m_name.empty()) LoadNames();
  return m_name;
}

const std::string& GeoMoleculeImpl::SecondText() {
  if (m_second_text.empty()) LoadNames();
  return m_second_text;
}

uint16_t GeoMoleculeImpl::NameKind() {
  // The keyed read can replace the kind given at construction, so it has to run before the kind is
  // returned. Either text being set shows that names were loaded.
  if (m_name.empty() && m_second_text.empty()) LoadNames();
  return m_name_kind;
}

const ::PostalCode& GeoMoleculeImpl::PostalCode() {
  if (!m_postal_code_fetched) {
    m_postal_code = ::PostalCode();
    // Whatever a failed read may have left in the code is replaced by a default one. The flag is
    // set either way, so a miss is not looked up again.
    if (!m_source->PostalCodeOf(Cookie(), m_postal_code)) m_postal_code = ::PostalCode();
    m_postal_code_fetched = true;
  }
  return m_postal_code;
}

const std::string& GeoMoleculeImpl::TypeText() {
  if (m_type_text.empty()) m_type_text = m_source->TypeName(TypeCode());
  return m_type_text;
}

uint16_t GeoMoleculeImpl::TypeCode() {
  MoleculeSource::Entry entry;
  // An object without an entry gets 0, which lies outside the street range, so CrossStreets
  // returns nothing for it.
  return m_source->ObjectEntry(Cookie(), entry) ? entry.type_code : 0;
}

int32_t GeoMoleculeImpl::AreaId() {
  if (m_name.empty()) LoadNames();
  return m_source->AreaIdOf(Cookie());
}

int32_t GeoMoleculeImpl::AncestorArea(int32_t level) {
  if (m_name.empty()) LoadNames();
  return m_source->AncestorArea(m_source->AreaIdOf(Cookie()), level);
}

void GeoMoleculeImpl::CollectMembers() {
  // The crawl matches objects by name and leaves the list untouched for an empty one, so the name
  // must be loaded first.
  if (m_name.empty()) LoadNames();
  // Streets of the same name in other level-2 areas are kept out; when there is no such ancestor
  // the -1 lifts the restriction.
  const int32_t area = AncestorArea(2);
  m_source->CollectMembers(Cookie(), m_name, area, m_members);
}

const std::vector<uint32_t>& GeoMoleculeImpl::MemberIds() {
  // An empty list counts as not yet collected, so a molecule without members crawls again on each
  // call. A list already filled through Members() is used as it is.
  if (m_members.empty()) CollectMembers();
  return m_members;
}

bool GeoMoleculeImpl::HasHouseNumbers() {
  for (uint32_t member : MemberIds()) {
    HouseNumberInfo info;
    if (m_source->HouseNumbers(member, info)) return true;
  }
  return false;
}

bool GeoMoleculeImpl::HasHouseNumber(HouseNumber number) {
  const std::vector<uint32_t>& members = MemberIds();
  if (members.empty() || !number.IsValid()) return false;
  for (uint32_t member : members) {
    HouseNumberInfo info;
    HouseNumberPosition position;
    if (m_source->HouseNumbers(member, info) && info.Locate(number, position)) return true;
  }
  return false;
}

// Tries the member that holds the number first. If the number is invalid or no member holds it, a
// single member answers with its middle point, and among several the one nearest the centre of the
// street is chosen. Without members the cookie is -1.
MoleculePosition GeoMoleculeImpl::LocateHouseNumber(HouseNumber number) {
  const std::vector<uint32_t>& members = MemberIds();
  if (members.empty()) return MoleculePosition{};
  if (number.IsValid()) {
    for (uint32_t member : members) {
      HouseNumberInfo info;
      HouseNumberPosition position;
      if (!m_source->HouseNumbers(member, info) || !info.Locate(number, position)) continue;
      const std::vector<GeoPoint> points = ShapeDegrees(*m_source, member);
      // Only the value 1 asks for a position along the shape; any other settles for the member's
      // middle point.
      if (info.interpolate != 1) return MiddleOf(member, points);
      std::vector<GeoPoint> parts;
      const std::unique_ptr<PolylineResampler> resampler = m_source->MakeResampler();
      resampler->SetPolyline(points);
      // The shape is cut into as many parts as the range has positions, and the centre of each
      // part stands for one number.
      resampler->ResampleToWgs84(position.count, PolylineResampler::kCentres, parts);
      // A member of fewer than two points has no parts; rounding may leave the last part unplaced.
      if (parts.empty()) return MiddleOf(member, points);
      // The index is capped at the last part: with count 4 and index 3 but only 3 parts returned,
      // part 2 is used.
      const GeoPoint at = parts[std::min(static_cast<size_t>(position.index), parts.size() - 1)];
      return MoleculePosition{static_cast<int32_t>(member), at.x, at.y};
    }
  }
  if (members.size() == 1) return MiddleOf(members[0], ShapeDegrees(*m_source, members[0]));
  std::vector<std::vector<GeoPoint>> shapes;
  double sum_x = 0.0;
  double sum_y = 0.0;
  size_t count = 0;
  for (uint32_t member : members) {
    // An empty shape is stored too, so that shapes[i] belongs to members[i] below.
    shapes.push_back(ShapeDegrees(*m_source, member));
    for (const GeoPoint& p : shapes.back()) {
      // Each shape point weighs the same, so a member drawn with 30 points pulls the centroid ten
      // times as hard as one with 3.
      sum_x += p.x;
      sum_y += p.y;
      ++count;
    }
  }
  // With no point at all, or no distance below the largest double, the first member stands for the street.
  size_t best = 0;
  if (count > 0) {
    const GeoPoint centroid{static_cast<float>(sum_x / count), static_cast<float>(sum_y / count)};
    double best_distance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < members.size(); ++i) {
      if (shapes[i].empty()) continue;
      const double distance = DistanceToPolyline(centroid, shapes[i]);
      // The strict comparison keeps the earlier member when two are equally near.
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
  }
  return MiddleOf(members[best], shapes[best]);
}

// Compares members pair by pair and returns the first meeting in member order. Each pair reads
// both shapes again, so 20 members against 30 can cost 1200 shape reads.
MoleculePosition GeoMoleculeImpl::FindJunction(uint32_t other) {
  const std::vector<uint32_t> own = MemberIds();
  const GeoMoleculePtr molecule = m_source->Molecule(other, 0);
  if (!molecule) return MoleculePosition{};
  const std::vector<uint32_t> theirs = molecule->MemberIds();
  for (uint32_t m : own) {
    for (uint32_t k : theirs) {
      const GeoPoint p = CommonEndPoint(*m_source, m, k, -1);
      if (!IsOrigin(p)) return MoleculePosition{static_cast<int32_t>(m), p.x, p.y};
    }
  }
  return MoleculePosition{};
}

// Looks at both ends of each member, takes the other streets that have an end there, turns each
// into a molecule and returns their ids sorted by name.
std::vector<uint32_t> GeoMoleculeImpl::CrossStreets() {
  const uint16_t type = TypeCode();
  if (type < kFirstStreetType || type > kLastStreetType) return {};
  struct Record {
    uint32_t id;
    std::string name;
  };
  std::vector<Record> records;
  const std::vector<uint32_t> members = MemberIds();
  for (uint32_t s : members) {
    std::vector<IntPoint> shape;
    // An empty shape must be skipped, as size() - 1 below would wrap around.
    if (!m_source->Shape(s, shape) || shape.empty()) continue;
    MoleculeSource::Entry own_entry;
    std::string own_text;
    if (m_source->ObjectEntry(s, own_entry)) m_source->NameText(own_entry.name_offset, own_text);
    const std::string own = FirstNameComponent(own_text);
    // A one-point shape yields the same end twice; the id check below drops the repeats.
    const size_t ends[2] = {0, shape.size() - 1};
    for (size_t end : ends) {
      // Queried at the stored point itself: degrees truncated back to map units can land one unit off and miss
      // the objects that start there.
      for (uint32_t h : m_source->ObjectsAt(shape[end])) {
        if (h == s) continue;
        MoleculeSource::Entry entry;
        std::string text;
        if (!m_source->ObjectEntry(h, entry) || !m_source->NameText(entry.name_offset, text)) continue;
        // Pieces of the same street also meet here; comparing the whole text first saves splitting
        // it.
        if (text.empty() || text == own) continue;
        const std::string name = FirstNameComponent(text);
        if (name.empty() || name == own) continue;
        if (entry.type_code < kFirstStreetType || entry.type_code > kLastStreetType) continue;
        // The query only proves that the point lies in h's bounding box; this keeps h only if it
        // starts or ends there.
        if (IsOrigin(CommonEndPoint(*m_source, s, h, static_cast<int32_t>(end)))) continue;
        // The kind -1, cut to 16 bits, is kPlainNameKind.
        const GeoMoleculePtr molecule = m_source->MoleculeByKey(static_cast<int32_t>(h), name, -1);
        if (!molecule) continue;
        const uint32_t id = molecule->Id();
        // One street can be met from several members or ends; the id word decides, so different
        // streets of the same name all stay.
        if (std::any_of(records.begin(), records.end(), [id](const Record& r) { return r.id == id; })) continue;
        records.push_back(Record{id, name.substr(0, kMaxCrossStreetName)});
      }
    }
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    const int order = _mbsicmp(a.name.c_str(), b.name.c_str());
    // Ids are unique here, so the tie-break gives a fixed order even for names that agree in their
    // kept 63 characters.
    return order != 0 ? order < 0 : a.id < b.id;
  });
  std::vector<uint32_t> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

int32_t GeoMoleculeImpl::SelectNameComponent(uint32_t cookie, const std::string& name) {
  std::string text;
  ReadNameText(cookie, text);
  std::string component;
  const int32_t index = ::SelectNameComponent(text, name, &component);
  // Without a match the name stays as it was, though a keyed read may already have changed the
  // second text and the kind.
  if (index >= 0) {
    m_name = component;
    if (m_name_kind == kPlainNameKind) m_second_text = component;
  }
  return index;
}

GeoMoleculePtr MakeGeoMolecule(MoleculeSource* source, uint32_t id, uint32_t kind) {
  if (id == 0 || id == kNoId) return {};
  return GeoMoleculePtr(new GeoMoleculeImpl(source, id, static_cast<uint16_t>(kind & 0xFFFF)));
}

GeoMoleculePtr MakeGeoMoleculeForName(MoleculeSource* source, uint32_t cookie, const std::string& text, int kind) {
  if (cookie == 0 || cookie == kNoId) return {};
  // The component bits are cleared at first, because the component is known only after the
  // selection below.
  auto* molecule = new GeoMoleculeImpl(source, cookie & kMoleculeCookieMask, static_cast<uint16_t>(kind & 0xFFFF));
  const int32_t component = molecule->SelectNameComponent(molecule->Cookie(), text);
  // Cookie 0x123 with component 2 becomes 0x20000123; the -1 of a failed selection becomes
  // 0xF0000123.
  molecule->m_id = molecule->Cookie() | (static_cast<uint32_t>(component) << kMoleculeComponentShift);
  return GeoMoleculePtr(molecule);
}
