// The geometry result sets: the spatial walk over name components, the name-list evaluation with its candidate
// order, and the query core that chooses between them.
#include "BasicComp/RetrievalEngine/Code/geometry_result_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "BasicComp/RetrievalEngine/Code/opened_map.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/fsr_collation.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/strings.h"

namespace {

constexpr uint32_t kNoName = 0xFFFFFFFF;
// Attribute bit of the objects the name lists are made of (named streets and places).
constexpr uint32_t kNameListedBit = 0x4000;
// Candidates below this type code are places and points, which the distance order measures; streets are not.
constexpr int16_t kFirstUnmeasuredType = 1000;
constexpr int32_t kLevelTwo = 2;
// The handheld's assertion box for a crawl that failed: the molecule's source file as its text, the line as its
// caption.
constexpr const char* kMoleculeSourcePath = "BasicComp/RetrievalEngine/Code/geo_molecule.cpp";
constexpr int kCrawlAssertLine = 173;

// The non-empty components of a stored name text with their index: the number of '/' in front of each. A name
// listed twice is visited once, at its first index: the crawler finds a name at its first occurrence and marks it
// there, so a second molecule under the later index would hand the same street out again.
template <class Visit>
void ForEachComponent(const std::string& text, Visit visit) {
  std::vector<std::string> seen;
  int32_t index = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    if (!piece.empty() && index < VisitMarks::kComponents &&
        std::find(seen.begin(), seen.end(), piece) == seen.end()) {
      seen.push_back(piece);
      visit(index, std::move(piece));
    }
    ++index;
    start = end + 1;
  }
}

bool RawName(OpenedMap& map, const uint8_t* entry, std::string& text) {
  const uint32_t offset = rid::ReadU32(entry + 12);
  const NameFilePtr& names = map.NameFileHandle();
  return offset != kNoName && names && names->IsOpen() && names->GetRawName(offset, text);
}

GeoPoint CentreOf(const IntRect& box) {
  const int64_t x = (static_cast<int64_t>(box.x1) + box.x2) / 2;
  const int64_t y = (static_cast<int64_t>(box.y1) + box.y2) / 2;
  return GeoPoint{static_cast<float>(x * 0.00001), static_cast<float>(y * 0.00001)};
}

GeoPoint RectCentre(const IntRect& rect) {
  return GeoPoint{static_cast<float>((static_cast<double>(rect.x1) + rect.x2) * 0.5 * 0.00001),
                  static_cast<float>((static_cast<double>(rect.y1) + rect.y2) * 0.5 * 0.00001)};
}

// Metres from `p` to the polyline points[begin, end): the nearest point of each segment, starting with the first
// point.
double DistanceToPolyline(GeoPoint p, const std::vector<GeoPoint>& points, size_t begin, size_t end) {
  double best = GreatCircleDistance(p, points[begin]);
  for (size_t i = begin + 1; i < end; ++i) {
    best = std::min(best, GreatCircleDistance(p, NearestPointOnSegment(p, points[i - 1], points[i])));
  }
  return best;
}

// Whether a hit of the evaluation names something the lists hand out: a street or place marked for the name lists,
// or a named point; areas never.
bool IsListed(const uint8_t* entry) {
  const char letter = static_cast<char>(entry[11]);
  if (letter == 'y' || letter == 'z') return false;
  return (rid::ReadU32(entry) & kNameListedBit) != 0 || (letter == 't' && rid::ReadU32(entry + 12) != kNoName);
}

// Points of the polyline per chunk of the corridor evaluation: wider corridors take longer chunks, whose boxes
// are wide anyway.
size_t ChunkPoints(int32_t distance) {
  if (distance <= 200) return 25;
  if (distance <= 2000) return 35;
  if (distance <= 5000) return 80;
  if (distance <= 20000) return 100;
  return 120;
}

