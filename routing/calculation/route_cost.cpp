// The cost model: class speeds under the profile, link marks, the cost of a link and of part of one, the vehicle
// type the search gives its cursors, restricted links and the class code of route items.
#include <algorithm>
#include <cfloat>
#include <iterator>
#include <memory>
#include <new>

#include "routing/calculation/route_graph.h"
#include "routing/calculation/route_search.h"

namespace {
// In pure distance mode a metre costs what it costs at 30 km/h.
constexpr float kDistanceRate = 0.033333335f;
}  // namespace

float RouteCalculatorImpl::SpeedForClass(uint32_t class_word) const {
  const int32_t vehicle = m_profile.VehicleType();
  // Vehicles 12 and 9 have a fixed speed on classes 0-15 whatever the profile's table says; with
  // bit 0x10 set they read the table like the others.
  if ((class_word & 0x10) == 0 && vehicle != 1) {
    if (vehicle == 12) return 5.0f;
    if (vehicle == 9) return 15.0f;
  }
  return static_cast<float>(m_profile.SpeedTableEntry(class_word));
}

float RouteCalculatorImpl::ProfileSpeed(uint32_t class_word, bool apply_factor) const {
  float speed = SpeedForClass(class_word);
  // The floor comes before the factor: a table speed of 6 becomes 10, and a multiplier of 0.25
  // then makes it 2.5. The other order would lift a multiplier of 0 back to 10 and hide a closed
  // class. Vehicle 12 is left out because its 5 km/h would be doubled.
  if (m_profile.VehicleType() != 12 && speed <= 10.0f) speed = 10.0f;
  if (apply_factor) speed *= ClassFactor(class_word);
  return speed;
}

float RouteCalculatorImpl::ClassFactor(uint32_t class_word) const {
  // Bit 0x10 is tested first and wins over 0x20. Word 0x23 takes the smaller of the class 3 and
  // second group multipliers, while 0x33 takes the high class multiplier alone.
  if ((class_word & 0x10) != 0) return m_profile.SlotMultiplier(RoutingProfile::kHighClassSlot);
  const float by_class = m_profile.SlotMultiplier(static_cast<int>(class_word & 15));
  if ((class_word & 0x20) != 0) return std::min(m_profile.SlotMultiplier(RoutingProfile::kSecondGroupSlot), by_class);
  return by_class;
}

const MarkValue* RouteCalculatorImpl::FindMarkByte(const NetworkCursor& cursor, bool forward) const {
  if (!m_marks_enabled || !m_network || !m_network->HasMarks()) return nullptr;
  return m_network->FindMark(cursor, forward ? 1 : 2);
}

float RouteCalculatorImpl::LinkSpeed(const NetworkCursor& cursor, bool forward, bool apply_factor) const {
  return LinkSpeedOfClass(cursor, static_cast<uint32_t>(cursor.GetRoadClass()), forward, apply_factor);
}

float RouteCalculatorImpl::LinkSpeedOfClass(const NetworkCursor& cursor, uint32_t class_word, bool forward,
                                            bool apply_factor) const {
  float speed = ProfileSpeed(class_word, apply_factor);
  if (const MarkValue* mark = FindMarkByte(cursor, forward)) {
    const float value = static_cast<float>(mark->Value());
    // A speed mark is a ceiling, any other mark a percentage. From 50 km/h, a speed mark of 30
    // gives 30 and one of 80 leaves 50, while a percentage of 80 gives 40 and one of 120 gives 60.
    // The class factor is already in the speed, so the ceiling applies to the scaled value.
    speed = mark->IsSpeed() ? std::min(speed, value) : value * speed * 0.01f;
  }
  return speed;
}

float RouteCalculatorImpl::PartCost(float kmh, float metres) const {
  // Avoids the division by zero; callers must not read this 0 as "impassable".
  if (kmh == 0.0f) return 0.0f;
  const float f = m_profile.TypeFactor();
  // The type factor blends time and distance. For 1000 m at 60 km/h, a factor of 0 costs 16.67, a
  // factor of 1 costs 33.33 at any speed, and 0.3 costs 11.67 + 10 = 21.67.
  return ((1.0f - f) / kmh + f * kDistanceRate) * metres;
}

float RouteCalculatorImpl::LinkRate(float speed) const {
  const float f = m_profile.TypeFactor();
  // The cost of one metre by the same formula as PartCost, but without its test for zero: the
  // caller must exclude a speed of 0.
  return (1.0f - f) / speed + f * kDistanceRate;
}

