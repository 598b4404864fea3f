// The 32-bit reference to a road element that callers hand to the routing module's element marks (traffic
// messages, street blocks, the route tools).
//   bits 0-27   the element id (the engine's object id of the road piece)
//   bits 31-30  the direction code k: 1 (bit 30 alone) the direction that leaves from the element's first shape
//               vertex (one way, travelled in the digitised direction), 2 (bit 31 alone) the element as a whole (both
//               directions), 3 or 0 the direction that leaves from its last shape vertex (one way, travelled against
//               the digitised direction)
//   bits 29-28  for a piece located by a traffic message: its relation r to the traffic location (0 to 3); the
//               tables give r and k together as the class code r + 4k in bits 28-31
// Bit 31 alone also marks the objects around a junction and link references. The element marks read only the
// direction code, so every form agrees there.
#pragma once

#include <cstdint>

namespace element_reference {

inline constexpr uint32_t kIdMask = 0x0FFFFFFFu;
inline constexpr uint32_t kWholeElement = 0x80000000u;    // direction code 2 alone
inline constexpr uint32_t kFromFirstVertex = 0x40000000u;  // direction code 1 alone
inline constexpr uint32_t kClassShift = 28;

// Direction codes (bits 31-30).
inline constexpr uint32_t kOneWay = 1;
inline constexpr uint32_t kBothWays = 2;
inline constexpr uint32_t kOtherWay = 3;

inline constexpr uint32_t Id(uint32_t reference) { return reference & kIdMask; }
inline constexpr uint32_t ClassCode(uint32_t reference) { return reference >> kClassShift; }
inline constexpr uint32_t DirectionCode(uint32_t reference) { return reference >> 30; }
inline constexpr uint32_t Relation(uint32_t reference) { return (reference >> kClassShift) & 3u; }
// A located piece: id, relation r (0-3) and direction code k (1-3), or-ed as the tables give them.
inline constexpr uint32_t Located(uint32_t id, uint32_t relation, uint32_t direction) {
  return id | (((relation & 3u) + 4u * (direction & 3u)) << kClassShift);
}
inline constexpr uint32_t Link(uint32_t id) { return id | kWholeElement; }

}  // namespace element_reference
