// The road network of one opened routing map set: the network files of its parts (part 0 the most detailed level,
// part i + 1 the next coarser one), the two identifier tables, the link marks of the routing module and the archives
// mounted for the set. It hands out elements and cursors over the packed records, snaps positions to crossings and
// translates between optimised and source identifiers. MapSet::Open fills it; route calculators, the routing module
// and the position queries hold it through a counted pointer, the last holder destroys it.
//
// Threads: the handle is counted atomically because holders live on several threads, but the store takes no lock.
// One calculation at a time works on it (the routing module serialises calculations, and changes marks under its
// own lock); elements and cursors keep a plain pointer to it and must not outlive it. The one table it makes on
// demand (part 0's crossings by link, for snaps) is made once whatever thread asks first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "foundation/archive_binding.h"
#include "foundation/fsr_table.h"
#include "foundation/refcnt.h"
#include "routing/network/engine_link.h"
#include "routing/network/network_flavour.h"
#include "routing/network/network_types.h"
#include "routing/network/route_items.h"

class NetworkCursor;
class NetworkElement;
class NetworkFile;
class PathTracker;

using ElementPtr = six::RefCntPtr<NetworkElement, six::PlainModel>;
using CursorPtr = six::RefCntPtr<NetworkCursor, six::PlainModel>;
using NetworkArchiveSession = BasicArchiveSession<NetworkChar>;

// The optimised-to-simple table and how a lookup reads it: mode 3 until the description's reader opens the table,
// 1 afterwards.
struct OptimisedToSimpleLookup {
  int32_t mode = 3;
  FsrTable table;
};

class RoadNetworkStore {
 public:
  static constexpr uint16_t kMaxParts = 8;
  static constexpr uint16_t kNoPart = 0xFFFF;
  // Snapping tries min(radius, 500) metres first, then this much more each time while not above the radius.
  static constexpr int32_t kFirstSnapRadius = 500;
  static constexpr int32_t kSnapRadiusStep = 1000;

  RoadNetworkStore();
  ~RoadNetworkStore();
  RoadNetworkStore(const RoadNetworkStore&) = delete;
  RoadNetworkStore& operator=(const RoadNetworkStore&) = delete;

  // ---- Filling (the map-set reader) ----
  // Appends the next part; its mark table covers the file's pages up to its end, and the part before it becomes
  // the file's lower level (for the positions of its single-link crossings). False (and the file is dropped) when
  // kMaxParts parts are there already or the file is missing.
  bool AddPart(std::unique_ptr<NetworkFile> file);
  void SetAdditionalStreetAttributes(bool value) { m_additional_street_attributes = value; }
  void SetEngineLink(EngineLinkPtr link);
  FsrTable& SimpleToOptimisedTable() { return m_simple_to_optimised; }
  OptimisedToSimpleLookup& OptimisedToSimple() { return m_optimised_to_simple; }
  // The archives mounted for this map set. Their mounts are counted per mount point, so destroying the store gives
  // up only its own use of them and never pulls an archive from under another store or a map engine.
  NetworkArchiveSession& MountedArchives() { return m_archives; }

  // ---- Parts ----
  uint16_t GetPartCount() const { return static_cast<uint16_t>(m_parts.size()); }
  // Part i, or null when i is not below the part count.
  NetworkFile* PartAt(uint16_t index) const;
  // The part's bounds; all zero when the index is out of range.
  DegreeRect GetPartInfo(uint16_t part) const;
  // The part's "Crossings"; 0 when the index is out of range.
  uint32_t GetCrossingCount(uint16_t part) const;
  // The part with the greatest optimisation start not above id (unsigned; a later part wins a tie), or kNoPart.
  uint16_t FindPartForId(int32_t id) const;
  // Whether id is an optimised identifier of the part: not -1 and not below its optimisation start (unsigned).
  bool IsOptimisedIn(int32_t id, uint16_t part) const;
  // Whether some part takes id for an optimised identifier (its source segments are then read through ReadChain).
  bool IsOptimisedAnywhere(int32_t id) const {
    return id != -1 && static_cast<uint32_t>(id) >= LowestOptimisationStart();
  }
  bool HasAdditionalStreetAttributes() const { return m_additional_street_attributes; }
  // Crossing positions the parts computed from source geometry so far (the work their kept positions save).
  uint64_t NodePositionCalls() const;
  // A new counted copy of the engine link, or none.
  EngineLinkPtr GetEngineLink() const;

  // ---- Elements and cursors ----
  // A new element at the reference; none when its part is not below the part count. An id at or past the part's
  // end gives an element without a record.
  ElementPtr GetElement(const ElementRef& ref) const;
  // An element walking the crossings of the part inside the rectangle; none for a part out of range.
  ElementPtr GetElementsInRect(const DegreeRect& rect, uint16_t part) const;
  // The same crossing one part up, read from the record's upper-level word; none when the record has none, or when
  // part index + 1 is not below the part count (a corrupt or foreign word would otherwise name a missing part).
  // Releases the handle it is given.
  ElementPtr GetUpperElement(ElementPtr element) const;
  // A cursor aimed at the element as NetworkCursor::Reset does. The cursor reads its records through the element
  // (moving the element moves the cursor), so the caller keeps the element while it uses the cursor.
  CursorPtr CreateCursor(const ElementPtr& element, bool forward, int32_t entry_link, int32_t vehicle_type,
                         PathTracker* tracker) const;
  // A cursor on the element's link `index` that ignores every rule, as NetworkCursor::InitNode does.
  CursorPtr CreateNodeCursor(const ElementPtr& element, int32_t index, int32_t vehicle_type) const;

