// The advisor over a scripted route and a small data set: the walk records the manoeuvres, the advice at the
// vehicle's position carries the distance from the vehicle and the script of the right band, and a change of the
// variant byte reloads the decision tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "handheld/guidance/advisor.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/tests/scripted_route.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"

namespace guidance {
namespace {

using guidance_test::ScriptedCursor;
using guidance_test::ScriptedStep;
using guidance_test::TableObjects;

std::string S(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

GeoPoint P(float dx, float dy) { return GeoPoint{8.4f + dx * 0.001f, 49.0f + dy * 0.001f}; }

RouteItem Item(int32_t id, std::vector<GeoPoint> shape, int32_t length) {
  RouteItem item;
  item.start = shape.front();
  item.link_id = id;
  item.length = length;
  item.travel_time = length / 10;
  item.shape = std::move(shape);
  return item;
}

StreetObject Street(const char16_t* name) {
  StreetObject object;
  object.present = true;
  object.type = 1060;
  object.country = 17;
  object.names = {name};
  return object;
}

class AdvisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSet("SOA.T_Street.Left");
    Write("SOA.csv",
          "SOA.T_Street.Left.A1;[In] {in <distance1>} [links] [abbiegen];In {in <distance1>}, turn left\r\n"
          "SOA.T_Street.Left.A2a;[In] {in <distance2>} [links] [abbiegen];In {in <distance2>}, turn left\r\n"
          "SOA.T_Street.Left.A2b;[links] [abbiegen];turn left\r\n"
          "SOA.T_Street.Left.A3;[Jetzt] [links] [abbiegen];Now turn left\r\n"
          "SOA.Other.A2a;[anders];other\r\n"
          "SOA.Destination.Reached.A3;[Ziel] [erreicht];You have reached your destination\r\n"
          "300m;[In] #300# [Metern];#300# metres\r\n");
    Write("RouteNumbers.csv", "xx0;[xx0];[xx0]\r\nxxx;[x00] [xx];[x00] [xx]\r\nx00;[x00];[x00]\r\n");
    Write("SOD.csv",
          "SOD.T_Street.Sc.d1;800;800\r\nSOD.T_Street.Sc.d2;300;300\r\nSOD.T_Street.Sc.d3;50;50\r\n"
          "SOD.Destination.Sc.d1;100;100\r\nSOD.Destination.Sc.d2;50;50\r\nSOD.Destination.Sc.d3;30;30\r\n");
    Write("General.properties",
          "minAngleStraightAhead;-30\r\nmaxAngleStraightAhead;30\r\nminAngleSlightRight;30\r\nmaxAngleSlightRight;60\r\n"
          "minAngleToTheRight;60\r\nmaxAngleToTheRight;135\r\nminAngleHardRight;135\r\nmaxAngleHardRight;170\r\n"
          "minAngleReturn;-170\r\nmaxAngleReturn;170\r\nminAngleHardLeft;-135\r\nmaxAngleHardLeft;-170\r\n"
          "minAngleToTheLeft;-60\r\nmaxAngleToTheLeft;-135\r\nminAngleSlightLeft;-30\r\nmaxAngleSlightLeft;-60\r\n"
          "Crossings;1\r\n");
    // South to north into a T-junction, then left (west) to the destination.
    RouteItem east = Item(3, {P(0, 0), P(1, 0)}, 70);
    m_steps = std::make_shared<std::vector<ScriptedStep>>(std::vector<ScriptedStep>{
        {Item(1, {P(0, -3), P(0, 0)}, 333), {}, {}}, {Item(2, {P(0, 0), P(-1, 0)}, 73), {east}, {}}});
    m_objects.objects = {{1, Street(u"S\u00FCdstra\u00DFe")}, {2, Street(u"Hauptstra\u00DFe")}, {3, Street(u"Ost")}};
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_folder / name, std::ios::binary) << bytes;
  }
  void WriteSet(const std::string& left_result) {
    Write("DecisionTables.csv",
          "Module;T_Street\r\nCondition;Relative_Direction_Of_TS\r\nValue;Left;" + left_result +
              "\r\nValue;Right;NoAdvice\r\n"
              "Module;Destination\r\nCondition;Kind_Of_Approaching_Destination\r\n"
              "Value;IS_Is_Part_Of_DS;SOA.Destination.Reached\r\nValue;Last_Item_Of_Route_Result;SOA.Destination.Reached\r\n");
  }

