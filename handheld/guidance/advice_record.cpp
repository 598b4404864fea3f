/*
 * Picks the numeric direction icon of one manoeuvre from its sentence, junction kind and next
 * direction, in that order, and answers -1 when nothing matches.
 */
#include "handheld/guidance/advice_record.h"

#include "handheld/guidance/vocabulary.h"

namespace guidance {

int32_t DirectionIcon(std::u16string& sentence, const AdviceRecord& record, bool drives_left) {
  size_t plus = sentence.find(u'+');
  if (plus != std::u16string::npos) {
    std::u16string suffix = sentence.substr(plus + 1);
    // The suffix is cut before it is looked up, so an unknown one also vanishes from the caller's
    // sentence; the choice then falls to the junction kind and the direction.
    sentence.resize(plus);
    static const struct {
      std::u16string_view suffix;
      int32_t icon;
    } kSuffixes[] = {
        {words::kHighwayBifurcationLeft, 29}, {words::kHighwayBifurcationRight, 30},
        {words::kStraightAheadNotRight, 16},  {words::kLeftNotStraightAhead, 34},
        {words::kRightNotStraightAhead, 35},  {words::kStraightAheadNotLeft, 17},
        {words::kLeft, 2},                    {words::kRight, 4},
        {words::kSlightLeftNotSlightRight, 8}, {words::kSlightRightNotSlightLeft, 9},
        {words::kApproachingDestination, 36},
    };
    for (const auto& entry : kSuffixes) {
      if (suffix == entry.suffix) return entry.icon;
    }
  }
  std::u16string_view kind = record.junction_kind.View();
  if (kind == words::kRoundabouts) {
    int32_t exit = record.exit_number;
    if (exit < 1 || exit > 8) return -1;
    // Exit 3 gives 23, or 223 where traffic keeps left. An exit outside 1 to 8 has already left
    // with -1, without a try at the next direction.
    return (drives_left ? 200 : 0) + 20 + exit;
  }
  if (kind == words::kUTurn) return 5;
  static const struct {
    std::u16string_view direction;
    int32_t icon;
  } kDirections[] = {{u"StraightAhead", 0}, {u"Left", 2},     {u"Right", 4},      {u"HardRight", 7},
                     {u"HardLeft", 6},      {u"SlightRight", 3}, {u"SlightLeft", 1}};
  for (const auto& entry : kDirections) {
    if (record.next_direction.View() == entry.direction) return entry.icon;
  }
  return -1;
}

}  // namespace guidance
