// The junction analyser over scripted routes: each junction is a handful of items with shapes and map objects, and
// the table of cases says which kind and condition values the analysis must find.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "handheld/guidance/junction_analyser.h"
#include "handheld/guidance/tests/scripted_route.h"
#include "platform/kernel/codepage.h"

namespace guidance {
namespace {

using guidance_test::ScriptedCursor;
using guidance_test::ScriptedStep;
using guidance_test::TableObjects;

// Converts to UTF-8 so that a failed comparison prints readable text.
std::string S(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Angles are signed degrees: 0 is straight ahead, right is positive and left is negative. On the
// left, "min" is the bound nearer to zero, as in -60 to -135. The return range from -170 to 170
// runs across 180, so it cannot be tested as a plain min to max interval.
KeyedTable General() {
  KeyedTable general;
  auto set = [&](const char16_t* key, const char16_t* value) { general.emplace(key, value); };
  set(u"minAngleStraightAhead", u"-30");
  set(u"maxAngleStraightAhead", u"30");
  set(u"minAngleSlightRight", u"30");
  set(u"maxAngleSlightRight", u"60");
  set(u"minAngleToTheRight", u"60");
  set(u"maxAngleToTheRight", u"135");
  set(u"minAngleHardRight", u"135");
  set(u"maxAngleHardRight", u"170");
  set(u"minAngleReturn", u"-170");
  set(u"maxAngleReturn", u"170");
  set(u"minAngleHardLeft", u"-135");
  set(u"maxAngleHardLeft", u"-170");
  set(u"minAngleToTheLeft", u"-60");
  set(u"maxAngleToTheLeft", u"-135");
  set(u"minAngleSlightLeft", u"-30");
  set(u"maxAngleSlightLeft", u"-60");
  set(u"minAngleGS1", u"-15");
  set(u"maxAngleGS1", u"15");
  set(u"minAngleGS2", u"-30");
  set(u"maxAngleGS2", u"30");
  set(u"SignPostInfo", u"yes");
  set(u"SpeedIndexTolerance", u"1");
  set(u"England.Drivingside", u"Left");
  set(u"Germany.RoadA", u"A ");
  set(u"Germany.RoadB", u"B ");
  return general;
}

// Points around a junction at (8.4, 49.0); offsets in thousandths of a degree.
GeoPoint P(float dx, float dy) { return GeoPoint{8.4f + dx * 0.001f, 49.0f + dy * 0.001f}; }

// The shape needs at least one point, because the start is taken from its front. That copy must be
// made before the shape is moved into the item.
RouteItem Item(int32_t id, std::vector<GeoPoint> shape, uint32_t attributes = 0, int32_t length = 100) {
  RouteItem item;
  item.start = shape.front();
  item.link_id = id;
  item.length = length;
  item.travel_time = 10;
  item.attributes = attributes;
  item.shape = std::move(shape);
  return item;
}

// An empty name leaves the list of names empty instead of storing an empty string; this is how the
// tests build nameless streets such as motorways and ramps.
StreetObject Object(uint32_t type, std::u16string name = u"Hauptstra\u00DFe", uint16_t country = 17,
                    std::vector<std::u16string> numbers = {}) {
  StreetObject object;
  object.present = true;
  object.type = type;
  object.country = country;
  if (!name.empty()) object.names.push_back(name);
  object.route_numbers = std::move(numbers);
  return object;
}

// One junction: the route's items (the analysed one first), their branches and objects.
struct Junction {
  // The step after the junction carries the street taken, and its list "first" holds the other
  // streets that meet there. A branch to be tested therefore goes into steps[1], not into the
  // incoming step.
  std::vector<ScriptedStep> steps;
  TableObjects objects;
  KeyedTable general = General();

  // The analyser gets its own copies of the steps and the map objects. Changing them in the
  // Junction afterwards has no effect on an analyser already built, so tests that alter a junction
  // call this again.
  std::unique_ptr<JunctionAnalyser> Analyser() const {
    auto analyser = std::make_unique<JunctionAnalyser>();
    analyser->Configure(general);
    analyser->SetObjectSource(std::make_unique<TableObjects>(objects));
    RouteResult route;
    route.kind = RouteResultKind::kFound;
    auto shared = std::make_shared<const std::vector<ScriptedStep>>(steps);
    route.route = RouteCursorPtr(new ScriptedCursor(shared, 0));
    analyser->SetRoute(route);
    return analyser;
  }
};

// These link ids tie the route to the map: the same id is used in an item and as the key of its
// object. An id missing from the objects stands for a street without map data.
constexpr int32_t kIn = 1, kTaken = 2, kOther = 3, kAfter = 4, kSecondOther = 5;

// From the south into the junction.
RouteItem Incoming(uint32_t attributes = 0) { return Item(kIn, {P(0, -2), P(0, -1), P(0, 0)}, attributes); }

// The incoming street heads north and ends at the origin. The route turns west, the other street
// goes east, and nothing leads straight on. The turn is about -90 degrees, inside the -60 to -135
// range for left. All streets have the same type, so only geometry decides; many cases start from
// this and change one thing.
Junction TJunction() {
  Junction j;
  RouteItem east = Item(kOther, {P(0, 0), P(1, 0)});
  j.steps = {{Incoming(), {}, {}}, {Item(kTaken, {P(0, 0), P(-1, 0)}), {east}, {}}};
  j.objects.objects = {{kIn, Object(1060)}, {kTaken, Object(1060)}, {kOther, Object(1060)}};
  return j;
}

struct Expected {
  std::u16string condition;
  std::u16string value;
};

// The kind has to be asked for first, since the condition values describe the junction analysed
// last. Each call builds a fresh analyser, so no case sees state from another.
void ExpectKind(const Junction& junction, const std::u16string& kind, const std::vector<Expected>& values,
                const char* what) {
  auto analyser = junction.Analyser();
  EXPECT_EQ(S(analyser->AnalyseJunction(StreetItem::From(junction.steps[0].item))), S(kind)) << what;
  for (const Expected& expected : values) {
    EXPECT_EQ(S(analyser->GetConditionValue(expected.condition)), S(expected.value)) << what << " " << S(expected.condition);
  }
}

TEST(JunctionAnalysis, KindsAndConditionValuesOfScriptedJunctions) {
  ExpectKind(TJunction(), u"T_Street", {{u"Relative_Direction_Of_TS", u"Left"}, {u"ForkType", u""}}, "T left");

  {  // The route ends on the incoming street.
    Junction j = TJunction();
    // Only the incoming street remains. With no further item there is no street to turn into, and
    // the junction becomes the destination.
    j.steps.resize(1);
    auto analyser = j.Analyser();
    EXPECT_EQ(S(analyser->AnalyseJunction(StreetItem::From(j.steps[0].item))), "Destination");
    EXPECT_EQ(S(analyser->GetConditionValue(u"Kind_Of_Approaching_Destination")), "IS_Is_Part_Of_DS");
    EXPECT_EQ(analyser->IconCode(), 31);
    EXPECT_FALSE(analyser->HasNext());
  }
  {  // Inside a roundabout, leaving it.
    Junction j = TJunction();
    // Only the incoming piece carries the roundabout bit and the street taken does not. That is
    // what makes this an exit, and why TS_Is_Part_Of_Roundabout is False.
    j.steps[0].item.attributes = street_bits::kRoundabout;
    ExpectKind(j, u"Roundabouts", {{u"TS_Is_Part_Of_Roundabout", u"False"}, {u"More_Than_4Exits", u"True"}},
               "roundabout");
  }
  {  // A motorway with an exit ramp to a primary road.
    Junction j;
    RouteItem motorway_on = Item(kOther, {P(0, 0), P(0, 2)});
    j.steps = {{Incoming(), {}, {}},
               {Item(kTaken, {P(0, 0), P(0.5f, 1)}, street_bits::kSlipRoad), {motorway_on}, {}},
               {Item(kAfter, {P(0.5f, 1), P(2, 1)}), {}, {}}};
    j.objects.objects = {{kIn, Object(1010, u"", 17, {u"A 9"})}, {kTaken, Object(1020, u"")},
                         {kOther, Object(1010, u"", 17, {u"A 9"})}, {kAfter, Object(1030, u"Bayreuther Stra\u00DFe")}};
    // The ramp leaves at less than 30 degrees, which the angle table counts as straight ahead. The
    // expected answer is still Right, since the motorway itself continues straight on to the left
    // of the ramp.
    ExpectKind(j, u"LeavingHighway", {{u"Relative_Direction_Of_TS", u"Right"}}, "exit");
  }
  {  // An interchange: motorway on, a second motorway off.
    Junction j;
    RouteItem straight_on = Item(kOther, {P(0, 0), P(0, 2)});
    j.steps = {{Incoming(), {}, {}}, {Item(kTaken, {P(0, 0), P(1, 1)}), {straight_on}, {}}};
    j.objects.objects = {{kIn, Object(1010, u"")}, {kTaken, Object(1010, u"")}, {kOther, Object(1010, u"")}};
    ExpectKind(j, u"HighwayCrossings1", {{u"Kind_Of_TS", u"Highway"}, {u"Bifurcation", u"No"}}, "interchange");
    // Only ramps branch off a motorway that goes on: nothing to announce.
    j.steps[1].first[0].attributes = street_bits::kSlipRoad;
    // The branch must look like a ramp in both places, the slip road bit of the item and the type
    // of its map object. The street taken stays a motorway.
    j.objects.objects[kOther] = Object(1020, u"");
    ExpectKind(j, u"IgnoreJunction", {}, "passing an exit");
  }
  {  // A fork marked in the attribute words.
    Junction j = TJunction();
    j.steps[0].item.attributes = 0x20u << street_bits::kBifurcationShift;
    j.steps[1].item.attributes = 0x04u << street_bits::kBifurcationShift;
    ExpectKind(j, u"Bifurcation", {{u"ForkType", u"Multiple_Fork"}, {u"Relative_Direction_Of_TS", u"Left"}},
               "multiple fork");
    // Only the value of the incoming street changes, from 0x20 to 0x02, while the target keeps
    // 0x04. The kind stays the same and ForkType alone moves from multiple to simple.
    j.steps[0].item.attributes = 0x02u << street_bits::kBifurcationShift;
    ExpectKind(j, u"Bifurcation", {{u"ForkType", u"Simple_Fork"}}, "simple fork");
  }
  {  // Turning back onto the same street (a dead end without other streets).
    Junction j;
    // The second item has the link id of the first and runs back south, so the route re-enters the
    // street it came from. Country 48 gives the driving side Left, the value set for England in
    // General().
    j.steps = {{Incoming(), {}, {}}, {Item(kIn, {P(0, 0), P(0, -1)}), {}, {}}};
    j.objects.objects = {{kIn, Object(1060, u"Sackgasse", 48)}};
    ExpectKind(j, u"UTurn", {{u"DrivingSide_Of_Road", u"Left"}, {u"TS_Is_DeadEndStreet", u"True"}}, "u-turn");
    j.objects.objects.clear();  // no country: no special situation, the geometry decides
    auto analyser = j.Analyser();
    EXPECT_NE(S(analyser->AnalyseJunction(StreetItem::From(j.steps[0].item))), "UTurn");
  }
  {  // A priority road bending left.
    Junction j = TJunction();
    // Both streets need a priority value. The same T without them is a plain T_Street, as the
    // first case shows, so the marks take precedence over the geometry.
    j.steps[0].item.attributes = 2u << street_bits::kPriorityShift;
    j.steps[1].item.attributes = 4u << street_bits::kPriorityShift;
    ExpectKind(j, u"Priority_Manoeuvre",
               {{u"TS_Is_PriorityStreet", u"True"}, {u"Absolute_Direction_Of_TS_Is_StraightAhead", u"False"},
                {u"StreetType", u"S"}},
               "priority");
  }
  {  // Two equal roads in a Y: the taken branch has the bigger angle.
    Junction j;
    RouteItem right = Item(kOther, {P(0, 0), P(0.1f, 1)});
    // Both branches lie within the straight-ahead range. On the plain grid the one taken is about
    // 14 degrees to the left and the other about 6 to the right, so neither is a clear turn, and
    // the larger angle belongs to the street taken.
    j.steps = {{Incoming(), {}, {}}, {Item(kTaken, {P(0, 0), P(-0.25f, 1)}), {right}, {}}};
    j.objects.objects = {{kIn, Object(1040)}, {kTaken, Object(1040)}, {kOther, Object(1040)}};
    ExpectKind(j, u"Look_Like_Bifurcation",
               {{u"Relative_Direction_Of_TS", u"Left"}, {u"TS_Has_Bigger_Angle_To_SAD", u"True"},
                {u"SI_Of_TS_Compared_To_Other_Streets", u"Equal"}},
               "look-like fork");
  }
  {  // A main road straight on, a residential side road to the right taken.
    Junction j;
    RouteItem main_on = Item(kOther, {P(0, 0), P(0, 1)});
    // The right turn of about 90 degrees is far outside the GS2 range of -30 to 30. Type 1060
    // ranks below type 1030, hence Lower: a larger type number means a lesser road here.
    j.steps = {{Incoming(), {}, {}}, {Item(kTaken, {P(0, 0), P(1, 0)}), {main_on}, {main_on}}};
    j.objects.objects = {{kIn, Object(1030)}, {kTaken, Object(1060)}, {kOther, Object(1030)}};
    ExpectKind(j, u"Geometric_Setting_2",
               {{u"Angle_Of_TS_Is_Within_GS2Range", u"False"}, {u"SI_Of_TS_Compared_To_Other_Streets", u"Lower"}},
               "side road");
  }
  {  // A crossroads of equal streets, straight on.
    Junction j;
    RouteItem east = Item(kOther, {P(0, 0), P(1, 0)});
    RouteItem west = Item(kSecondOther, {P(0, 0), P(-1, 0)});
    j.steps = {{Incoming(), {}, {}}, {Item(kTaken, {P(0, 0), P(0, 1)}), {east, west}, {}}};
    j.objects.objects = {{kIn, Object(1060)}, {kTaken, Object(1060)}, {kOther, Object(1060)}, {kSecondOther, Object(1060)}};
    ExpectKind(j, u"Geometric_Setting_3", {{u"Absolute_Direction_Of_TS_Is_StraightAhead", u"True"}}, "crossroads");
  }
  {  // Two pieces of one street meeting with no other street: passing through.
    Junction j;
    // The second piece has another link id, but no other street meets it there, so the driver has
    // no choice to make.
    j.steps = {{Incoming(), {}, {}}, {Item(kTaken, {P(0, 0), P(0.3f, 1)}), {}, {}}};
    j.objects.objects = {{kIn, Object(1060)}, {kTaken, Object(1060)}};
    ExpectKind(j, u"IgnoreJunction", {}, "bend");
  }
  {  // Shapes whose points all coincide give no turn at all.
    Junction j = TJunction();
    // Without two distinct points the incoming street has no heading, and no turn angle can be
    // derived from it. The rest is still the T junction that otherwise gives T_Street.
    j.steps[0].item.shape = {P(0, 0), P(0, 0)};
    ExpectKind(j, u"IgnoreJunction", {}, "degenerate");
  }
}

TEST(JunctionAnalysis, OutOfOrderItemsGiveTheSameKinds) {
  Junction j = TJunction();
  j.steps.push_back({Item(kAfter, {P(-1, 0), P(-1, 1)}), {}, {}});
  auto analyser = j.Analyser();
  std::vector<std::string> in_order;
  for (const ScriptedStep& step : j.steps) in_order.push_back(S(analyser->AnalyseJunction(StreetItem::From(step.item))));
  EXPECT_EQ(in_order, (std::vector<std::string>{"T_Street", "IgnoreJunction", "Destination"}));
  auto second = j.Analyser();
  // A new analyser starts at the second item and then has to go back to the first. The kinds must
  // depend on the item asked for, not on the order of the calls.
  EXPECT_EQ(S(second->AnalyseJunction(StreetItem::From(j.steps[1].item))), in_order[1]);
  EXPECT_EQ(S(second->AnalyseJunction(StreetItem::From(j.steps[0].item))), in_order[0]);
  // Each analysed item adds its length, whatever the order: two calls with 100 each give 200.
  EXPECT_EQ(second->LengthSum(), 200u);
}

TEST(JunctionAnalysis, AdviceFieldTexts) {
  Junction j = TJunction();
  j.steps[0].item.attributes = street_bits::kSignpostInfo | street_bits::kCity;
  j.steps[0].item.length = 1234;
  // The signpost is stored under the incoming link and names the link it leads to. The field joins
  // the exit number and the text with a bar, giving "12|Nord".
  j.objects.signposts[kIn] = {Signpost{static_cast<uint32_t>(kTaken), "12", u"Nord"}};
  j.objects.objects[kTaken] = Object(1060, u"Marktstra\u00DFe");
  auto analyser = j.Analyser();
  analyser->AnalyseJunction(StreetItem::From(j.steps[0].item));
  RouteCursorPtr at_incoming = analyser->Cursor()->Rewind();
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"Length")), "1234");
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"Duration")), "10");
  // The city bit set above matters: a named street of the same type without that bit gives "S" in
  // the priority case.
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"StreetType")), "St");
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"SignpostInfo")), "12|Nord");
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"FromStreet")), "Hauptstra\u00DFe");
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"ToStreet")), "Marktstra\u00DFe");
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"NextDirection")), "Left");
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"exit_number")), "1");
  // Field names must match exactly. The trailing blank makes this an unknown field, which reads as
  // empty.
  EXPECT_EQ(S(analyser->GetItemField(at_incoming, u"Length ")), "");
  // After the analysis the cursor stands on the second and last step, so one Next() leaves the
  // route. The clone keeps the analyser's own cursor where it is.
  RouteCursorPtr past_end = analyser->Cursor()->Clone();
  past_end->Next();
  EXPECT_EQ(S(analyser->GetItemField(past_end, u"Length")), "");

  // Roundabout exits: a piece followed by another piece is not the last one.
  Junction round;
  RouteItem exit1 = Item(kOther, {P(0, 0), P(1, 0)});
  round.steps = {{Incoming(), {}, {}},
                 {Item(kTaken, {P(0, 0), P(0, 1)}, street_bits::kRoundabout), {exit1}, {}},
                 {Item(kAfter, {P(0, 1), P(-1, 1)}, street_bits::kRoundabout), {exit1}, {}},
                 {Item(kSecondOther, {P(-1, 1), P(-2, 1)}), {}, {}}};
  auto counter = round.Analyser();
  // A count is given only at the last roundabout piece, the one followed by an ordinary street. An
  // earlier piece answers -1, and a street outside any roundabout answers 1.
  EXPECT_EQ(counter->ExitNumber(StreetItem::From(round.steps[1].item)), -1);
  EXPECT_EQ(counter->ExitNumber(StreetItem::From(round.steps[2].item)), 3);
  EXPECT_EQ(counter->ExitNumber(StreetItem::From(round.steps[0].item)), 1);

  // The intersection name of a piece marked as part of an intersection.
  Junction crossing = TJunction();
  // This mark is read from the map object's road attributes, not from the attribute word of the
  // route item.
  crossing.objects.objects[kIn].road_attributes = street_bits::kIntersection;
  crossing.objects.intersection_name = u"Marktplatz";
  auto named = crossing.Analyser();
  named->AnalyseJunction(StreetItem::From(crossing.steps[0].item));
  char16_t buffer[64] = u"unchanged";
  EXPECT_TRUE(named->IntersectionName(buffer, 64));
  EXPECT_EQ(std::u16string(buffer), u"Marktplatz");
  char16_t small[5];
  // The size includes the terminator, so five units hold "Mark" and the closing zero. A name that
  // is too long is cut, not refused.
  named->IntersectionName(small, 5);
  EXPECT_EQ(std::u16string(small), u"Mark");
  char16_t secondary[8] = u"keep";
  // When there is no text, the call returns false and must leave the buffer alone; the preset
  // "keep" shows that nothing was written.
  EXPECT_FALSE(named->SecondaryText(secondary, 8));
  EXPECT_EQ(std::u16string(secondary), u"keep");
}