  std::unique_ptr<Advisor> MakeAdvisor(const GuidanceSettings& settings, PositionQueryPtr destination = {}) {
    RouteResult route;
    route.kind = RouteResultKind::kFound;
    route.destination = std::move(destination);
    route.duration = 40;
    route.route = RouteCursorPtr(new ScriptedCursor(m_steps, 0));
    return std::make_unique<Advisor>(RouteEnginePtr(), route, platform::Utf8ToUtf16(m_folder.Path() + "/"), settings,
                                     std::make_unique<TableObjects>(m_objects));
  }

  vxa_test::ScratchFolder m_folder;
  std::shared_ptr<std::vector<ScriptedStep>> m_steps;
  TableObjects m_objects;
};

TEST_F(AdvisorTest, WalkRecordsManoeuvresAndAdviceCountsFromTheVehicle) {
  GuidanceSettings settings;
  settings.sentence_column = 1;
  settings.variant = 41;
  auto advisor = MakeAdvisor(settings);
  EXPECT_EQ(advisor->Crossings(), 2);  // "Crossings" 1 is raised to 2
  // Before any CreateAdvice the first advices are there.
  ASSERT_EQ(advisor->Advices().Count(), 2);
  AdviceRecord turn, arrive;
  advisor->Advices().GetAt(0, turn);
  advisor->Advices().GetAt(1, arrive);
  EXPECT_EQ(S(turn.text), "SOA.T_Street.Left");
  EXPECT_EQ(turn.junction_element, 1);
  EXPECT_EQ(turn.next_element, 2);
  EXPECT_EQ(turn.icon, 2);
  EXPECT_EQ(turn.manoeuvre_distance, 333);
  EXPECT_EQ(turn.remaining_length, 333 + 73);
  EXPECT_EQ(S(turn.to_street.Text()), "Hauptstra\u00DFe");
  EXPECT_EQ(S(arrive.text), "SOA.Destination.Reached");
  EXPECT_EQ(arrive.next_element, -1);
  EXPECT_EQ(advisor->JunctionRecords().size(), 2u);

  // The vehicle a third of the way along the first street: about 222 m to the junction, band A2.
  GpsData position;
  position.matched = P(0, -2);
  RouteCursorPtr vehicle(new ScriptedCursor(m_steps, 0));
  AdvicePtr advice = advisor->CreateAdvice(position, vehicle, false);
  ASSERT_TRUE(advice);
  ASSERT_TRUE(advice->HasContent());
  SpokenAdvicePtr spoken = advice->CreateSpokenAdvice();
  EXPECT_NEAR(spoken->GetDistance(), 222, 2);
  EXPECT_EQ(S(spoken->GetScript()), "In [300] metres, turn left");
  EXPECT_EQ(S(spoken->GetText()), "In 300 metres, turn left");
  EXPECT_NEAR(static_cast<double>(spoken->GetRemainingLength()), 222 + 73, 2);

  // On the last item: the destination.
  position.matched = P(-0.8f, 0);
  RouteCursorPtr last(new ScriptedCursor(m_steps, 1));
  advice = advisor->CreateAdvice(position, last, false);
  ASSERT_TRUE(advice);
  EXPECT_EQ(S(advice->CreateSpokenAdvice()->GetScript()), "You have reached your destination");
  EXPECT_EQ(advice->CreateSpokenAdvice()->GetIcon(), kIconDestination);
}

