// Route links: the items of a route tree (a main route and the alternatives that leave it). Each link is a stretch
// of road with its shape in travel order, the signed number of the network link it follows packed with its branch
// level into one link word, an item number in the tree's stream order, and the items that follow it. Also the order
// of the tree's link index and the shape operations that cut and orient a stretch when a route joins the tree.
//
// The calculator's own result is a RouteItemList of plain RouteItems; the route tree turns those into route links.
// Route links never own their children: the tree that holds them owns and destroys every item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"

class RouteLink;

// The operations the route tree and its stream use on an item. Items are destroyed through RouteLink, never
// through this interface.
class IRouteLink {
 public:
  // The signed link number: negative when the link is travelled against its direction (and, in a reference record
  // of the tree's stream, minus the referenced item's number).
  virtual int32_t GetNumber() const = 0;
  // The shape in travel order, degrees.
  virtual const std::vector<GeoPoint>& GetPoints() const = 0;
  // Child 0 continues the same route; further children are alternatives leaving at the end of this stretch.
  virtual const std::vector<RouteLink*>& GetChildren() const = 0;
  virtual bool GetFlag() const = 0;
  // The branch level, 0 to 7: 0 for the main route, n for an alternative that leaves a level n - 1 route.
  virtual uint32_t GetLevel() const = 0;
  // Child i is a reference (written in full where it is reached, not below this item); false from i = 16 on.
  virtual bool IsReference(uint32_t child) const = 0;
  virtual float GetMetric1() const = 0;
  virtual float GetMetric2() const = 0;
  virtual void SetTravelTime(int32_t seconds) = 0;
  virtual int32_t GetTravelTime() const = 0;

 protected:
  ~IRouteLink() = default;
};

// The link word, the packed head of every route link and the first field of its stream record.
namespace route_link_word {
inline constexpr uint32_t kLevelMask = 0x7;         // bits 0-2: the branch level
inline constexpr uint32_t kNegative = 0x8;          // bit 3: the link number is negative
inline constexpr uint32_t kFlag = 0x10;             // bit 4: the stretch is not a plain two-way one
inline constexpr uint32_t kMagnitudeShift = 5;      // bits 5-31: the link number's magnitude (27 bits)
}  // namespace route_link_word

class RouteLink : public IRouteLink {
 public:
  // The largest finite float: a route link has no metric of its own.
  static constexpr float kNoMetric = std::numeric_limits<float>::max();
  // A reference mask has one bit per child for the first 16 children.
  static constexpr uint32_t kReferenceBits = 16;

  // No shape, no children, number 0, link word 0: also what stands for "no item" (NoRouteLink()).
  RouteLink() = default;
  // Link word from `number` with `level` (its low three bits) and the flag clear.
  RouteLink(int32_t number, uint32_t level, std::vector<GeoPoint> shape);
  RouteLink(const RouteLink&) = default;
  // Copies link word, shape, item number, children, reference mask and travel time.
  RouteLink& operator=(const RouteLink&) = default;
  virtual ~RouteLink() = default;

  int32_t GetNumber() const override;
  const std::vector<GeoPoint>& GetPoints() const override { return m_shape; }
  const std::vector<RouteLink*>& GetChildren() const override { return m_children; }
  bool GetFlag() const override { return (m_link_word & route_link_word::kFlag) != 0; }
  uint32_t GetLevel() const override { return m_link_word & route_link_word::kLevelMask; }
  bool IsReference(uint32_t child) const override;
  float GetMetric1() const override { return kNoMetric; }
  float GetMetric2() const override { return kNoMetric; }
  void SetTravelTime(int32_t seconds) override { m_travel_time = seconds; }
  int32_t GetTravelTime() const override { return m_travel_time; }

  // Keeps the level and the flag; stores the magnitude of `number` in bits 5-31 (its low 27 bits) and its sign in
  // bit 3.
  void SetLinkNumber(int32_t number);
  void SetFlag(bool flag);
  uint32_t LinkWord() const { return m_link_word; }
  // The stream reader restores an item from its record's word.
  void SetLinkWord(uint32_t word) { m_link_word = word; }

  std::vector<GeoPoint>& Points() { return m_shape; }
  std::vector<RouteLink*>& Children() { return m_children; }
  // Child i, or null when there are not that many children.
  RouteLink* ChildAt(size_t child) const { return child < m_children.size() ? m_children[child] : nullptr; }

  // 1, 2, 3 ... in the tree's stream order; 0 while the item has no number.
  int32_t ItemNumber() const { return m_item_number; }
  void SetItemNumber(int32_t number) { m_item_number = number; }
  uint16_t ReferenceMask() const { return m_reference_mask; }
  void SetReferenceMask(uint16_t mask) { m_reference_mask = mask; }

 private:
  uint32_t m_link_word = 0;
  std::vector<GeoPoint> m_shape;
  int32_t m_item_number = 0;
  std::vector<RouteLink*> m_children;
  uint16_t m_reference_mask = 0;
  int32_t m_travel_time = 0;
};

// A route link of a calculated tree, with what remains of the route from its end: travel time in hours and length
// in metres. Assignment copies only the RouteLink part; the remaining values are the tree builder's, kept per item.
class CostedRouteLink final : public RouteLink {
 public:
  using RouteLink::RouteLink;
  CostedRouteLink(const CostedRouteLink&) = default;
  CostedRouteLink& operator=(const CostedRouteLink& other) {
    RouteLink::operator=(other);
    return *this;
  }
  ~CostedRouteLink() override = default;

  float GetMetric3() const { return kNoMetric; }

  float remaining_time = 0.0f;    // hours
  float remaining_length = 0.0f;  // metres
};

// The process-wide empty link that stands where a link must be returned and there is none.
const RouteLink& NoRouteLink();

// The strict order of the route tree's link index: the link number as an unsigned 32-bit value (so negative numbers
// come after every positive one), then the x and then the y of the last shape point (a link without shape counts
// as ending at (0, 0)).
bool RouteLinkOrder(const RouteLink& a, const RouteLink& b);

// ---- Shape operations ---------------------------------------------------------------------------------------------
// Nearness is the squared plane distance of float degrees (polyline_geometry.h), except in OrientPoints.

// Reverses `points` so that it begins (at_end false) or ends (at_end true) at the end nearer to `reference` by the
// sum of coordinate differences. Equal distances reverse the list when it should begin there and keep it when it
// should end there.
void OrientPoints(std::vector<GeoPoint>& points, GeoPoint reference, bool at_end);

// The shape from `start` on: `start`, then the points from its NearestShapeVertex on (never vertex 0 again).
void TrimShapeStart(GeoPoint start, std::vector<GeoPoint>& shape);
// The shape up to `end`: the points before its NearestSegmentEnd vertex (at least the first), then `end`.
void TrimShapeEnd(GeoPoint end, std::vector<GeoPoint>& shape);
