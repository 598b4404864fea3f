// The junction analyser: for each item of a calculated route, what kind of junction lies at its end (the name of
// the decision table to consult: "T_Street", "Roundabouts", "IgnoreJunction" ...), the value of every condition
// that table tests, and the texts the advice shows (street names, signposts, the exit of a roundabout).
//
// Terms: the incoming street (IS) is the item whose end is analysed, the taken street (TS) the item after it, the
// other streets (OS) the roads the vehicle may take at that junction instead, the destination street (DS) the
// street of the route's destination. The analyser keeps a route cursor that follows the walk and stands on the
// taken street after each analysis; an item out of order rebuilds it from the route's start.
//
// No lock: one analyser belongs to one advisor, whose callers serialise.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "handheld/guidance/fixed_text.h"
#include "handheld/guidance/guidance_files.h"
#include "handheld/guidance/street_item.h"
#include "handheld/guidance/turn_geometry.h"
#include "routing/access/route_cursor.h"
#include "routing/access/routing_module.h"

namespace guidance {

class JunctionAnalyser {
 public:
  JunctionAnalyser() = default;
  JunctionAnalyser(const JunctionAnalyser&) = delete;
  JunctionAnalyser& operator=(const JunctionAnalyser&) = delete;

  // Copies the General settings and reads the sectors, the GS1/GS2 ranges, the angle threshold, "SignPostInfo"
  // (on only for exactly "yes") and the "Rectangle<n>.Coordinates.<1..4>" values (kept, never used).
  void Configure(const KeyedTable& properties);
  // The map objects come from the engine, or from a source a test gives.
  void SetRetrievalEngine(RouteEnginePtr engine);
  void SetObjectSource(std::unique_ptr<StreetObjectSource> source);
  // Binds the analyser to a route: a cursor on its first item, the sums cleared, the destination read.
  void SetRoute(const RouteResult& route);

  // The junction kind at the end of `incoming`; empty when the analyser has no valid cursor.
  std::u16string AnalyseJunction(const StreetItem& incoming);
  // The value of a decision-table condition for the kind of the last analysis; empty for any other pair.
  std::u16string GetConditionValue(std::u16string_view condition) const;

  // Advice texts of the item at `cursor` ("FromStreet", "ToStreet", "SignpostInfo", "NextDirection", "Length",
  // "Duration", "StreetType", "exit_number"); every field is empty when the cursor is not valid.
  std::u16string GetItemField(RouteCursorPtr cursor, std::u16string_view field);
  int32_t ExitNumber(const StreetItem& item);
  // Copy a text into a caller's buffer of `capacity` units, cut to fit with its terminating zero (a surrogate pair
  // is never split); the buffer is left as it was when there is no text. True when something was written.
  bool SecondaryText(char16_t* buffer, size_t capacity);
  bool IntersectionName(char16_t* buffer, size_t capacity);

  // Street properties.
  bool IsConnectingHighway(const StreetItem& item) const;
  int32_t SpeedIndex(const StreetItem& item);
  // 0 when the speed indexes differ by no more than "SpeedIndexTolerance", 1 when a's is higher, 2 when b's is.
  int32_t CompareSpeedIndex(const StreetItem& a, const StreetItem& b);
  bool CountryOf(const StreetItem& item, std::u16string& name);
  bool DrivingSide(const StreetItem& item, std::u16string& side);
  bool HasRoadPrefix(std::u16string_view country, std::u16string_view letter,
                     const std::vector<std::u16string>& route_numbers) const;
  bool StreetType(const StreetItem& item, std::u16string& type);
  std::u16string RouteNumberOf(const StreetItem& item);
  std::u16string NextRouteNumber();
  std::u16string StreetName(const StreetItem& item);
  bool IsPartOfDestination(const StreetItem& item, const std::u16string& destination_name) const;
  bool IsDeadEnd(const StreetItem& item) const;
  // A new cursor from the route's start moved onto the first item with `item`'s element id; false when none.
  bool SyncCursor(RouteCursorPtr& cursor, const StreetItem& item) const;
  std::vector<std::u16string> IncomingNames() const;
  bool PreviousItem(const StreetItem& item, StreetItem& previous) const;
  bool FollowsPriorityManoeuvre(const StreetItem& item) const;
  // "(" + street name + ")", cut to the buffer.
  void BracketedStreetName(const StreetItem& item, char16_t* buffer, size_t capacity);
  void TraceIncoming();