TEST(JunctionAnalysis, StreetProperties) {
  StreetItem item;
  // The field is compared as a whole value, not bit by bit. 0x02 and 0x20 are each a start mark,
  // but both together as 0x22 are neither a start nor a target mark.
  item.attributes = 0x22u << street_bits::kBifurcationShift;
  EXPECT_FALSE(HasStartFlag(item, FlagField::kBifurcation));
  EXPECT_FALSE(HasTargetFlag(item, FlagField::kBifurcation));
  for (uint32_t byte : {0x02u, 0x20u}) {
    item.attributes = byte << street_bits::kBifurcationShift;
    EXPECT_TRUE(HasStartFlag(item, FlagField::kBifurcation)) << byte;
  }
  EXPECT_EQ(S(StreetItemDebugText(StreetItem())), "[]");
  item.attributes = street_bits::kCity | street_bits::kSlipRoad;
  // The names come out in the function's own fixed order, with SlipRoad before City, however the
  // bits were combined.
  EXPECT_EQ(S(StreetItemDebugText(item)), "[+ SlipRoad+ City]");
  item.attributes = 0xFFFFFFFFu;
  EXPECT_EQ(StreetItemDebugText(item).size(), 198u);

  Junction j = TJunction();
  // With a tolerance of 1.5, types 1010 and 1020 count as equal (0), while 1010 and 1030 do not.
  // The answer is then 1 if the first street ranks higher and 2 if the second does, so swapping
  // the arguments swaps these two.
  j.general[u"SpeedIndexTolerance"] = u"1.5";
  j.objects.objects = {{1, Object(1010, u"", 17, {u"A 7", u"E 45"})},
                       {2, Object(1020, u"", 13, {u"A 7"})},
                       {3, Object(1030, u"")},
                       {4, Object(1010, u"")}};
  auto analyser = j.Analyser();
  StreetItem a{{}, 1}, b{{}, 2}, c{{}, 3};
  EXPECT_EQ(analyser->CompareSpeedIndex(a, b), 0);
  EXPECT_EQ(analyser->CompareSpeedIndex(a, c), 1);
  EXPECT_EQ(analyser->CompareSpeedIndex(c, a), 2);
  // The number is chosen by the country's prefix for the road class. "A 7" holds "A " and is
  // taken; "E 45" is passed over.
  EXPECT_EQ(S(analyser->RouteNumberOf(a)), "A 7");
  EXPECT_EQ(S(analyser->RouteNumberOf(b)), "");  // a B road whose number holds no "B "
  std::u16string country;
  EXPECT_TRUE(analyser->CountryOf(b, country));
  EXPECT_EQ(S(country), "Germany");
  std::u16string side;
  EXPECT_FALSE(analyser->DrivingSide(StreetItem{{}, 99}, side));

  // Street types come from the incoming object: nameless streets are "S" unless they are motorways.
  j.objects.objects[kIn] = Object(1030, u"", 17, {u"A 7"});
  auto typed = j.Analyser();
  typed->AnalyseJunction(StreetItem::From(j.steps[0].item));
  std::u16string type;
  EXPECT_TRUE(typed->StreetType(StreetItem::From(j.steps[0].item), type));
  EXPECT_EQ(S(type), "S");
  j.objects.objects[kIn] = Object(1010, u"");
  auto motorway = j.Analyser();
  motorway->AnalyseJunction(StreetItem::From(j.steps[0].item));
  EXPECT_TRUE(motorway->StreetType(StreetItem::From(j.steps[0].item), type));
  EXPECT_EQ(S(type), "A");

  // Previous items and the priority follow-up.
  StreetItem previous{{}, 77};
  EXPECT_TRUE(analyser->PreviousItem(StreetItem::From(j.steps[1].item), previous));
  EXPECT_EQ(previous.element_id, kIn);
  previous.element_id = 77;
  EXPECT_FALSE(analyser->PreviousItem(StreetItem::From(j.steps[0].item), previous));
  // Element 55 is not on the route. The call answers true and leaves the output as it was, whereas
  // the first item of the route answers false. True alone therefore does not mean that a previous
  // item was stored.
  EXPECT_TRUE(analyser->PreviousItem(StreetItem{{}, 55}, previous));
  EXPECT_EQ(previous.element_id, 77);
}

