/*
 * Answers the cursor's calls without walking a route: moves, loads and shape requests return
 * false, the item count is 0, and the items, points and cursors handed back are default ones. The
 * constructors store an item holder, the engine and the vehicle type, and the methods below do not
 * read them.
 */
#include "routing/network/route_cursor.h"

struct RouteCursorItems {
  RouteItemList list;
};

RouteCursor::RouteCursor(const six::RefCntPtr<RouteCalculator>&, RouteEnginePtr engine, int32_t vehicle_type, bool)
    : m_items(std::make_shared<RouteCursorItems>()), m_engine(std::move(engine)), m_vehicle_type(vehicle_type) {}
RouteCursor::RouteCursor(const six::RefCntPtr<RouteCalculator>&, RouteEnginePtr engine, RouteItemList,
                         int32_t vehicle_type, bool)
    : m_items(std::make_shared<RouteCursorItems>()), m_engine(std::move(engine)), m_vehicle_type(vehicle_type) {}
// Adopts the given holder instead of making a new one, so cursors built from the same pointer
// share one item list.
RouteCursor::RouteCursor(std::shared_ptr<RouteCursorItems> items, RouteEnginePtr engine, int32_t vehicle_type)
    : m_items(std::move(items)), m_engine(std::move(engine)), m_vehicle_type(vehicle_type) {}
RouteCursor::~RouteCursor() = default;
bool RouteCursor::Next() { return false; }
const RouteItem& RouteCursor::Current() const {
  // Static, so the returned reference outlives the call; callers get the same default item each
  // time.
  static const RouteItem kNone{};
  return kNone;
}
bool RouteCursor::IsValid() const { return false; }
void RouteCursor::GetBranches(std::vector<RouteItem>& first, std::vector<RouteItem>& second) {
  // Emptying both outputs keeps a caller that reuses its vectors from seeing an earlier call's
  // branches.
  first.clear();
  second.clear();
}
bool RouteCursor::GetLinkShape(const RouteItem&, std::vector<GeoPoint>& shape) const {
  shape.clear();
  return false;
}
RouteCursorPtr RouteCursor::Rewind() const { return {}; }
RouteCursorPtr RouteCursor::Clone() const { return {}; }
bool RouteCursor::Previous() { return false; }
int32_t RouteCursor::ItemCount() const { return 0; }
GeoPoint RouteCursor::Destination() const { return {}; }
uint32_t RouteCursor::FillAttributes(uint32_t word, uint8_t, uint8_t) { return word; }
uint32_t RouteCursor::MirrorAttributes(uint32_t word) { return word; }
bool RouteCursor::SplitStartTurn(std::vector<RouteItem>&, std::vector<GeoPoint>) { return false; }
bool RouteCursor::Load(bool) { return false; }
void RouteCursor::ComputeBranches() {}
bool RouteCursor::BuildShape(RouteItem&, std::vector<GeoPoint>&, bool, const std::vector<GeoPoint>&) const {
  return false;
}
void RouteCursor::FillItem(int32_t) {}