  // Turns.
  int32_t ClassifyTurn(const StreetItem& a, const StreetItem& b, const RouteCursorPtr& cursor, float& angle,
                       std::u16string& direction, bool from_cursor) const;
  std::u16string RelativeDirection(const StreetItem& incoming, const StreetItem& other) const;
  int32_t CompareWithSingleOther(const StreetItem& incoming);
  bool IsStraightAhead(std::u16string& text) const;
  bool IsStraightOrSlight(std::u16string& text) const;
  bool AngleInGs1() const;
  bool AngleInGs2() const;
  bool IsTStreet(const StreetItem& incoming) const;
  bool IsPassThrough() const;
  bool PointAtThreshold(const std::vector<GeoPoint>& points, bool from_start, GeoPoint& point) const;
  bool DirectionIconFromTurns();

  // What the advisor reads after an analysis.
  const std::u16string& Kind() const { return m_kind; }
  const std::u16string& Direction() const { return m_direction; }
  float Angle() const { return m_angle; }
  const std::u16string& StreetTypeValue() const { return ResolvedStreetType(); }
  const std::u16string& RouteNumberAhead() const { return m_route_number_ahead; }
  int32_t IconCode() const { return m_icon_code; }
  uint32_t LengthSum() const { return m_length_sum; }
  uint32_t DurationSum() const { return m_duration_sum; }
  bool TakenIsPartOfDestination() const { return m_taken_is_part_of_destination; }
  bool HasNext() const { return m_has_next; }
  int32_t DestinationForm() const { return m_destination_form; }
  const StreetItem& Incoming() const { return m_incoming; }
  const StreetItem& Taken() const { return m_taken; }
  const std::vector<StreetItem>& OtherStreets() const { return m_other_streets; }
  const std::vector<float>& Rectangles() const { return m_rectangles; }
  bool SignpostInfo() const { return m_signpost_info; }
  const RouteCursorPtr& Cursor() const { return m_cursor; }

 private:
  // The map object of an element, looked up in the engine once: one junction asks for the same few objects many
  // times (speed indexes, types, countries). A reference stays valid until the next AnalyseJunction.
  const StreetObject& CachedObject(int32_t element_id) const;
  // The incoming street's object, read when first asked for: most junctions need no more of it than its type.
  const StreetObject& IncomingObject() const;
  // The map object type of a street: the one the route cursor kept on the item, else the object's.
  uint32_t TypeOf(const StreetItem& item) const;
  // The street type ("A", "B", "S") of the last analysis is worked out when read: most junctions never show it.
  // Each analysis that sets it from its incoming street owes it (oldest first); the newest that can be worked out
  // gives it, as each would have overwritten the one before.
  void OweStreetType(const StreetItem& incoming) { m_street_types_owed.push_back(incoming); }
  void SetStreetType(const char16_t* type) {
    m_street_types_owed.clear();
    m_street_type = type;
  }
  const std::u16string& ResolvedStreetType() const;
  // StreetType of `item` with its own object; false (nothing written) when the map has no such object.
  bool StreetTypeOf(const StreetItem& item, std::u16string& type) const;
  std::u16string Setting(std::u16string_view key) const { return Lookup(m_properties, key); }
  bool AnalyseSpecialSituation(const StreetItem& incoming);
  void ChooseJunctionKind(const StreetItem& incoming);
  bool AnalyseHighway(const StreetItem& incoming);
  bool AnalyseHighwayCrossing(const StreetItem& incoming);
  bool DetectFork(const StreetItem& incoming);
  static std::u16string ForkKind(const StreetItem& item);
  bool AnalyseJunctionAttributes(const StreetItem& incoming);
  bool AnalyseGeometry(const StreetItem& incoming);
  bool AnalyseGeometricSetting(const StreetItem& incoming);
  void SetGeometricSetting3();
  void SetUTurnValues(const std::u16string& side, const StreetItem& incoming);
  // The first item after `c`'s current one that has none of `bits`; false when the route ends first.
  bool SkipFollowing(RouteCursorPtr& c, uint32_t bits) const;
  float AngleTo(const StreetItem& a, const StreetItem& b) const;
  // The shape of `item` as the analyser's cursor gives it, fetched once per junction: a junction measures the angle
  // between the same few streets many times.
  const std::vector<GeoPoint>& ShapeOf(const StreetItem& item) const;
  std::u16string SignpostText();
  std::u16string NextDirection(const StreetItem& item);