// The order of the name lists: measured candidates first, nearest first; then first components before later
// ones, names by collation, cookies and components ascending. A strict order, so that every pass hands the
// candidates out in the same sequence.
bool Before(const NameListCandidate& a, const NameListCandidate& b) {
  const bool a_measured = a.distance != -1.0f;
  const bool b_measured = b.distance != -1.0f;
  if (a_measured != b_measured) return a_measured;
  if (a_measured && a.distance != b.distance) return a.distance < b.distance;
  if (a.later != b.later) return !a.later;
  const int32_t order = CollateCompare(a.text.c_str(), b.text.c_str());
  if (order != 0) return order < 0;
  if (a.cookie != b.cookie) return a.cookie < b.cookie;
  return a.component < b.component;
}

bool ContainsLater(const std::string& text, const std::string& pattern) {
  for (size_t k = 1; k < text.size(); ++k) {
    if (NameStartsWith(text.substr(k), pattern)) return true;
  }
  return false;
}

}  // namespace

bool NameStartsWith(const std::string& name, const std::string& pattern) {
  const std::string key = MakeNameSearchKey(pattern);
  return MakeNameSearchKey(name).compare(0, key.size(), key) == 0;
}

// ---- the candidate store ----

void NameListCandidateStore::Clear() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_evaluated = false;
  m_candidates.clear();
  m_smallest = 0xFFFFFFFF;
  m_largest = 0;
}

bool NameListCandidateStore::Matches(const QuerySpec& query) const {
  return m_evaluated && m_query.rect == query.rect && m_query.radius == query.radius &&
         m_query.distance == query.distance && m_query.area_ids == query.area_ids && m_query.place == query.place &&
         m_query.polyline.size() == query.polyline.size() &&
         std::equal(m_query.polyline.begin(), m_query.polyline.end(), query.polyline.begin(),
                    [](GeoPoint a, GeoPoint b) { return a.x == b.x && a.y == b.y; });
}

void AddCandidate(OpenedMap& map, NameListCandidateStore& store, const uint8_t* entry, uint32_t cookie,
                  GeoPoint position) {
  store.m_smallest = std::min(store.m_smallest, cookie);
  store.m_largest = std::max(store.m_largest, cookie);
  std::string text;
  if (!RawName(map, entry, text)) return;
  const int16_t type_code = static_cast<int16_t>(rid::ReadU16(entry + 8));
  ForEachComponent(text, [&](int32_t index, std::string piece) {
    NameListCandidate candidate;
    candidate.text = std::move(piece);
    candidate.cookie = cookie;
    candidate.type_code = type_code;
    candidate.component = static_cast<int16_t>(index);
    candidate.later = index > 0;
    candidate.position = position;
    store.m_candidates.push_back(std::move(candidate));
  });
}

void EvaluateNameListQuery(OpenedMap& map, NameListCandidateStore& store, const QuerySpec& query) {
  store.m_candidates.clear();
  store.m_smallest = 0xFFFFFFFF;
  store.m_largest = 0;
  store.m_evaluated = false;

  if (query.polyline.empty()) {
    const GeoPoint centre = RectCentre(query.rect);
    std::string place = MapText(query.place);
    _mbsupr(place.data());
    bool have_area = false;
    int32_t last_area = 0;
    for (RectQuery hits = map.QueryRect(query.rect); hits.IsValid(); hits.Next(), hits.Advance()) {
      const uint8_t* entry = hits.Entry();
      if (!IsListed(entry)) continue;
      const uint32_t cookie = hits.CurrentId();
      const GeoPoint position = CentreOf(hits.Object()->Bounds());
      if (query.radius && GreatCircleDistance(centre, position) > query.distance) continue;
      if (!query.area_ids.empty()) {
        const int32_t area = map.GetCookieAreaId(static_cast<int32_t>(cookie), rid::ReadU32(entry));
        if (!have_area || area != last_area) {
          if (!std::binary_search(query.area_ids.begin(), query.area_ids.end(), static_cast<uint32_t>(area))) {
            continue;
          }
          have_area = true;
          last_area = area;
        }
      }
      if (!place.empty()) {
        PostalCode code;
        if (!map.GetCookiePostalCode(static_cast<int32_t>(cookie), rid::ReadU32(entry), code) ||
            code.Text() != place) {
          continue;
        }
      }
      AddCandidate(map, store, entry, cookie, position);
    }
  } else {
    const std::vector<GeoPoint>& points = query.polyline;
    const size_t chunk = ChunkPoints(query.distance);
    std::set<uint32_t> added;
    for (size_t begin = 0;;) {
      const size_t end = std::min(begin + chunk, points.size());
      const std::vector<GeoPoint> part(points.begin() + static_cast<ptrdiff_t>(begin),
                                       points.begin() + static_cast<ptrdiff_t>(end));
      for (RectQuery hits = map.QueryRect(WidenedBox(part, query.distance)); hits.IsValid();
           hits.Next(), hits.Advance()) {
        const uint8_t* entry = hits.Entry();
        const uint32_t cookie = hits.CurrentId();
        if (!IsListed(entry) || added.count(cookie) != 0) continue;
        const GeoPoint position = CentreOf(hits.Object()->Bounds());
        if (DistanceToPolyline(position, points, begin, end) > query.distance) continue;
        added.insert(cookie);
        AddCandidate(map, store, entry, cookie, position);
      }
      if (end == points.size()) break;
      begin = end - 1;  // each chunk repeats the last point of the one before
    }
  }
  store.m_query = query;
  store.m_evaluated = true;
}

