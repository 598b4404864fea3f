// Plain records of the road network store that the route calculation, the routing module and the route cursor
// share with it: record positions and crossing references, the snap request, a located route position, the mark
// record with its shared value byte, and the route cursor's junction record. Data only; their operations live with
// their owners.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

// A record's place in a network file: page, then byte offset in the page; ordered page first. {0xFFFF, 0xFFFF}
// names no record.
struct ElementId {
  uint16_t page = 0xFFFF;
  uint16_t offset = 0xFFFF;

  static constexpr ElementId None() { return ElementId{}; }
  constexpr bool IsNone() const { return page == 0xFFFF && offset == 0xFFFF; }
  // Only the page tells "nothing found" in the searches' results, whatever the offset holds.
  constexpr bool HasPage() const { return page != 0xFFFF; }

  // The id as one number in its order: page, then offset.
  constexpr uint32_t Key() const { return uint32_t{page} << 16 | offset; }

  friend constexpr bool operator==(ElementId a, ElementId b) = default;
  friend constexpr auto operator<=>(ElementId a, ElementId b) { return a.Key() <=> b.Key(); }
};

// One crossing of one part (level) of a map set. The middle word is kept for the record's shape and is always -1.
struct ElementRef {
  ElementId id;
  int32_t reserved = -1;
  uint16_t part = 0;

  // {0xFFFF, 0xFFFF, -1, part 0}: the stretch or search has no crossing.
  static constexpr ElementRef None() { return ElementRef{}; }
  constexpr bool HasPage() const { return id.HasPage(); }
  friend constexpr bool operator==(const ElementRef& a, const ElementRef& b) = default;
};

// The in/out record of RoadNetworkStore::Snap.
struct SnapRequest {
  float snapped_x = 0.0f;  // out: the crossing found
  float snapped_y = 0.0f;
  float x = 0.0f;  // in: the position to snap, degrees
  float y = 0.0f;
  ElementId element;          // out: the crossing's record
  int32_t link_id = -1;       // out: a copy of the identifier filter
  uint16_t found_part = 0;    // out: the part searched
  float radius = 0.0f;        // in: metres
  int32_t id_filter = -1;     // in: -1, or only crossings with a link of this identifier
  uint16_t part = 0;          // in: the part to search
};

// A start or destination located on a link: the point (projected onto the link when one is known), the link's
// reference vertex, the link's identifier (-1: the point is treated as a network node) and the metres along the
// link from the reference vertex. The default is the calculator's "no position yet".
struct RoutePosition {
  float x = std::numeric_limits<float>::max();
  float y = std::numeric_limits<float>::max();
  float node_x = std::numeric_limits<float>::max();
  float node_y = std::numeric_limits<float>::max();
  int32_t link_id = -1;
  float offset = 0.0f;
};

// The value of a mark, one byte shared by the mark record, the store's mark tables and the route search: bit 7 the
// mode (1: a speed, 0: a percentage), bits 0-6 half the value. The routing module rewrites it while a calculation
// may read it on another thread, so the byte is atomic.
struct MarkValue {
  static constexpr uint8_t kSpeedMode = 0x80;
  static constexpr uint8_t kHalfValueMask = 0x7F;

  std::atomic<uint8_t> byte{0};

  MarkValue() = default;
  explicit MarkValue(uint8_t value) : byte(value) {}
  uint8_t Load() const { return byte.load(std::memory_order_relaxed); }
  void Store(uint8_t value) { byte.store(value, std::memory_order_relaxed); }
  // The effective value 0 to 254: 0 closes the link.
  int Value() const { return 2 * (Load() & kHalfValueMask); }
  bool IsSpeed() const { return (Load() & kSpeedMode) != 0; }
};

// One resolved element of a mark: the source segment and the shape vertex its marked direction leaves from.
struct MarkEntry {
  int32_t source_id = -1;
  GeoPoint anchor;
  friend bool operator==(const MarkEntry& a, const MarkEntry& b) {
    return a.source_id == b.source_id && a.anchor.x == b.anchor.x && a.anchor.y == b.anchor.y;
  }
};

// One mark of the routing module: its elements, the shared value, and whether it holds one travel direction only.
// The store's mark tables hold the value too, so it lives as long as either side needs it.
struct MarkRecord {
  std::vector<MarkEntry> entries;
  std::shared_ptr<MarkValue> value;
  bool directional = false;
};

// One stretch of a route: where it starts, the link or source segment it runs along (-1 for none), its length in
// metres and time in seconds, the attributes the route cursor fills, and the crossing it starts at.
struct RouteItem {
  GeoPoint start;
  int32_t link_id = -1;
  int32_t length = 0;
  int32_t travel_time = 0;
  uint32_t attributes = 0;
  std::vector<GeoPoint> shape;
  uint8_t class_byte = 0;
  uint8_t attribute_byte = 0;
  // Set by the route calculation when it has read that looking the link up by id at `element` (as the expansion of
  // the route does) finds it, leading to a crossing on a page; the expansion then skips that look-up. Whoever
  // changes link_id or element clears it, and the expansion clears it on every item it hands on.
  bool link_checked = false;
  ElementRef element;
  uint32_t type_code = 0;  // the map object's type, set by the route cursor when it reads the object; 0 before
};

// A calculated route: its stretches, then the destination point.
struct RouteItemList {
  std::vector<RouteItem> items;
  GeoPoint destination;
};

// The route cursor's junction record: the crossing at a route point, the links it arrives and leaves by, and the
// other roads there, split into those the vehicle may turn into from the arriving link and the others.
struct RoutePointRecord {
  GeoPoint point;
  ElementRef element;
  int32_t arriving_link_id = -1;
  int32_t leaving_link_id = -1;
  ElementRef leaving_target;              // out
  std::vector<RouteItem> first_branches;  // out: roads the vehicle may take
  std::vector<RouteItem> second_branches; // out: the others
};