  RouteResult m_route;
  RouteCursorPtr m_cursor;
  std::unique_ptr<StreetObjectSource> m_objects;
  mutable std::unordered_map<int32_t, StreetObject> m_object_cache;
  mutable std::unordered_map<int32_t, uint32_t> m_type_cache;  // types of elements not in m_object_cache
  double m_speed_index_tolerance = 0.0;
  // "LookLikeBifurcation_AngleRange_From", "..._To" and "LookLikeBifurcation_AngleInBetween", read by Configure.
  float m_look_like_bifurcation[3] = {-40.0f, 40.0f, 30.0f};
  mutable const StreetObject* m_incoming_object = nullptr;  // in m_object_cache once read
  KeyedTable m_properties;
  // The signposts of the last item that has any, keyed by the element they point to; read from the map only when
  // an advice asks for them (m_signposts_element is the item, 0 once read).
  std::map<uint32_t, Signpost> m_signposts;
  int32_t m_signposts_element = 0;
  StreetItem m_incoming;
  StreetItem m_taken;
  std::vector<StreetItem> m_other_streets;
  std::vector<StreetItem> m_junction_streets;
  struct CachedShape {
    int32_t element_id = 0;
    GeoPoint start;
    std::vector<GeoPoint> points;
  };
  // The shapes asked for since the cursor last moved (a deque: references stay valid while it grows).
  mutable std::deque<CachedShape> m_shapes;
  int32_t m_destination_form = 1;
  int32_t m_destination_element = 0;
  std::u16string m_destination_name;
  int32_t m_icon_code = -1;
  std::vector<int32_t> m_destination_elements;
  uint32_t m_length_sum = 0;
  uint32_t m_duration_sum = 0;
  bool m_taken_is_part_of_destination = false;
  bool m_signpost_info = true;
  bool m_was_on_highway = false;
  TurnSectors m_sectors;
  std::u16string m_direction;
  float m_angle = 0.0f;
  std::u16string m_driving_side;
  float m_gs1[2] = {};
  float m_gs2[2] = {};
  int32_t m_angle_threshold = 0;
  std::u16string m_kind;
  // Condition values.
  std::u16string m_fork_type;
  std::u16string m_fork_found;
  std::u16string m_kind_of_taken;
  std::u16string m_relative_direction;
  std::u16string m_second_relative_direction;
  std::u16string m_route_number_ahead;
  mutable std::u16string m_street_type;
  mutable std::vector<StreetItem> m_street_types_owed;
  std::u16string m_speed_index_comparison;
  std::u16string m_bigger_angle;
  std::u16string m_more_than_four_exits;
  std::u16string m_taken_in_roundabout;
  std::u16string m_dead_end;
  std::u16string m_angle_in_gs1;
  std::u16string m_angle_in_gs2;
  std::u16string m_absolute_straight_ahead;
  std::u16string m_priority_street;
  std::u16string m_approaching_destination;
  bool m_has_next = false;
  std::vector<float> m_rectangles;
};

}  // namespace guidance
