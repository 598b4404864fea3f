// The 32-bit reference to a road element that traffic messages hand to the routing module's element marks.
//   bits 0-27   the element id (the map object id of the road piece)
//   bits 28-31  for a located piece: the class code r + 4k, where r (bits 29-28) is the relation of the piece to
//               its traffic location (0 to 3) and k (bits 31-30) the direction code: 1 one way (travelled in the
//               digitised direction), 2 both ways, 3 the other way (one way, travelled against it)
//   bit 31      alone, for the objects around a junction and for link references: both directions
// The element marks read bits 31-30 as the direction code, so all three forms agree there.
#pragma once

#include <cstdint>

namespace element_reference {

inline constexpr uint32_t kIdMask = 0x0FFFFFFFu;
inline constexpr uint32_t kLinkBit = 0x80000000u;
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
inline constexpr uint32_t Link(uint32_t id) { return id | kLinkBit; }

}  // namespace element_reference