const RouteCalculatorImpl::KeptSpeed& RouteCalculatorImpl::FillLegClass(KeptSpeed& kept, uint32_t class_word) {
  kept.class_word = class_word;
  kept.speed = ProfileSpeed(class_word, true);
  // Replaces the profile's speed and factor for class 24, whatever the higher bits are. With a
  // type factor of 0 a metre then costs 2, against 0.017 at 60 km/h, so such a link is a last
  // resort but not closed.
  if ((class_word & 31) == 24) kept.speed = 0.5f;
  kept.rate = kept.speed != 0.0f ? LinkRate(kept.speed) : 0.0f;
  // Compares the whole word, not the class bits: class 3 alone qualifies, but with bit 0x20 it is
  // 35 and does not.
  kept.pieces = class_word < 16;
  return kept;
}

void RouteCalculatorImpl::BeginLegClassSpeeds() {
  // The kept speeds are computed from the profile, which can be changed in place through
  // GetProfile. Without this clearing a new leg could go on with the speeds of the old profile.
  std::fill(std::begin(m_class_speeds), std::end(m_class_speeds), KeptSpeed{});
  m_class_speeds_valid = true;
  m_leg_checks_rules = LegChecksRules();
}

float RouteCalculatorImpl::LinkCost(const NetworkCursor& cursor, bool forward) {
  return LinkCost(cursor, forward, cursor.GetTargetRef(), static_cast<uint32_t>(cursor.GetRoadClass()),
                  cursor.GetLength(), nullptr, MarkedLevel(cursor.Part()), OptimisedFrom(cursor.Part()));
}

bool RouteCalculatorImpl::LegChecksRules() const {
  const int32_t vehicle = m_profile.VehicleType();
  return vehicle != 2 && vehicle != 3 && vehicle != 4 && vehicle != 9 && vehicle != 12 && m_network;
}

uint32_t RouteCalculatorImpl::LinkPieces(const NetworkCursor& cursor, uint16_t part) {
  if (!m_network) return 1;
  // The cursor's IsOptimised (the store's IsOptimisedIn for the part of its crossing) without the calls.
  const int32_t id = cursor.GetLinkId();
  const PartView& view = PartViewOf(part);
  // The test for -1 must come before the cast, which would turn it into the largest unsigned
  // number and let it pass as optimised. With a first_id of 5000, link 4999 counts as one piece
  // and link 5000 has its chain counted.
  if (view.file == nullptr || id == -1 || static_cast<uint32_t>(id) < view.first_id) return 1;
  return OptimisedLinkPieces(id);
}

uint32_t RouteCalculatorImpl::OptimisedLinkPieces(int32_t id) {
  // Counts handed over earlier are used as they are; only a calculator without them makes its own.
  // The network is dereferenced unchecked, so callers must have made sure of it.
  if (!m_link_pieces) m_link_pieces = std::make_shared<LinkPieceCounts>();
  return m_link_pieces->Pieces(*m_network, id);
}

bool RouteCalculatorImpl::ChainCovers(int32_t source_id, int32_t id) {
  if (!m_link_pieces) m_link_pieces = std::make_shared<LinkPieceCounts>();
  return m_link_pieces->Covers(*m_network, source_id, id);
}

bool RouteCalculatorImpl::IsLinkBlockedByMark(const NetworkCursor& cursor, int mark_direction) const {
  // A link the profile already closes is not reported as blocked by a mark, so the mark is blamed
  // only where it is the cause.
  if (ProfileSpeed(static_cast<uint32_t>(cursor.GetRoadClass()), true) == 0.0f) return false;
  if (!m_marks_enabled || !m_network) return false;
  const MarkValue* mark = m_network->FindMark(cursor, mark_direction);
  return mark != nullptr && (mark->Load() & MarkValue::kHalfValueMask) == 0;
}

