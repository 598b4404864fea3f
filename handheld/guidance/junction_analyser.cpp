// The junction analyser's configuration, its binding to a route and the classification of each junction (the
// analysis and the turns). The street properties it asks for are in junction_street_properties.cpp, the advice
// fields in junction_advice_fields.cpp.
#include "handheld/guidance/junction_analyser.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/vocabulary.h"
#include "platform/kernel/codepage.h"

namespace guidance {

namespace w = words;
using namespace street_bits;

namespace {

std::u16string Text(std::u16string_view view) { return std::u16string(view); }
// These texts become parts of a decision table's row key, so their spelling must match the tables.
std::u16string TrueFalse(bool value) { return value ? u"True" : u"False"; }

// The reading of a setting the guidance does through the 8-bit text of its value.
double SettingReal(const std::u16string& value, double fallback, bool present) {
  // The fallback applies only to an absent setting; a present one without a number reads as 0.
  return present ? ParseReal(platform::Cp1252ToUtf16(platform::Utf16ToCp1252(value))) : fallback;
}

}  // namespace

// ---- configuration and binding ----

void JunctionAnalyser::Configure(const KeyedTable& properties) {
  // A copy is kept because IsTStreet reads its setting from it at each junction.
  m_properties = properties;
  m_sectors = ReadTurnSectors(m_properties);
  auto integer = [&](std::u16string_view key) { return ParseInteger(Setting(key)); };
  m_gs1[0] = static_cast<float>(integer(u"minAngleGS1"));
  m_gs1[1] = static_cast<float>(integer(u"maxAngleGS1"));
  m_gs2[0] = static_cast<float>(integer(u"minAngleGS2"));
  m_gs2[1] = static_cast<float>(integer(u"maxAngleGS2"));
  m_angle_threshold = integer(u"ThresholdLenghtForAngleCalculation");
  // Only the exact text "yes" switches signposts on; otherwise AnalyseJunction notes no signpost
  // element.
  m_signpost_info = Setting(u"SignPostInfo") == u"yes";
  auto tolerance = m_properties.find(u"SpeedIndexTolerance");
  m_speed_index_tolerance = SettingReal(tolerance == m_properties.end() ? std::u16string() : tolerance->second, 0.0,
                                        tolerance != m_properties.end());
  auto real = [&](std::u16string_view key, double fallback) {
    auto found = m_properties.find(key);
    return static_cast<float>(SettingReal(found == m_properties.end() ? std::u16string() : found->second, fallback,
                                          found != m_properties.end()));
  };
  m_look_like_bifurcation[0] = real(u"LookLikeBifurcation_AngleRange_From", -40.0);
  m_look_like_bifurcation[1] = real(u"LookLikeBifurcation_AngleRange_To", 40.0);
  m_look_like_bifurcation[2] = real(u"LookLikeBifurcation_AngleInBetween", 30.0);
  // Reads Rectangle0, Rectangle1 and so on, four coordinates each, until a key is missing. The
  // numbering must have no gap: without Rectangle1, a Rectangle2 is not reached.
  for (int rectangle = 0;; ++rectangle) {
    bool complete = true;
    for (int coordinate = 1; coordinate <= 4 && complete; ++coordinate) {
      std::u16string key = u"Rectangle" + IntegerText(rectangle) + u".Coordinates." + IntegerText(coordinate);
      auto found = m_properties.find(key);
      if (found == m_properties.end()) {
        complete = false;
      } else {
        m_rectangles.push_back(static_cast<float>(ParseReal(found->second)));
      }
    }
    if (!complete) break;
  }
}

void JunctionAnalyser::SetRetrievalEngine(RouteEnginePtr engine) {
  m_objects = MakeEngineObjectSource(engine);
  // The pointer may lead into the cache cleared next, and the cached objects and types came from
  // the former source, so all three go together.
  m_incoming_object = nullptr;
  m_object_cache.clear();
  m_type_cache.clear();
}

// Takes ownership of the source. It has to be set before SetRoute, which asks it for the
// destination's name and street pieces.
void JunctionAnalyser::SetObjectSource(std::unique_ptr<StreetObjectSource> source) {
  m_objects = std::move(source);
  m_incoming_object = nullptr;
  m_object_cache.clear();
  m_type_cache.clear();
}

void JunctionAnalyser::SetRoute(const RouteResult& route) {
  m_route = route;
  // The cursor starts at the route's first item, where the first AnalyseJunction expects it.
  // Without a route it is null and the analysis returns an empty kind.
  m_cursor = m_route.route ? m_route.route->Rewind() : RouteCursorPtr();
  m_shapes.clear();
  m_length_sum = 0;
  m_duration_sum = 0;
  m_has_next = static_cast<bool>(m_cursor);
  // Form 1, a destination street, is the default and is matched by name along the way; form 2 is
  // recognised by the route's end alone. Without a destination the form stays 1 with an empty
  // name.
  m_destination_form = 1;
  m_destination_name.clear();
  m_destination_elements.clear();
  if (m_route.destination && m_route.destination->GetKind() != -1) {
    int32_t kind = m_route.destination->GetKind();
    m_destination_element = m_route.destination->SingleElementId();
    if (kind == 1 || kind == 2 || kind == 4 || kind == 6) m_destination_form = 2;
    if (m_objects) {
      StreetObject object = m_objects->Object(m_destination_element);
      if (!object.names.empty()) m_destination_name = object.names.front();
    }
  }
  // Only a destination street (form 1) is looked for among the streets the route meets: collecting the street's
  // pieces is the costliest engine query of a route.
  if (m_destination_form == 1 && !m_destination_name.empty() && m_objects) {
    m_destination_elements = m_objects->StreetElements(m_destination_element, m_destination_name);
  }
}

const StreetObject& JunctionAnalyser::IncomingObject() const {
  // Looked up on first use and kept for the junction. AnalyseJunction resets the pointer, so it
  // has to be called before this answers for a new item.
  if (m_incoming_object == nullptr) m_incoming_object = &CachedObject(m_incoming.element_id);
  return *m_incoming_object;
}

uint32_t JunctionAnalyser::TypeOf(const StreetItem& item) const {
  // The item's own type code saves an object query; only a code of 0 needs the object.
  if (item.type_code != 0) return item.type_code;
  return CachedObject(item.element_id).type;
}

// Without a source it answers a shared empty object. A returned reference is good until the cache
// is cleared, which happens at the start of AnalyseJunction or with a new source.
const StreetObject& JunctionAnalyser::CachedObject(int32_t element_id) const {
  static const StreetObject kNone;
  if (!m_objects) return kNone;
  auto found = m_object_cache.find(element_id);
  if (found != m_object_cache.end()) return found->second;
  return m_object_cache.emplace(element_id, m_objects->Object(element_id)).first->second;
}

// ---- the analysis ----

std::u16string JunctionAnalyser::AnalyseJunction(const StreetItem& incoming) {
  // Expects the items in route order, once each, since the length and duration sums grow with
  // every call, even one that returns early. The steps build on each other: bring the cursor onto
  // the item, advance to the taken street, collect the branches, classify the turn, then choose
  // the kind.
  m_incoming = incoming;
  m_length_sum += static_cast<uint32_t>(incoming.length);
  m_duration_sum += static_cast<uint32_t>(incoming.duration);
  // A few junctions' worth of objects: neighbouring junctions share their streets.
  constexpr size_t kCachedObjects = 64;
  // Cleared here and not while analysing, because references into the cache are in use during a
  // junction. One junction may therefore take the cache beyond 64.
  if (m_object_cache.size() > kCachedObjects) m_object_cache.clear();
  if (m_type_cache.size() > kCachedObjects) m_type_cache.clear();
  m_incoming_object = nullptr;
  m_shapes.clear();
  if (!m_cursor || !m_cursor->IsValid()) return {};
  // In route order the cursor already stands here, left by the Next of the previous call.
  if (m_cursor->Current().link_id != incoming.element_id) {
    // Out of order: from the route's start onto the item (an item not on the route leaves the cursor past the end).
    RouteCursorPtr synced;
    SyncCursor(synced, incoming);
    if (!synced) return {};
    m_cursor = synced;
  }
  if (incoming.Has(kSignpostInfo) && m_signpost_info && m_objects) m_signposts_element = incoming.element_id;
  m_cursor->Next();
  if (m_cursor->IsValid()) {
    m_taken = StreetItem::From(m_cursor->Current());
    m_other_streets.clear();
    m_junction_streets.clear();
    m_route_number_ahead.clear();
    std::vector<RouteItem> first, second;
    // The first list becomes the other streets, the ones the taken street is compared with; the
    // second serves IsPassThrough, where an empty list means passing through.
    m_cursor->GetBranches(first, second);
    for (const RouteItem& item : first) m_other_streets.push_back(StreetItem::From(item));
    for (const RouteItem& item : second) m_junction_streets.push_back(StreetItem::From(item));
  } else {
    m_has_next = false;
  }
  // Fills m_angle and m_direction, which nearly all later tests read. At the route's end the
  // cursor is invalid, so the call returns 0 and both keep their former values.
  int32_t code = ClassifyTurn(incoming, m_taken, m_cursor, m_angle, m_direction, false);
  // The order decides: a turn without a class is ignored, then the special situations are tried,
  // and only what they leave open goes to the general choice.
  if (code == kTurnNone) {
    m_kind = w::kIgnoreJunction;
  } else if (AnalyseSpecialSituation(incoming)) {
    OweStreetType(incoming);
  } else {
    ChooseJunctionKind(incoming);
  }
  return m_kind;
}

// Finds the member that holds a condition's value for the current kind. Both are needed, as a
// condition may live in different members: kRelativeDirectionOfTs reads
// m_second_relative_direction for kHighwayCrossings2, where m_relative_direction holds the general
// direction. A pair not in the table gives the empty text.
std::u16string JunctionAnalyser::GetConditionValue(std::u16string_view condition) const {
  struct Entry {
    std::u16string_view kind;
    std::u16string_view condition;
    const std::u16string JunctionAnalyser::*value;
  };
  static const Entry kEntries[] = {
      {w::kTStreet, w::kRelativeDirectionOfTs, &JunctionAnalyser::m_relative_direction},
      {w::kBifurcation, w::kRelativeDirectionOfTs, &JunctionAnalyser::m_relative_direction},
      {w::kBifurcation, w::kForkType, &JunctionAnalyser::m_fork_type},
      {w::kHighwayCrossings1, w::kBifurcation, &JunctionAnalyser::m_fork_found},
      {w::kHighwayCrossings1, w::kKindOfTs, &JunctionAnalyser::m_kind_of_taken},
      {w::kHighwayCrossings1, w::kRelativeDirectionOfTs, &JunctionAnalyser::m_relative_direction},
      {w::kHighwayCrossings2, w::kBifurcation, &JunctionAnalyser::m_fork_found},
      {w::kHighwayCrossings2, w::kKindOfTs, &JunctionAnalyser::m_kind_of_taken},
      {w::kHighwayCrossings2, w::kGeneralDirectionOfTs, &JunctionAnalyser::m_relative_direction},
      {w::kHighwayCrossings2, w::kRelativeDirectionOfTs, &JunctionAnalyser::m_second_relative_direction},
      {w::kLeavingHighway, w::kRelativeDirectionOfTs, &JunctionAnalyser::m_relative_direction},
      {w::kLookLikeBifurcation, w::kSiOfTsComparedToOtherStreets, &JunctionAnalyser::m_speed_index_comparison},
      {w::kLookLikeBifurcation, w::kTsHasBiggerAngleToSad, &JunctionAnalyser::m_bigger_angle},
      {w::kLookLikeBifurcation, w::kRelativeDirectionOfTs, &JunctionAnalyser::m_relative_direction},
      {w::kRoundabouts, w::kMoreThan4Exits, &JunctionAnalyser::m_more_than_four_exits},
      {w::kRoundabouts, w::kTsIsPartOfRoundabout, &JunctionAnalyser::m_taken_in_roundabout},
      {w::kUTurn, w::kTsIsDeadEndStreet, &JunctionAnalyser::m_dead_end},
      {w::kUTurn, w::kDrivingSideOfRoad, &JunctionAnalyser::m_driving_side},
      {w::kDestination, w::kKindOfApproachingDestination, &JunctionAnalyser::m_approaching_destination},
      {w::kGeometricSetting1, w::kAngleOfTsIsWithinGs1Range, &JunctionAnalyser::m_angle_in_gs1},
      {w::kGeometricSetting1, w::kSiOfTsComparedToOtherStreets, &JunctionAnalyser::m_speed_index_comparison},
      {w::kGeometricSetting2, w::kAngleOfTsIsWithinGs2Range, &JunctionAnalyser::m_angle_in_gs2},
      {w::kGeometricSetting2, w::kSiOfTsComparedToOtherStreets, &JunctionAnalyser::m_speed_index_comparison},
      {w::kGeometricSetting3, w::kAbsoluteDirectionOfTsIsStraightAhead, &JunctionAnalyser::m_absolute_straight_ahead},
      {w::kPriorityManoeuvre, w::kStreetType, &JunctionAnalyser::m_street_type},
      {w::kPriorityManoeuvre, w::kTsIsPriorityStreet, &JunctionAnalyser::m_priority_street},
      {w::kPriorityManoeuvre, w::kAbsoluteDirectionOfTsIsStraightAhead, &JunctionAnalyser::m_absolute_straight_ahead},
  };
  for (const Entry& entry : kEntries) {
    if (entry.kind != m_kind || entry.condition != condition) continue;
    // The street type is not read from its member directly but through ResolvedStreetType.
    if (entry.value == &JunctionAnalyser::m_street_type) return ResolvedStreetType();
    return this->*entry.value;
  }
  return {};
}

void JunctionAnalyser::SetGeometricSetting3() {
  std::u16string text;
  // The call also fills the text with the classified direction, so it must come before the next
  // line.
  m_absolute_straight_ahead = TrueFalse(IsStraightAhead(text));
  m_relative_direction = text;
  m_kind = w::kGeometricSetting3;
}

void JunctionAnalyser::SetUTurnValues(const std::u16string& side, const StreetItem& incoming) {
  m_driving_side = side;
  m_dead_end = TrueFalse(IsDeadEnd(incoming));
  m_kind = w::kUTurn;
}

// Handles what needs no comparison of streets: the destination, turning back and junctions without
// side streets. True means m_kind is set; false hands the junction to ChooseJunctionKind. The
// tests run from the most certain to the least, and each relies on the ones before having failed.
bool JunctionAnalyser::AnalyseSpecialSituation(const StreetItem& incoming) {
  if (!m_has_next) {
    m_kind = w::kDestination;
    m_approaching_destination = m_destination_form == 2 ? Text(w::kLastItemOfRouteResult) : Text(w::kIsIsPartOfDs);
    m_icon_code = 31;
    return true;
  }
  // The same element twice in a row means the route turns back on it. Without a known driving side
  // the junction is left to the general choice.
  if (incoming.element_id == m_taken.element_id) {
    std::u16string side;
    if (!DrivingSide(incoming, side)) return false;
    SetUTurnValues(side, incoming);
    return true;
  }
  // This form has no street to match by name, so the name tests below are skipped. A side street
  // or a junction of several pieces needs the general choice.
  if (m_destination_form == 2) {
    if (!m_other_streets.empty() || m_taken.Has(kPluralJunction)) return false;
    if (IsPassThrough()) {
      m_kind = w::kIgnoreJunction;
    } else {
      SetGeometricSetting3();
    }
    return true;
  }
  // Already on the destination street, so it counts as arrived whatever branches off.
  if (IsPartOfDestination(incoming, m_destination_name)) {
    m_kind = w::kDestination;
    m_approaching_destination = w::kIsIsPartOfDs;
    return true;
  }
  m_taken_is_part_of_destination = IsPartOfDestination(m_taken, m_destination_name);
  if (!m_other_streets.empty()) {
    bool other_in_destination = std::any_of(m_other_streets.begin(), m_other_streets.end(), [&](const StreetItem& o) {
      return IsPartOfDestination(o, m_destination_name);
    });
    // Both the taken street and another one belong to the destination. If only one of them does,
    // the ordinary analysis decides.
    if (m_taken_is_part_of_destination && other_in_destination) {
      m_kind = w::kDestination;
      m_approaching_destination = w::kOtherOsPartOfDs;
      return true;
    }
    return false;
  }
  // No other street is left at this point, so reaching the destination street needs no comparison.
  if (m_taken_is_part_of_destination) {
    m_kind = w::kDestination;
    m_approaching_destination = m_taken.Has(kRoundabout) ? Text(w::kTsIsPartOfRoundabout) : Text(w::kApproaching);
    return true;
  }
  if (m_taken.Has(kPluralJunction)) return false;
  if (IsPassThrough()) {
    m_kind = w::kIgnoreJunction;
  } else {
    SetGeometricSetting3();
  }
  return true;
}

void JunctionAnalyser::ChooseJunctionKind(const StreetItem& incoming) {
  OweStreetType(incoming);
  // The first analysis that returns true has set m_kind and ends the search. Highway comes first
  // because its ramps would otherwise be judged as ordinary forks or by geometry.
  if (AnalyseHighway(incoming) || AnalyseJunctionAttributes(incoming) || AnalyseGeometry(incoming)) return;
  m_kind = w::kIgnoreJunction;
}

// Moves the caller's cursor at least one item, so the starting item's own attributes are not
// tested. False means the route ended before an item without the bits.
bool JunctionAnalyser::SkipFollowing(RouteCursorPtr& c, uint32_t bits) const {
  c->Next();
  if (!c->IsValid()) return false;
  while (c->IsValid() && (c->Current().attributes & bits) != 0) c->Next();
  return c->IsValid();
}

bool JunctionAnalyser::AnalyseHighway(const StreetItem& incoming) {
  // Looks past the run of slip roads that follows the taken street to learn whether it leads to a
  // highway. It fails when the route ends on the ramps.
  auto after_ramps_is_highway = [&](bool& is_highway) {
    RouteCursorPtr c;
    if (!SyncCursor(c, m_taken)) return false;
    if (!SkipFollowing(c, kSlipRoad)) return false;
    is_highway = TypeOf(StreetItem::From(c->Current())) == kHighwayType;
    return true;
  };
  if (TypeOf(incoming) != kHighwayType) {
    if (!m_taken.Has(kSlipRoad)) return false;
    bool is_highway = false;
    if (!after_ramps_is_highway(is_highway)) return false;
    // A ramp between two highways: the incoming item is no highway itself, but the route was on
    // one and reaches one again. m_was_on_highway carries this from earlier junctions, so they
    // must be analysed in order.
    if (is_highway && m_was_on_highway) return AnalyseHighwayCrossing(incoming);
    return false;
  }
  m_was_on_highway = true;
  if (!m_has_next) return false;
  if (TypeOf(m_taken) == kHighwayType) return AnalyseHighwayCrossing(incoming);
  if (m_other_streets.empty()) return false;
  for (const StreetItem& other : m_other_streets) {
    if (other.element_id == m_taken.element_id) continue;
    // Leaving a highway is recognised only if the other streets are highways or slip roads; one
    // ordinary street sends the junction to the later analyses.
    if (TypeOf(other) != kHighwayType && !other.Has(kSlipRoad)) return false;
  }
  const StreetItem& first_other = m_other_streets.front();
  if (m_taken.Has(kSlipRoad)) {
    bool is_highway = false;
    if (!after_ramps_is_highway(is_highway)) return false;
    // A ramp that ends on another highway is a crossing and not an exit, so m_was_on_highway stays
    // set for the junctions along the ramp.
    if (is_highway) return AnalyseHighwayCrossing(incoming);
  }
  m_was_on_highway = false;
  m_kind = w::kLeavingHighway;
  m_relative_direction = RelativeDirection(incoming, first_other);
  return true;
}

bool JunctionAnalyser::AnalyseHighwayCrossing(const StreetItem& incoming) {
  bool fork = DetectFork(incoming);
  if (m_other_streets.empty()) return false;
  // Starts at 1 for the taken street, so a count of 1 below means that no other street is a
  // highway.
  int32_t count = 1;
  bool all_ramps = true;
  for (const StreetItem& other : m_other_streets) {
    if (TypeOf(other) == kHighwayType) ++count;
    if (!other.Has(kSlipRoad | kParallelRoad | kParkingPlace)) all_ramps = false;
  }
  // The route stays on the main road while only side lanes branch off, so nothing needs saying.
  if (!m_taken.Has(kSlipRoad | kParallelRoad | kParkingPlace) && all_ramps && count == 1) {
    m_kind = w::kIgnoreJunction;
    return true;
  }
  m_kind_of_taken = m_taken.Has(kSlipRoad | kParallelRoad) ? u"ConnectingHighway" : u"Highway";
  m_fork_found = fork ? u"Yes" : u"No";
  const StreetItem& first_other = m_other_streets.front();
  // Arriving on a ramp or parallel road selects the second kind. It uses both directions, the
  // general one from the turn angle and the one relative to the other street, and it counts as a
  // fork whatever DetectFork found.
  if (incoming.Has(kSlipRoad | kParallelRoad)) {
    m_relative_direction = GeneralDirection(m_angle);
    m_second_relative_direction = RelativeDirection(incoming, first_other);
    SetStreetType(u"A");
    m_fork_found = u"Yes";
    m_kind = w::kHighwayCrossings2;
    return true;
  }
  m_kind = w::kHighwayCrossings1;
  m_relative_direction = RelativeDirection(incoming, first_other);
  // Replaces the value set above, which serves only the second kind.
  m_kind_of_taken = IsConnectingHighway(m_taken) ? u"ConnectingHighway" : u"Highway";
  m_route_number_ahead = NextRouteNumber();
  SetStreetType(u"A");
  return true;
}

// A fork has at most one other street and is marked on both sides, at the incoming item's start
// flag and the taken item's target flag. Without a fork m_fork_type keeps its former value.
bool JunctionAnalyser::DetectFork(const StreetItem& incoming) {
  if (m_other_streets.size() >= 2) return false;
  if (HasStartFlag(incoming, FlagField::kBifurcation) && HasTargetFlag(m_taken, FlagField::kBifurcation)) {
    m_fork_type = ForkKind(incoming);
    return true;
  }
  return false;
}

std::u16string JunctionAnalyser::ForkKind(const StreetItem& item) {
  // The whole byte is compared, so 0x21 gives "Simple_Fork".
  return item.BifurcationByte() == 0x20 ? u"Multiple_Fork" : u"Simple_Fork";
}

// Judges by what the map marks on the streets, in a fixed order: roundabout, priority, fork, then
// junctions of several pieces. An item with several marks gets the kind tested first, so a
// roundabout item with a priority flag becomes kRoundabouts.
bool JunctionAnalyser::AnalyseJunctionAttributes(const StreetItem& incoming) {
  if (!m_has_next) return false;
  if (incoming.Has(kRoundabout)) {
    m_more_than_four_exits = u"True";
    m_taken_in_roundabout = TrueFalse(m_taken.Has(kRoundabout));
    m_kind = w::kRoundabouts;
    return true;
  }
  if (HasStartFlag(incoming, FlagField::kPriority)) {
    m_priority_street = TrueFalse(HasTargetFlag(m_taken, FlagField::kPriority));
    std::u16string text;
    // Slight turns count as straight on here, unlike in SetGeometricSetting3, which accepts only
    // the exact straight-ahead text.
    m_absolute_straight_ahead = TrueFalse(IsStraightOrSlight(text));
    m_relative_direction = text;
    m_kind = w::kPriorityManoeuvre;
    return true;
  }
  if (DetectFork(incoming)) {
    m_kind = w::kBifurcation;
    m_relative_direction =
        RelativeDirection(incoming, m_other_streets.empty() ? StreetItem() : m_other_streets.front());
    m_fork_type = ForkKind(incoming);
    return true;
  }
  // Inside a junction of several pieces the turn was already judged on entering it, by the next
  // case, so its inner pieces are passed through.
  if (incoming.Has(kPluralJunction)) {
    if (IsPassThrough()) {
      m_kind = w::kIgnoreJunction;
    } else {
      SetGeometricSetting3();
    }
    return true;
  }
  // Entering a junction of several pieces: the turn is measured from the incoming street to the
  // first street beyond, so that the short pieces between do not each count as a turn.
  if (m_taken.Has(kPluralJunction)) {
    RouteCursorPtr c;
    if (!SyncCursor(c, m_taken)) return false;
    if (!SkipFollowing(c, kPluralJunction)) return false;
    StreetItem beyond = StreetItem::From(c->Current());
    std::u16string direction;
    float angle = 0.0f;
    if (beyond.Has(kRoundabout)) {
      // The angle stays 0 in this case, so the straight-ahead value below becomes "True".
      direction = w::kStraightAhead;
    } else {
      ClassifyTurn(incoming, beyond, c, angle, direction, true);
    }
    // Two turns across a divided road can add up to turning back, which shows only in the combined
    // direction.
    if (direction.find(w::kUTurn) != std::u16string::npos) {
      std::u16string side;
      if (!DrivingSide(incoming, side)) return false;
      SetUTurnValues(side, incoming);
      return true;
    }
    m_relative_direction = direction;
    m_absolute_straight_ahead = TrueFalse(-36.0f < angle && angle < 36.0f);
    m_kind = w::kGeometricSetting3;
    return true;
  }
  return false;
}

bool JunctionAnalyser::AnalyseGeometry(const StreetItem& incoming) {
  if (!m_has_next) return false;
  if (m_other_streets.size() == 1) {
    const StreetItem& other = m_other_streets.front();
    const float from = m_look_like_bifurcation[0];
    const float to = m_look_like_bifurcation[1];
    const float between = m_look_like_bifurcation[2];
    // The gap between the two streets ahead: a turn of 155 degrees from one into the other leaves
    // 25. With the default settings (-40, 40 and 30), 25 looks like a fork, 35 goes to the speed
    // index tests, and 90 is out of range and may be a T-street.
    float opening = 180.0f - std::fabs(AngleTo(m_taken, other));
    bool in_range = from <= opening && opening < to;
    if (in_range && std::fabs(opening) >= between) {
      if (CompareSpeedIndex(incoming, other) == 0 && CompareSpeedIndex(incoming, m_taken) == 0) {
        SetGeometricSetting3();
        return true;
      }
      return AnalyseGeometricSetting(incoming);
    }
    if (in_range) {
      int32_t cmp = CompareSpeedIndex(m_taken, other);
      m_relative_direction = RelativeDirection(incoming, other);
      m_speed_index_comparison = cmp == 1 ? u"Higher" : cmp == 2 ? u"Lower" : u"Equal";
      // Also sets m_relative_direction again, and its value is the one that stays. The two differ
      // for equal angles: RelativeDirection says right, this call left.
      int32_t r = CompareWithSingleOther(incoming);
      m_bigger_angle = r == 1 ? u"False" : u"True";
      m_kind = w::kLookLikeBifurcation;
      return true;
    }
    // A T-street needs both arms to rank equal; otherwise the speed index decides in
    // AnalyseGeometricSetting.
    if (CompareSpeedIndex(m_taken, other) == 0 && IsTStreet(incoming)) {
      m_relative_direction = RelativeDirection(incoming, other);
      m_kind = w::kTStreet;
      return true;
    }
    return AnalyseGeometricSetting(incoming);
  }
  // Reached with no other street or with several. A result of 0 means that all of them rank equal
  // to the incoming street; -1 keeps an empty list from passing as equal.
  int32_t cmp = m_other_streets.empty() ? -1 : 0;
  for (const StreetItem& other : m_other_streets) {
    int32_t result = CompareSpeedIndex(incoming, other);
    if (result != 0) {
      cmp = result;
      break;
    }
  }
  if (cmp == 0 && CompareSpeedIndex(incoming, m_taken) == 0) {
    SetGeometricSetting3();
    return true;
  }
  return AnalyseGeometricSetting(incoming);
}

// Looks for the one street that continues the incoming road by speed index, then asks whether it
// is also the straightest. Kinds 1 and 2 need that no street ranks higher than the incoming one
// and that exactly one, the taken street included, ranks equal. Everything else becomes
// kGeometricSetting3, so the answer is true in all cases.
bool JunctionAnalyser::AnalyseGeometricSetting(const StreetItem& incoming) {
  bool all_not_higher = true;
  int32_t equal_count = 0;
  int32_t best_index = 0;
  float smallest_angle = 180.0f;
  float best_angle = 0.0f;
  bool first = true;
  for (const StreetItem& other : m_other_streets) {
    int32_t cmp = CompareSpeedIndex(incoming, other);
    if (cmp == 2) {
      all_not_higher = false;
      break;
    }
    if (cmp == 0) ++equal_count;
    int32_t s = SpeedIndex(other);
    float angle = AngleTo(incoming, other);
    if (first) {
      best_index = s;
      smallest_angle = angle;
      first = false;
    }
    best_index = std::max(best_index, s);
    smallest_angle = std::min(std::fabs(smallest_angle), std::fabs(angle));
    // Compared after the maximum is updated, so best_angle follows the highest index; among equals
    // the last street counts.
    if (s == best_index) best_angle = angle;
  }
  int32_t cmp_taken = CompareSpeedIndex(incoming, m_taken);
  if (cmp_taken == 2) all_not_higher = false;
  if (cmp_taken == 0) ++equal_count;
  int32_t t = SpeedIndex(m_taken);
  int32_t best = std::max(best_index, t);
  float smallest = std::min(std::fabs(m_angle), std::fabs(smallest_angle));
  // The angle of the street with the highest index; the taken street wins a tie.
  float reference = best == t ? std::fabs(m_angle) : best_angle;
  if (all_not_higher && equal_count == 1) {
    m_speed_index_comparison = t < best ? u"Lower" : u"Higher";
    // Some street runs straighter than the highest-ranked one. Example: the other street at index
    // 5 and 40 degrees ranks equal to the incoming one, and the taken street at index 3 and 5
    // degrees ranks lower. Then smallest is 5, reference is 40, and the result is "Lower" with
    // kGeometricSetting1.
    if (std::fabs(smallest) < std::fabs(reference)) {
      m_angle_in_gs1 = TrueFalse(AngleInGs1());
      m_kind = w::kGeometricSetting1;
    } else {
      m_angle_in_gs2 = TrueFalse(AngleInGs2());
      m_kind = w::kGeometricSetting2;
    }
    return true;
  }
  SetGeometricSetting3();
  return true;
}

// ---- turns ----

int32_t JunctionAnalyser::ClassifyTurn(const StreetItem& a, const StreetItem& b, const RouteCursorPtr& cursor,
                                       float& angle, std::u16string& direction, bool from_cursor) const {
  // An invalid cursor gives 0 and leaves angle and direction untouched, so callers set their own
  // start values.
  if (!cursor || !cursor->IsValid()) return 0;
  if (!m_cursor) return kTurnNone;
  // This reference is held while ShapeOf(b) may append another shape, so the container of the
  // shapes must keep references valid when it grows.
  const std::vector<GeoPoint>& shape_a = ShapeOf(a);
  if (!from_cursor) return ClassifyTurnShapes(shape_a, ShapeOf(b), false, m_sectors, angle, direction);
  std::vector<GeoPoint> shape_b;
  // An item beyond the junction takes its shape from the given cursor, which stands on it, and the
  // shape is not cached.
  cursor->GetLinkShape(b.ToRouteItem(), shape_b);
  return ClassifyTurnShapes(shape_a, shape_b, true, m_sectors, angle, direction);
}

const std::vector<GeoPoint>& JunctionAnalyser::ShapeOf(const StreetItem& item) const {
  for (const CachedShape& cached : m_shapes) {
    // The start point is part of the key because one element can be met from either end, with its
    // points in the other order.
    if (cached.element_id == item.element_id && cached.start.x == item.start.x && cached.start.y == item.start.y) {
      return cached.points;
    }
  }
  CachedShape& added = m_shapes.emplace_back();
  added.element_id = item.element_id;
  added.start = item.start;
  // Read at m_cursor's present position, which is why AnalyseJunction empties the shapes before it
  // moves the cursor.
  m_cursor->GetLinkShapeIndexed(item.ToRouteItem(), added.points);
  return added.points;
}

float JunctionAnalyser::AngleTo(const StreetItem& a, const StreetItem& b) const {
  float angle = 0.0f;
  std::u16string scratch;
  ClassifyTurn(a, b, m_cursor, angle, scratch, false);
  // An unclassified turn gives 0, the same as straight on.
  return angle;
}

std::u16string JunctionAnalyser::RelativeDirection(const StreetItem& incoming, const StreetItem& other) const {
  // Tells on which side of the other street the taken one lies, not which way it bends: at 20
  // degrees against 50 it is left.
  return m_angle < AngleTo(incoming, other) ? Text(w::kLeft) : Text(w::kRight);
}

int32_t JunctionAnalyser::CompareWithSingleOther(const StreetItem& incoming) {
  if (!m_has_next || m_other_streets.size() != 1) return -1;
  float other_angle = AngleTo(incoming, m_other_streets.front());
  m_relative_direction = m_angle > other_angle ? Text(w::kRight) : Text(w::kLeft);
  // Compares the sizes of the turns: 1 when the other street bends more, 2 when the taken street
  // bends as much or more. For 10 against -30 the result is 1.
  return std::fabs(other_angle) > std::fabs(m_angle) ? 1 : 2;
}

bool JunctionAnalyser::IsStraightAhead(std::u16string& text) const {
  // The text is set on a false answer too; SetGeometricSetting3 relies on that.
  text = m_direction;
  return text == w::kStraightAhead;
}

bool JunctionAnalyser::IsStraightOrSlight(std::u16string& text) const {
  text = m_direction;
  return text == w::kStraightAhead || text.find(w::kSlight) != std::u16string::npos;
}

// Both bounds are exclusive, so an angle equal to a configured limit is outside.
bool JunctionAnalyser::AngleInGs1() const { return m_has_next && m_gs1[0] < m_angle && m_angle < m_gs1[1]; }
bool JunctionAnalyser::AngleInGs2() const { return m_has_next && m_gs2[0] < m_angle && m_angle < m_gs2[1]; }

bool JunctionAnalyser::IsTStreet(const StreetItem& incoming) const {
  auto found = m_properties.find(u"T-Street_Angle");
  int32_t t = found == m_properties.end() ? 30 : ParseInteger(found->second);
  if (!m_has_next || m_other_streets.size() != 1) return false;
  int32_t taken_side = TStreetSide(m_angle, t);
  if (taken_side == 0) return false;
  float other_angle = 0.0f;
  std::u16string scratch;
  if (ClassifyTurn(incoming, m_other_streets.front(), m_cursor, other_angle, scratch, false) == kTurnNone) return false;
  int32_t other_side = TStreetSide(other_angle, t);
  // The two arms must lie on opposite sides; two streets to the same side are no T-street.
  return (other_side == 1 && taken_side == -1) || (other_side == -1 && taken_side == 1);
}

bool JunctionAnalyser::IsPassThrough() const {
  // With no junction streets there is nothing to confuse the driver, so the angle is not looked
  // at. Callers turn a true answer into kIgnoreJunction or, if false, into kGeometricSetting3.
  if (m_taken.Has(kPluralJunction | kRoundabout) || m_incoming.Has(kPluralJunction) || m_junction_streets.empty()) {
    return true;
  }
  return IsPassThroughAngle(m_angle);
}

bool JunctionAnalyser::PointAtThreshold(const std::vector<GeoPoint>& points, bool from_start, GeoPoint& point) const {
  // The qualification is needed: the plain name would find this member and not the free function.
  return guidance::PointAtThreshold(points, from_start, static_cast<float>(m_angle_threshold), point);
}

// Chooses the icon from the turn classes of the taken street and its alternatives. It works on the
// streets stored by the last AnalyseJunction and writes angles and directions into locals, so that
// m_angle and m_direction stay as they are.
bool JunctionAnalyser::DirectionIconFromTurns() {
  std::vector<int32_t> codes;
  RouteCursorPtr copy = m_cursor ? m_cursor->Clone() : RouteCursorPtr();
  for (const StreetItem& other : m_other_streets) {
    float angle = 0.0f;
    std::u16string scratch;
    codes.push_back(ClassifyTurn(m_incoming, other, copy, angle, scratch, false));
  }
  float angle = 0.0f;
  std::u16string scratch;
  m_icon_code = guidance::DirectionIconFromTurns(ClassifyTurn(m_incoming, m_taken, copy, angle, scratch, false), codes);
  return true;
}

}  // namespace guidance