// Straight on over two junctions without other streets (ignored), then left at a T-junction: the distance to the
// advice is the rest of the vehicle's item and every item up to the junction, whether the records are found by
// their place on the route or, decoded from bytes and without cursors, by walking from the vehicle.
TEST_F(AdvisorTest, DistanceCountsTheItemsUpToTheJunctionFoundByPlaceOrByWalking) {
  RouteItem east = Item(5, {P(0, 0), P(1, 0)}, 73);
  m_steps = std::make_shared<std::vector<ScriptedStep>>(std::vector<ScriptedStep>{
      {Item(1, {P(0, -5), P(0, -3)}, 222), {}, {}},
      {Item(2, {P(0, -3), P(0, -2)}, 111), {}, {}},
      {Item(3, {P(0, -2), P(0, 0)}, 222), {}, {}},
      {Item(4, {P(0, 0), P(-1, 0)}, 73), {east}, {}}});
  for (int32_t id : {3, 4, 5}) m_objects.objects[id] = Street(u"Nebenweg");
  auto advisor = MakeAdvisor(GuidanceSettings());
  ASSERT_GE(advisor->Advices().Count(), 1);
  AdviceRecord turn;
  advisor->Advices().GetAt(0, turn);
  ASSERT_EQ(S(turn.text), "SOA.T_Street.Left");
  ASSERT_EQ(turn.junction_element, 3);

  struct Case {
    int32_t item;
    GeoPoint at;
    int32_t metres;  // to the junction
  };
  const Case cases[] = {{0, P(0, -4), 111 + 111 + 222}, {1, P(0, -2.5f), 55 + 222}, {2, P(0, -1), 111}};
  const auto distances = [&](Advisor& guide) {
    std::vector<int32_t> metres;
    for (const Case& c : cases) {
      GpsData position;
      position.matched = c.at;
      AdvicePtr advice = guide.CreateAdvice(position, RouteCursorPtr(new ScriptedCursor(m_steps, c.item)), false);
      metres.push_back(advice && advice->HasContent() ? advice->Current().distance : -1);
    }
    return metres;
  };
  const std::vector<int32_t> by_place = distances(*advisor);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(by_place[i], cases[i].metres, 2) << "item " << cases[i].item;

  std::vector<uint8_t> bytes(4096);
  const size_t length = advisor->EncodeNextAdvice(bytes.data(), bytes.size());
  ASSERT_GT(length, 1u);
  ASSERT_TRUE(advisor->DecodeAdvices(bytes.data(), length));
  EXPECT_EQ(distances(*advisor), by_place);
}

// The destination's rows name their sentence with the approach suffix: the advice shows the approach (36) while the
// vehicle is on its way and the flag (31) from the last band on.
TEST_F(AdvisorTest, TheDestinationAdviceShowsTheApproachUntilItsLastBand) {
  Write("DecisionTables.csv",
        "Module;T_Street\r\nCondition;Relative_Direction_Of_TS\r\nValue;Left;SOA.T_Street.Left\r\n"
        "Module;Destination\r\nCondition;Kind_Of_Approaching_Destination\r\n"
        "Value;IS_Is_Part_Of_DS;SOA.Destination.Reached+approaching_destination\r\n"
        "Value;Last_Item_Of_Route_Result;SOA.Destination.Reached+approaching_destination\r\n");
  constexpr int32_t kIconApproachingDestination = 36;  // the suffix's icon
  GuidanceSettings settings;
  settings.sentence_column = 1;
  settings.variant = 70;
  auto advisor = MakeAdvisor(settings);
  AdviceRecord arrive;
  ASSERT_TRUE(advisor->Advices().GetAt(1, arrive));
  EXPECT_EQ(S(arrive.text), "SOA.Destination.Reached");
  EXPECT_EQ(arrive.icon, kIconApproachingDestination);

  const struct {
    float along;  // thousandths of a degree west of the junction, on the 73 m of the last street
    int32_t icon;
    std::string script;
  } cases[] = {
      {0.1f, kIconApproachingDestination, ""},  // about 66 m: no band of the destination's distances
      {0.8f, kIconDestination, "You have reached your destination"},
  };
  for (const auto& c : cases) {
    GpsData position;
    position.matched = P(-c.along, 0);
    AdvicePtr advice = advisor->CreateAdvice(position, RouteCursorPtr(new ScriptedCursor(m_steps, 1)), false);
    ASSERT_TRUE(advice);
    SpokenAdvicePtr spoken = advice->CreateSpokenAdvice();
    EXPECT_EQ(spoken->GetIcon(), c.icon) << c.along;
    EXPECT_EQ(S(spoken->GetScript()), c.script) << c.along;
  }
}

// A destination given as a street (an address without a house number): the route ends on the street, the advice
// of the turn into it announces the destination.
class StreetDestination final : public PositionQuery {
 public:
  explicit StreetDestination(int32_t element) : PositionQuery(RouteEnginePtr()), m_element(element) {}
  int32_t GetKind() const override { return static_cast<int32_t>(PositionKind::kAddress); }
  int32_t SingleElementId() const override { return m_element; }

 private:
  int32_t m_element;
};

