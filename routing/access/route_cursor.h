// The route cursor: a calculated route walked link by link. Each link gets its shape (running in the direction of
// travel, the first link trimmed to the start, the last to the destination) and its attribute word when first read;
// the cursor lists the other roads at the junction where the current link begins and returns the shape of any
// route link or junction branch. The routing module hands one out with every route it finds; guidance, route state
// and map views walk routes through it.
//
// The cursor keeps the calculator that made the route alive and reads that leg's route holder, which the calculator
// makes anew for every leg: a later calculation on the same calculator never changes a route a cursor walks. Shapes
// and attribute words are filled once per item under the holder's lock, so cursors on several threads may walk one
// route.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "foundation/refcnt.h"
#include "routing/access/position_query.h"
#include "routing/calculation/route_calculator.h"
#include "routing/network/network_types.h"

class RouteCursor;
using RouteCursorPtr = six::RefCntPtr<RouteCursor>;

// Walking a route forward.
class RouteIterator {
 public:
  virtual ~RouteIterator() = default;
  virtual bool Next() = 0;
  // The current item; a zeroed item when the iterator is not valid.
  virtual const RouteItem& Current() const = 0;
  virtual bool IsValid() const = 0;
};

// Items held in memory, walked as a calculated route is: test drives and fixtures hand their routes to the map
// matcher and the demonstration writer through the same interface as the routing module's cursor.
class RouteItemIterator : public RouteIterator {
 public:
  RouteItemIterator() = default;
  explicit RouteItemIterator(std::vector<RouteItem> items) : m_items(std::move(items)) {}
  bool Next() override { return ++m_index < m_items.size(); }
  const RouteItem& Current() const override { return m_index < m_items.size() ? m_items[m_index] : m_empty; }
  bool IsValid() const override { return m_index < m_items.size(); }
  void Rewind() { m_index = 0; }
  const std::vector<RouteItem>& Items() const { return m_items; }

 protected:
  std::vector<RouteItem> m_items;

 private:
  RouteItem m_empty;
  size_t m_index = 0;
};

class RouteCursor : public RouteIterator {
 public:
  // Over the last route of `owner` (the holder of its last leg). With `start_turn` the first
  // element is split into the way forward to its far end and the way back along it, when the route begins by
  // turning back at the vehicle's position (see SplitStartTurn).
  RouteCursor(const RouteCalculatorPtr& owner, RouteEnginePtr engine, int32_t vehicle_type, bool start_turn);
  // Over a given route (tests give their own). `start_turn` as above.
  RouteCursor(const RouteCalculatorPtr& owner, const CalculatedRoutePtr& route, RouteEnginePtr engine,
              int32_t vehicle_type, bool start_turn);
  ~RouteCursor() override;
  RouteCursor(const RouteCursor&) = delete;
  RouteCursor& operator=(const RouteCursor&) = delete;

  // To the next link (false past the last).
  bool Next() override;
  // The current item (its shape and attribute word filled); a zeroed item when not valid.
  const RouteItem& Current() const override;
  // True while the owner is held and the index lies within the items.
  bool IsValid() const override;
  // The other roads at the junction where the current link begins: `first` those the vehicle may take from the
  // arriving link, `second` the others, each with its shape (see GetLinkShape). Both empty at the first link or
  // when the cursor is not valid.
  virtual void GetBranches(std::vector<RouteItem>& first, std::vector<RouteItem>& second);
  // The shape of a route link (searched from the current link back to the first) or of a branch listed at the
  // current junction, matched by link id and start point; consecutive equal points appear once. False when
  // neither holds such a link.
  virtual bool GetLinkShape(const RouteItem& link, std::vector<GeoPoint>& shape) const;
  // The same answer as GetLinkShape, for callers that ask for many links at each junction: the route's links are
  // found through an index of link ids (built on first use, per cursor) instead of a search back to the first.
  // A cursor over a route of its own (a test's) answers through its GetLinkShape. The index belongs to this cursor:
  // unlike GetLinkShape, not for a cursor that another thread uses at the same time.
  bool GetLinkShapeIndexed(const RouteItem& link, std::vector<GeoPoint>& shape) const;
  // A new cursor at the first link of the same route; empty when it cannot be made.
  virtual RouteCursorPtr Rewind() const;
  // A copy at the same link with the same branches; empty when it cannot be made.
  virtual RouteCursorPtr Clone() const;
  // To the previous link (false before the first).
  virtual bool Previous();

  // The current link's place on the route (0 for the first link), the same for every cursor of the route: callers
  // compare places instead of walking from one to the other.
  virtual int32_t Index() const { return m_index; }
  int32_t ItemCount() const;
  // The destination point of the route.
  GeoPoint Destination() const;

  // The attribute word of a route link: bits 11-28 keep the element's road attribute word, bits 0-10 and 29-31
  // come from the item's class and attribute bytes.
  static uint32_t FillAttributes(uint32_t element_word, uint8_t class_byte, uint8_t attribute_byte);
  // The attribute word of the link travelled the other way: neighbouring bit pairs of bits 12-23 exchanged, bit 28
  // inverted, the direction value in bits 9-10 turned (1 <-> 3). Applying it twice restores the word.
  static uint32_t MirrorAttributes(uint32_t word);
  // The start turn on `items`: when the second item begins within 5 m of an end of the first item's element
  // `shape` (R metres long, at least the first item's length), the first item becomes the way back along the whole
  // element and a copy before it the way forward to the far end (R - old metres). False and unchanged otherwise.
  static bool SplitStartTurn(std::vector<RouteItem>& items, std::vector<GeoPoint> shape);

 private:
  void StartTurn();
  bool Load(bool forward);
  void ComputeBranches();
  bool BuildShape(RouteItem& link, std::vector<GeoPoint>& shape, const std::vector<GeoPoint>& object_shape) const;
  // The element's road attribute word and shape from the engine; false when it has no such object.
  bool ElementOf(int32_t link_id, uint32_t& word, std::vector<GeoPoint>& shape) const;
  void FillItem(int32_t index) const;
  // The shape of a branch listed at the current junction (see GetLinkShape).
  bool BranchShape(const RouteItem& link, std::vector<GeoPoint>& shape) const;

  RouteCalculatorPtr m_owner;
  CalculatedRoutePtr m_route;
  RouteEnginePtr m_engine;
  int32_t m_index = 0;
  GeoPoint m_current_point;
  ElementRef m_current_element;
  int32_t m_previous_link_id = 0;
  int32_t m_current_link_id = 0;
  ElementRef m_second_element;
  std::vector<RouteItem> m_first_branches;
  std::vector<RouteItem> m_second_branches;
  bool m_branches_ready = false;
  std::vector<std::vector<GeoPoint>> m_first_branch_shapes;
  std::vector<std::vector<GeoPoint>> m_second_branch_shapes;
  int32_t m_vehicle_type = 1;
  // GetLinkShapeIndexed's index: (link id, place) of every item of a list of m_indexed_items items, sorted.
  mutable std::vector<std::pair<int32_t, int32_t>> m_link_places;
  mutable size_t m_indexed_items = 0;
};