TEST(JunctionAnalysis, ConfigurationSettings) {
  KeyedTable general = General();
  // The setting is compared with exact case, so "Yes" does not switch the signpost information on,
  // unlike the "yes" in General().
  general[u"SignPostInfo"] = u"Yes";
  for (int i = 1; i <= 4; ++i) general[u"Rectangle0.Coordinates." + platform::Utf8ToUtf16(std::to_string(i))] = u"1.5";
  general[u"Rectangle1.Coordinates.1"] = u"2";
  for (int i = 1; i <= 4; ++i) general[u"Rectangle2.Coordinates." + platform::Utf8ToUtf16(std::to_string(i))] = u"3";
  JunctionAnalyser analyser;
  analyser.Configure(general);
  EXPECT_FALSE(analyser.SignpostInfo());
  // Coordinates are read in order until the first one is missing. Rectangle0 gives four values and
  // Rectangle1 gives one, which is kept; reading stops there, so Rectangle2 is never reached
  // although it is complete.
  EXPECT_EQ(analyser.Rectangles(), (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f, 2.0f}));
  // Without a route the analysis answers nothing.
  EXPECT_EQ(S(analyser.AnalyseJunction(StreetItem{{}, 1, 100})), "");
  // The length is added before the route is needed, so even an analysis that answers nothing
  // counts its 100.
  EXPECT_EQ(analyser.LengthSum(), 100u);
}

}  // namespace
}  // namespace guidance