bool RouteCalculatorImpl::IsRestrictedLink(NetworkElement& element, int32_t link_id) {
  if (!m_network || !element.IsValid()) return false;
  // A crossing without vehicle-specific direction codes gives every vehicle the same codes.
  if (!RulesOf(element).Directions().IsValid()) return false;
  auto direction_for = [&](int32_t vehicle) {
    // Reuses one cursor slot of the calculator and moves it, so a caller must not be walking a
    // node with that slot. If the cursor cannot be made, both vehicles get 0 and the link counts
    // as unrestricted.
    CursorPtr& cursor = m_node_cursor[2];
    if (!cursor) cursor = CursorPtr(new (std::nothrow) NetworkCursor(m_network.Get()));
    if (!cursor) return 0;
    cursor->InitNode(element, element.GetPart(), 0, vehicle);
    for (; cursor->IsValid(); cursor->Next()) {
      if (link_id == -1 || cursor->GetLinkId() == link_id) return static_cast<int>(cursor->GetDirection());
    }
    return 0;
  };
  // Restricted means that vehicles 1 and 2 get different direction codes for the link. A link not
  // found at this crossing gives 0 for both and so is not restricted; an id of -1 compares the
  // first link of each walk.
  return direction_for(1) != direction_for(2);
}

int32_t RouteCalculatorImpl::VehicleForNode(bool forward, bool plain) const {
  if (plain || !m_node) return m_profile.VehicleType();
  const ElementRef ref = m_node->GetRef();
  if (m_start_region.count(ref) != 0) return 2;
  // Nodes of the start's region count as vehicle 2 in both directions, those of the destination's
  // region only when forward is false.
  if (!forward && m_destination_region.count(ref) != 0) return 2;
  return m_profile.VehicleType();
}

ElementRefSet RouteCalculatorImpl::CollectRestrictedRegion(NetworkElement& element, int32_t link_id) {
  (void)link_id;
  ElementRefSet frontier{element.GetRef()};
  ElementRefSet visited;
  ElementRefSet region;
  int count = 0;
  ElementPtr node = m_network->GetElement(element.GetRef());
  ElementPtr probe = m_network->GetElement(element.GetRef());
  if (!node || !probe) return region;
  CursorPtr cursor = m_network->CreateNodeCursor(node, 0, 2);
  if (!cursor) return region;
  // Spreads from the element over links open to vehicle 2, for as long as they are restricted. The
  // limit is tested between nodes, so the links of one node can carry the count past 100.
  while (!frontier.empty() && count < 100) {
    // Must be a copy: the entry it comes from is erased from the frontier at the end of the pass.
    const ElementRef current = *frontier.begin();
    node->MoveTo(current);
    cursor->InitNode(*node, node->GetPart(), 0, 2);
    for (; cursor->IsValid(); cursor->Next()) {
      if (cursor->GetDirection() == 0) continue;
      const ElementRef target = cursor->GetTargetRef();
      if (visited.count(target) != 0) continue;
      probe->MoveTo(target);
      // The link is judged at its far end through the separate probe, so the node being walked
      // stays in place. The first unrestricted link ends the walk of this node, which still joins
      // the region as its edge; targets queued before it stay queued.
      if (!IsRestrictedLink(*probe, cursor->GetLinkId())) {
        region.insert(current);
        visited.insert(current);
        break;
      }
      frontier.insert(target);
      region.insert(current);
      ++count;
    }
    visited.insert(current);
    frontier.erase(current);
  }
  return region;
}

float RouteCalculatorImpl::SpeedForClassCode(uint8_t byte0, uint8_t byte1) const {
  return RouteItemSpeed(m_profile, byte0, byte1);
}

void RouteCalculatorImpl::ClassCode(uint32_t class_word, uint8_t& byte0, uint8_t& byte1) {
  byte0 = static_cast<uint8_t>(class_word & 0xFF);
  // Moves bits 8-10 of the class word to bits 3-5: word 0x523 gives the bytes 0x23 and 0x28.
  byte1 = static_cast<uint8_t>(((class_word >> 8) & 0x7) << 3);
}

void RouteCalculatorImpl::LinkClassCode(const NetworkCursor& cursor, uint8_t& byte0, uint8_t& byte1) {
  LinkClassCodeOfClass(cursor, static_cast<uint32_t>(cursor.GetRoadClass()), byte0, byte1);
}

void RouteCalculatorImpl::LinkClassCodeOfClass(const NetworkCursor& cursor, uint32_t class_word, uint8_t& byte0,
                                               uint8_t& byte1) {
  ClassCode(class_word, byte0, byte1);
  // The direction goes into the two lowest bits, which ClassCode leaves clear: 0x28 with direction
  // 2 becomes 0x2A.
  byte1 = static_cast<uint8_t>(byte1 | (static_cast<uint32_t>(cursor.GetDirection()) & 0x3));
}