// The turn into the destination street lies 146 m before the route's end, a junction along the street halfway.
// Whether the turn is a manoeuvre with the destination sentence appended (another street leaves the junction) or the
// destination's approach (none does), the destination is said once, and only the advice of the route's end says it
// is reached and marks it: the screen ends the guidance on the mark, which at the turn or at the junction along the
// street came 146 m or 73 m (on a real street hundreds of metres) early.
TEST_F(AdvisorTest, ATurnIntoTheDestinationStreetSaysTheDestinationOnceAndReachesItAtTheRoutesEnd) {
  Write("SOA.csv",
        "SOA.T_Street.Left.A2a;[In] {in <distance2>} [links] [abbiegen];In {in <distance2>}, turn left\r\n"
        "SOA.T_Street.Left.A2b;[links] [abbiegen];turn left\r\n"
        "SOA.Destination.Approaching.A2a;[bald] [Ziel];soon your destination\r\n"
        "SOA.Destination.Approaching.A2b;[Ziel] @;your destination @\r\n"
        "SOA.Destination.Approaching.A3;[Ziel] [erreicht] @;destination reached @\r\n"
        "SOA.Destination.Reached.A2b;[Ziel] @;your destination @\r\n"
        "SOA.Destination.Reached.A3;[Ziel] [erreicht] @;destination reached @\r\n"
        "DestinationAdvice; [dann] [Ziel] @; then your destination @\r\n"
        "AppendingDestinationAdvice; [dann] [Ziel] @; then your destination @\r\n"
        "ShortCA; [und] [dann] ; and then \r\n"
        "300m;[300] [Metern];#300# metres\r\n");
  Write("SOD.csv",
        "SOD.T_Street.Sc.d1;800;800\r\nSOD.T_Street.Sc.d2;300;300\r\nSOD.T_Street.Sc.d3;50;50\r\n"
        "SOD.Destination.Sc.d1;100;100\r\nSOD.Destination.Sc.d2;50;50\r\nSOD.Destination.Sc.d3;30;30\r\n"
        "S2S.ShortDBA;200;200\r\n");
  Write("DecisionTables.csv",
        "Module;T_Street\r\nCondition;Relative_Direction_Of_TS\r\nValue;Left;SOA.T_Street.Left\r\n"
        "Module;Destination\r\nCondition;Kind_Of_Approaching_Destination\r\n"
        "Value;IS_Is_Part_Of_DS;SOA.Destination.Reached\r\nValue;Approaching;SOA.Destination.Approaching\r\n");
  m_objects.objects[4] = Street(u"Hauptstra\u00DFe");
  m_objects.street_elements = {2, 4};
  const RouteItem east = Item(3, {P(0, 0), P(1, 0)}, 70);
  const struct {
    bool other_street;  // east of the junction
    int32_t column;
    float before;  // thousandths of a degree south of the turn, on the 333 m of the first street
    std::string script;
  } cases[] = {
      {true, 1, 2.0f, "In #300# metres, turn left then your destination "},
      {true, 0, 2.0f, "[In] [300] [Metern] [links] [abbiegen] [dann] [Ziel] "},
      {false, 1, 0.4f, "soon your destination"},
      {false, 0, 0.4f, "[bald] [Ziel]"},
      {false, 1, 0.2f, ""},  // the last band of the turn: the destination is not reached yet
  };
  int32_t variant = 80;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.other_street ? "manoeuvre" : "approach") + ", column " + std::to_string(c.column) +
                 ", " + std::to_string(c.before));
    m_steps = std::make_shared<std::vector<ScriptedStep>>(std::vector<ScriptedStep>{
        {Item(1, {P(0, -3), P(0, 0)}, 333), {}, {}},
        {Item(2, {P(0, 0), P(-1, 0)}, 73), c.other_street ? std::vector<RouteItem>{east} : std::vector<RouteItem>{}, {}},
        {Item(4, {P(-1, 0), P(-2, 0)}, 73), {}, {}}});
    GuidanceSettings settings;
    settings.sentence_column = c.column;
    settings.variant = static_cast<uint8_t>(variant++);  // a new variant loads the sentences of the column
    auto advisor = MakeAdvisor(settings, PositionQueryPtr(new StreetDestination(2)));
    GpsData position;
    position.matched = P(0, -c.before);
    AdvicePtr advice = advisor->CreateAdvice(position, RouteCursorPtr(new ScriptedCursor(m_steps, 0)), false);
    ASSERT_TRUE(advice && advice->HasContent());
    EXPECT_EQ(S(advice->Current().text), c.script);
    // Close before the junction along the street the advice is the route's end's, 88 m ahead (no sentence for its
    // band here); at the route's end the destination is reached.
    position.matched = P(-0.8f, 0);
    advice = advisor->CreateAdvice(position, RouteCursorPtr(new ScriptedCursor(m_steps, 1)), false);
    ASSERT_TRUE(advice && advice->HasContent());
    EXPECT_EQ(advice->Current().junction_element, 4);
    EXPECT_EQ(S(advice->Current().text), "");
    position.matched = P(-1.8f, 0);
    advice = advisor->CreateAdvice(position, RouteCursorPtr(new ScriptedCursor(m_steps, 2)), false);
    ASSERT_TRUE(advice && advice->HasContent());
    EXPECT_EQ(S(advice->Current().text), c.column == 1 ? "destination reached @" : "[Ziel] [erreicht] @");
  }
}