// ---- what both kinds share ----

GeometryResultSet::GeometryResultSet(OpenedMap& map, MoleculeSource& molecules)
    : m_map(map),
      m_molecules(molecules),
      m_map_generation(map.MapGeneration()),
      m_crawler(&map, &m_marks) {}

bool GeometryResultSet::Next() {
  ReaderLockGuard guard(m_map.Lock(), ReaderLock::Side::kReader);
  // Its cursor still holds the old pages, but the crawls would ask another map (or none) for its objects.
  if (m_map.MapGeneration() != m_map_generation) {
    Finish();
    return false;
  }
  return Step();
}

void GeometryResultSet::HandOut(uint32_t cookie, int32_t component, const std::string& name, bool crawl,
                                int32_t area_filter) {
  const uint32_t id_word = cookie | (static_cast<uint32_t>(component) << kMoleculeComponentShift);
  auto* molecule = new GeoMoleculeImpl(&m_molecules, id_word, kPlainNameKind);
  GeoMoleculePtr held(molecule);
  if (crawl && !m_crawler.Collect(cookie, name, molecule->Members(), area_filter)) {
    // The handheld reports and hands the molecule out all the same.
    if constexpr (kHandheldEngine) {
      char caption[16];
      std::snprintf(caption, sizeof caption, "%d", kCrawlAssertLine);
      MessageBoxA(nullptr, kMoleculeSourcePath, caption, MB_OK);
    } else {
      throw CrawlError(CrawlError::Reason::kCandidateNotCrawled, cookie);
    }
  }
  molecule->SetName(name);
  m_current = std::move(held);
}

// ---- spatial kind ----

SpatialResultSet::SpatialResultSet(OpenedMap& map, MoleculeSource& molecules, const QuerySpec& query)
    : GeometryResultSet(map, molecules),
      m_cursor(MakeFilteredQuery(map.Index(), map.ObjectFile(), query)) {}

bool SpatialResultSet::Reset() {
  const RidFile& index = m_map.Index();
  // One mask per object id the index can hold: the table of last ids may be missing, or claim more ids than the
  // index has.
  const size_t id_range =
      static_cast<size_t>(index.PageCount()) * (index.Version() >= rid::kVersion ? 128u : 4096u);
  const int32_t last = m_map.GetLastCookie();
  const size_t size = last > 0 ? std::min(id_range, static_cast<size_t>(last) + 1) : id_range;
  m_marks.Reset(0, std::max<size_t>(size, 1));
  if (m_started) m_cursor = MakeFilteredQuery(index, m_map.ObjectFile(), m_cursor.GetTest().request);
  m_started = false;
  m_pending.clear();
  m_next_piece = 0;
  Finish();
  return Step();
}