  // ---- Snapping ----
  // Radii beyond half the earth's circumference find nothing more; they are taken as that.
  static constexpr float kMaxSnapRadius = 20100000.0f;
  // The nearest crossing of request.part within request.radius metres, searched with growing radii (see
  // kFirstSnapRadius); fills the request's outputs and answers true when one is found.
  bool Snap(SnapRequest& request) const;

  // ---- Identifiers ----
  // The source segments of an optimised link in travel order; an odd id reads its even twin's chain backwards.
  std::vector<int32_t> ReadChain(int32_t id) const;
  // The first source segment of an optimised id (-1 for an empty chain); any other id unchanged.
  int32_t TranslateId(int32_t id) const;
  // Whether the link `id` stands for source segment `source_id` (for a source id: whether they are equal).
  bool CoversSourceId(int32_t source_id, int32_t id) const;

  // ---- Routes ----
  // Replaces the route's optimised links by their source segments, with lengths and times; false when a chain was
  // empty (the route is still replaced).
  bool ExpandRoute(RouteItemList& route);
  // The source segments of the link `id` leaving the crossing `from`, appended to `out` with travel time 0; false
  // when the walk loses the network.
  bool ExpandLink(int32_t id, const ElementRef& from, RouteItemList& out) const;
  // The other roads at a route junction, and the crossing the route leaves towards.
  bool ResolveRoutePoint(RoutePointRecord& record, int32_t vehicle_type) const;
  // Places a position on part 0 (see route_items.h); false when nothing open is near.
  bool LocatePosition(RoutePosition& position) const;

  // ---- Marks ----
  bool MarkLinks(const MarkRecord& mark);
  bool UnmarkLinks(const MarkRecord& mark);
  // The value of the mark that applies to the cursor's link in the search direction (0 both, 1 forward,
  // 2 backward); null when none.
  const MarkValue* FindMark(const NetworkCursor& cursor, int direction) const;
  // Entries added minus entries removed in the part's mark table; 0 for a part out of range.
  int32_t GetMarkCount(uint16_t part) const { return part < m_parts.size() ? m_parts[part].mark_count : 0; }
  // Whether any level holds marks: without any, FindMark answers none for every link.
  bool HasMarks() const {
    return std::any_of(m_parts.begin(), m_parts.end(), [](const auto& part) { return part.mark_count != 0; });
  }
  const LinkMarkTable* MarkTable(uint16_t part) const;
  // The route the last MarkLinks copied.
  const RouteItemList& LastRoute() const { return m_last_route; }

 private:
  struct Part {
    std::unique_ptr<NetworkFile> file;
    LinkMarkTable marks;
    int32_t mark_count = 0;
  };

  // The lowest first optimised identifier of the parts (UINT32_MAX without parts): an identifier is optimised in
  // some part exactly when it reaches it.
  uint32_t LowestOptimisationStart() const;
  // A node cursor (every link visible, vehicle type 0) over the element.
  CursorPtr NodeCursor(NetworkElement& element) const;
  // The target crossing of the crossing's first link with the identifier; {0xFFFF, 0, -1, 0} when none.
  ElementRef FindLinkTarget(const ElementRef& from, int32_t id) const;
  // The length of the element's first link with the identifier; 0 when none.
  int32_t LinkLength(NetworkElement& element, int32_t id) const;
  // Where a crossing's first link with an identifier leads, and its length (FindLinkTarget and LinkLength).
  struct LinkStep {
    ElementRef target;
    int32_t length = 0;
  };
  // Marks (or unmarks) every entry of the record in every part; a coarser part's optimised link is looked for first
  // where `last_route` passes its source segments.
  bool ApplyMark(bool mark, const MarkRecord& record, int direction, const RouteItemList& last_route);
  bool SnapToElement(ElementPtr& element, GeoPoint point, uint16_t part) const;
  // The one crossing of part 0 that carries a link `id` and lies exactly on `point`; false when there is none, more
  // than one, or part 0 is not held in memory (the look-up table is made only for a level held whole).
  bool ExactLinkCrossing(int32_t id, GeoPoint point, ElementId& crossing) const;
  bool MarkSegment(bool mark, const MarkEntry& entry, const std::shared_ptr<MarkValue>& value, ElementPtr& element,
                   uint16_t part, int32_t& first_marked, int32_t& second_marked, int direction,
                   const RouteItemList& last_route);
  bool MarkLink(bool mark, int32_t id, ElementPtr& element, GeoPoint anchor, int direction,
                const std::shared_ptr<MarkValue>& value);

  // First, so that it is destroyed last: the tables and level files read from its archives, and a mount is only
  // given up once no file of the archive is open.
  NetworkArchiveSession m_archives;
  FsrTable m_simple_to_optimised;
  OptimisedToSimpleLookup m_optimised_to_simple;
  std::vector<Part> m_parts;
  bool m_additional_street_attributes = false;
  EngineLinkPtr m_engine_link;
  // The expansion's output; MarkLinks copies it into the last route, which UnmarkLinks searches along too.
  RouteItemList m_work_route;
  RouteItemList m_last_route;
  // Part 0's crossings by the identifiers of their links, ordered by identifier, then crossing: made once, on the
  // first snap that asks for a link's crossing, and read-only afterwards.
  struct LinkCrossing {
    int32_t link_id;
    ElementId crossing;
    friend auto operator<=>(const LinkCrossing&, const LinkCrossing&) = default;
  };
  mutable std::once_flag m_link_crossings_made;
  mutable std::vector<LinkCrossing> m_link_crossings;
};

using NetworkStorePtr = six::RefCntPtr<RoadNetworkStore>;