TEST_F(AdvisorTest, AChangedVariantReloadsTheDecisionTables) {
  GuidanceSettings settings;
  settings.variant = 50;
  auto first = MakeAdvisor(settings);
  AdviceRecord record;
  ASSERT_TRUE(first->Advices().GetAt(0, record));
  EXPECT_EQ(S(record.text), "SOA.T_Street.Left");

  WriteSet("SOA.Other");
  auto same_variant = MakeAdvisor(settings);  // the loaded tables stay
  ASSERT_TRUE(same_variant->Advices().GetAt(0, record));
  EXPECT_EQ(S(record.text), "SOA.T_Street.Left");
  settings.variant = 51;
  auto reloaded = MakeAdvisor(settings);
  ASSERT_TRUE(reloaded->Advices().GetAt(0, record));
  EXPECT_EQ(S(record.text), "SOA.Other");
  EXPECT_EQ(DecisionTableSet::Instance().Size(), 2u);  // the new set only, not appended behind the old one
}

// A damaged configuration changes every advice (the key is spoken, or no junction earns an advice): the loader
// names the table and the advisor says so once, however many advisors and advices follow.
TEST_F(AdvisorTest, AMissingOrEmptyTableIsReportedOnce) {
  Write("SpokenDistances.csv", "x;[x];x\r\n");
  const struct {
    const char* file;
    const char* bytes;  // nullptr: the file is removed
    const char* problem;
  } cases[] = {
      {"SOA.csv", nullptr, "SOA.csv is missing in "},
      {"SOA.csv", "", "SOA.csv is empty"},
      {"DecisionTables.csv", "", "DecisionTables.csv is empty"},
      {"DecisionTables.csv", "Comment only\r\n", "DecisionTables.csv is empty"},
      {"DecisionTables.csv", nullptr, "DecisionTables.csv is missing in "},
      {"General.properties", nullptr, "General.properties is missing in "},
  };
  GuidanceSettings settings;
  settings.variant = 60;
  auto good = MakeAdvisor(settings);
  EXPECT_TRUE(GuidanceConfiguration::Instance().Problems().empty());
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.file + std::string(": ") + damage.problem);
    SetUp();
    Write("SpokenDistances.csv", "x;[x];x\r\n");
    if (damage.bytes == nullptr) {
      std::filesystem::remove(m_folder / damage.file);
    } else {
      Write(damage.file, damage.bytes);
    }
    ++settings.variant;  // a new variant loads the configuration again
    platform::ClearDebugLog();
    auto first = MakeAdvisor(settings);
    auto second = MakeAdvisor(settings);
    first->BuildAdvices();
    ASSERT_EQ(GuidanceConfiguration::Instance().Problems().size(), 1u);
    EXPECT_NE(S(GuidanceConfiguration::Instance().Problems()[0]).find(damage.problem), std::string::npos);
    int reports = 0;
    for (const std::string& line : platform::DebugLog()) {
      if (line.find("guidance: configuration: ") != std::string::npos) {
        ++reports;
        EXPECT_NE(line.find(damage.problem), std::string::npos) << line;
      }
    }
    EXPECT_EQ(reports, 1);
  }
}

TEST_F(AdvisorTest, NoRouteGivesNoAdvice) {
  RouteResult failed;
  Advisor advisor(RouteEnginePtr(), failed, u"/nowhere/", GuidanceSettings());
  EXPECT_FALSE(advisor.BuildAdvices());
  GpsData position;
  EXPECT_FALSE(advisor.CreateAdvice(position, RouteCursorPtr(new ScriptedCursor(m_steps, 0)), false));
}

}  // namespace
}  // namespace guidance
