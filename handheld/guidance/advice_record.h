// One manoeuvre of the guidance: where the driver has to act, how far and how long until then and until the
// destination, the street names and numbers, the signpost, the exit, the direction icon and the sentence. Records
// are values; the junction cursor is a counted handle (atomic counts: records cross to the screen's thread).
#pragma once

#include <cstdint>
#include <string>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "handheld/guidance/fixed_text.h"
#include "routing/access/route_cursor.h"

namespace guidance {

// Icon codes set by the sentence builder.
inline constexpr int32_t kIconDestination = 31;
inline constexpr int32_t kIconFarAway = 37;

struct AdviceRecord {
  // Flags bits.
  static constexpr uint8_t kTakenIsDestination = 1;
  static constexpr uint8_t kConnectingHighway = 2;

  int32_t remaining_length = 0;
  float remaining_time = 0.0f;
  FixedText<64> from_street;
  FixedText<64> to_street;
  int32_t distance = 0;
  float time = 0.0f;
  int32_t icon = -1;
  FixedText<64> secondary_text;
  FixedText<64> intersection_name;
  GeoPoint junction_point;
  RouteCursorPtr junction_cursor;
  uint16_t progress = 0;
  uint8_t combined = 0;
  int32_t junction_element = 0;
  int32_t next_element = 0;

  FixedText<64> signpost_info;
  int16_t exit_number = 0;
  FixedText<64> previous_route_number;
  FixedText<64> route_number;
  FixedText<64> route_number_ahead;
  FixedText<64> junction_kind;
  FixedText<64> next_direction;
  FixedText<64> roundabout_direction;
  FixedText<3> street_type;
  int32_t advice_number = 0;
  int32_t manoeuvre_distance = 0;
  int32_t manoeuvre_time = 0;
  uint8_t flags = 0;

  // The sentence name while walking; the word script to speak once the sentence builder has run.
  std::u16string text;

  bool IsValid() const { return !text.empty(); }
  // The manoeuvre is the route's end (no item follows its junction): only its advice may mark the arrival. A turn
  // into a destination street, or a junction along it, lies before the point the route leads to.
  bool EndsRoute() const { return next_element < 0; }
};

// The icon of a manoeuvre: a "+" suffix of the sentence (cut off here) names it when it is a known suffix;
// otherwise a roundabout exit 1..8 (21..28, +200 where traffic keeps left), a U-turn (5) or the next direction.
int32_t DirectionIcon(std::u16string& sentence, const AdviceRecord& record, bool drives_left);

}  // namespace guidance