bool SpatialResultSet::Step() {
  for (;;) {
    while (m_next_piece < m_pending.size()) {
      const Piece& piece = m_pending[m_next_piece++];
      if (m_marks.IsMarked(m_cookie, piece.component)) continue;
      HandOut(m_cookie, piece.component, piece.text, true, RTECrawler::kNoAreaFilter);
      return true;
    }
    // The cursor was made standing on its first hit: the first step takes that one.
    if (m_started && m_cursor.IsValid()) {
      m_cursor.Next();
      m_cursor.Advance();
    }
    m_started = true;
    m_pending.clear();
    m_next_piece = 0;
    if (!m_cursor.IsValid()) {
      Finish();
      return false;
    }
    m_cookie = m_cursor.CurrentId();
    std::string text;
    if (RawName(m_map, m_cursor.Entry(), text)) {
      ForEachComponent(text, [&](int32_t index, std::string piece) { m_pending.push_back({index, std::move(piece)}); });
    }
  }
}

// ---- name-list kind ----

NameListResultSet::NameListResultSet(OpenedMap& map, MoleculeSource& molecules)
    : GeometryResultSet(map, molecules) {}

bool NameListResultSet::Reset(const QuerySpec& query, NameListCandidateStore& store) {
  m_group_a.clear();
  m_group_b.clear();
  {
    std::lock_guard<std::mutex> guard(store.m_mutex);
    if (!store.Matches(query)) EvaluateNameListQuery(m_map, store, query);
    if (query.options.street_marking != 0 && store.m_smallest <= store.m_largest) {
      m_marks.Reset(static_cast<int32_t>(store.m_smallest),
                    static_cast<size_t>(store.m_largest - store.m_smallest) + 1);
    } else {
      m_marks.Reset(0, 1);
    }
    const std::string filter = MapText(query.filter);
    for (const NameListCandidate& candidate : store.m_candidates) {
      if (!ObjectFilter::Accepts(query.options, candidate.type_code)) continue;
      if (NameStartsWith(candidate.text, filter)) {
        m_group_a.push_back(candidate);
      } else if (query.options.contained_names != 0 && ContainsLater(candidate.text, filter)) {
        m_group_b.push_back(candidate);
      }
    }
  }
  if (query.options.distance_order != 0) {
    const GeoPoint centre = RectCentre(query.rect);
    for (std::vector<NameListCandidate>* group : {&m_group_a, &m_group_b}) {
      for (NameListCandidate& candidate : *group) {
        if (candidate.type_code >= kFirstUnmeasuredType) continue;
        candidate.distance = static_cast<float>(
            query.polyline.empty() ? GreatCircleDistance(centre, candidate.position)
                                   : DistanceToPolyline(candidate.position, query.polyline, 0, query.polyline.size()));
      }
    }
  }
  // The next candidate to hand out is kept at the back.
  const auto after = [](const NameListCandidate& a, const NameListCandidate& b) { return Before(b, a); };
  std::sort(m_group_a.begin(), m_group_a.end(), after);
  std::sort(m_group_b.begin(), m_group_b.end(), after);
  Finish();
  return Step();
}

bool NameListResultSet::Step() {
  for (;;) {
    std::vector<NameListCandidate>* group = !m_group_a.empty() ? &m_group_a : &m_group_b;
    if (group->empty()) {
      Finish();
      return false;
    }
    const NameListCandidate candidate = std::move(group->back());
    group->pop_back();
    if (m_marks.IsMarked(candidate.cookie, candidate.component)) continue;
    const std::vector<NameListCandidate>& following = !m_group_a.empty() ? m_group_a : m_group_b;
    const bool repeats =
        !following.empty() && _mbsicmp(following.back().text.c_str(), candidate.text.c_str()) == 0;
    int32_t area_filter = RTECrawler::kNoAreaFilter;
    if (repeats) area_filter = m_map.GetParentArea(m_map.GetAreaId(candidate.cookie), kLevelTwo);
    HandOut(candidate.cookie, candidate.component, candidate.text, repeats, area_filter);
    return true;
  }
}

// ---- the query core ----

ResultSetPtr MakeGeometryResultSet(OpenedMap& map, MoleculeSource& molecules,
                                   NameListCandidateStore& store, const QuerySpec& query) {
  try {
    if (map.IndexStage() < kNameListIndexStage) {
      auto* set = new SpatialResultSet(map, molecules, query);
      ResultSetPtr held(set);
      if (held) set->Reset();
      return held;
    }
    auto* set = new NameListResultSet(map, molecules);
    ResultSetPtr held(set);
    if (held) set->Reset(query, store);
    return held;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
