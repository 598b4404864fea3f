// The onboard server on a device tree laid out by the test from the grid town (made once per run by mkbasemap):
// both factories, the reopening steps, the route requests with their signals, the street block, the route state's
// direction rule, the hold-off after an automatic recalculation, the traffic receivers' reference rule, the TMC
// reader thread and destruction while the threads run.
#include "handheld/onboard/onboard_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// The folder is only read: SetUp copies it into each test's own device tree, so a test may damage
// its copy without touching the next one's.
const std::string kGridMap = SERVER_GRID_MAP;
// Two crossings of the grid town (origin 11.5, 49.9, spacing 0.004).
constexpr GeoPoint kFrom{11.504f, 49.904f};
// In crossings from the town's origin: (11.536 - 11.5) / 0.004 = 9 to the east and (49.932 - 49.9)
// / 0.004 = 8 to the north. kFrom lies at 1 and 1, so a route between the two has several links to
// walk.
constexpr GeoPoint kTo{11.536f, 49.932f};
// Crossing 5 east and 4 north, between kFrom and kTo, which splits the three-point request into
// two real legs.
constexpr GeoPoint kVia{11.520f, 49.916f};

// Copies of what the server's signals carry, taken under the listener's lock as the pages will.
struct Listener {
  HandlerList& Links() { return links; }
  void OnRoute(const RouteResult* result) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only the kind is kept, not the pointer, so nothing here depends on how long the emitted
    // result lives. The result must not be null.
    kinds.push_back(result->kind);
  }
  void OnAdvice(const guidance::AdvicePtr* advice) {
    std::lock_guard<std::mutex> lock(mutex);
    // Counts only signals that carry an advice. A null pointer or an empty AdvicePtr adds 0, so an
    // emission that clears the advice does not look like a new one.
    advices += advice != nullptr && *advice ? 1 : 0;
  }
  void OnTraffic(const std::set<uint32_t>* jams) {
    std::lock_guard<std::mutex> lock(mutex);
    traffic.push_back(*jams);
  }
  // Returns a copy made under the lock, so a test can compare it at leisure while other threads go
  // on emitting.
  std::vector<RouteResultKind> Kinds() {
    std::lock_guard<std::mutex> lock(mutex);
    return kinds;
  }
  int Advices() {
    std::lock_guard<std::mutex> lock(mutex);
    return advices;
  }
  std::mutex mutex;
  std::vector<RouteResultKind> kinds;
  int advices = 0;
  std::vector<std::set<uint32_t>> traffic;
  HandlerList links;
};

// A device root: the grid town as the dataset "\Storage Card\Maps\Grid", the program folder "\Travonix" with
// NavServer.ini and SPGPS.ini, and "\Windows" for GPS logs.
class OnboardServerTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The program_folder setting is in scope for the
  // loading of the archive binding only, not for the tests that follow.
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  // Lays out a complete, sound dataset for every test but writes no NavServer.ini: one test needs
  // it to be absent, the others call WriteSettings themselves.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kGridMap + "/maps/basemap.lvl")) << "the grid fixture is missing";
    ASSERT_FALSE(m_tree.Folder().empty());
    const fs::path dataset = m_tree.MakeFolder("Storage Card/Maps/Grid");
    fs::copy(kGridMap + "/kwa", dataset / "kwa", fs::copy_options::recursive);
    fs::copy(kGridMap + "/maps", dataset / "maps", fs::copy_options::recursive);
    // The copied grid folders bring no db folder along. Without this file the reopening would stop
    // at its address database step, as the damage test shows.
    m_tree.WriteFile("Storage Card/Maps/Grid/db/DATABASE.TXT", "[Database]\r\nUnknown Name Representation=?\r\n");
    std::string error;
    // Packs MapInfo.txt into the maps archive. A dataset without a readable archive is not listed
    // at all, so without this step every test would find zero datasets.
    ASSERT_TRUE(handheld::testing::WriteMapsArchive(
        dataset / "maps", platform::testing::ReadFileBytes(dataset / "maps" / "MapInfo.txt"), &error))
        << error;
    fs::copy_file(SPGPS_INI, m_tree.MakeFolder("Travonix") / "SPGPS.ini");
    m_tree.MakeFolder("Windows");
    m_tree.Enter();
  }
  // Pairs with the Enter at the end of SetUp.
  void TearDown() override { m_tree.Leave(); }

  fs::path Host(const std::string& device_path) const { return m_tree.Host(device_path); }

  // Must run before MakeServer, since the dataset location is built from this file. The argument
  // is the line placed under [GPS], for example "AutoLog=1". DB names the folder above the
  // datasets, so the server has to find Grid by searching.
  void WriteSettings(const std::string& gps = "AutoLog=0") {
    m_tree.WriteFile("Travonix/NavServer.ini",
              "[Properties]\r\nLanguage=1\r\nLanguageNative=English\r\nDBVersion=v4.0\r\n[GPS]\r\n" + gps +
                  "\r\n[Vantok]\r\nDB=\\Storage Card\\Maps\r\n");
  }

  RouteEnginePtr Engine() {
    LevelEnginePtr engine = CreateLevelEngine(4096);
    return RouteEnginePtr(engine);
  }

  // Each call gives an independent server with an engine of its own, so a test can create one
  // after another on the same device tree.
  Onboard::IOnboardServerPtr MakeServer() {
    return CreateIOnboardServer(Engine(), CreateDatasetLocation(NavServerIniPath()));
  }

  // Reaches the parts that the interface does not offer, such as ReopenSteps and Route. The cast
  // is not checked at run time: it holds only while the factory creates a server::OnboardServer,
  // and the pointer must not be empty.
  static server::OnboardServer& Of(const Onboard::IOnboardServerPtr& server) {
    return static_cast<server::OnboardServer&>(*server);
  }

  // A route from kFrom to kTo calculated through the server's own factories.
  static RouteResult RouteThrough(Onboard::IOnboardServer& server, GeoPoint from, GeoPoint to) {
    // This request leaves the route state alone, which is why tests use it first to learn the
    // links of a route and then place a vehicle on one of them for CalculateRoute.
    return server.CalculateRouteBetween(server.CreateRoutePointFromValues(from, -1),
                                        server.CreateRoutePointFromValues(to, -1), nullptr);
  }

  // The matched position on the first shape segment of the route's current link, heading `offset` degrees off
  // the segment's bearing.
  static GpsData OnLink(const RouteItem& link, size_t segment, double offset) {
    // The segment index must be at least one below the number of shape points, because the point
    // after it is read too.
    GpsData position;
    position.Clear();
    const GeoPoint a = link.shape[segment];
    const GeoPoint b = link.shape[segment + 1];
    position.matched = a + (b - a) * 0.5f;
    position.segment_a = a;
    position.segment_b = b;
    position.segment_id = link.link_id;
    // The sum is brought back into one turn by a single correction, enough for the small offsets
    // used here: a bearing of 2 with an offset of -6 gives -4 and then 356.
    double direction = FlatBearing(a, b) + offset;
    if (direction < 0) direction += 360.0;
    if (direction >= 360.0) direction -= 360.0;
    // Rounding to whole degrees shifts the heading by up to half a degree. Offsets of 4 and 6
    // therefore stay on their own sides of the 5 degree limit, at no more than 4.5 and no less
    // than 5.5.
    position.direction = static_cast<int16_t>(std::lround(direction));
    return position;
  }

  // Kept apart from its test so that each start value gets a fresh clock and server, and a failed
  // ASSERT ends only that one run.
  void HoldOffFrom(uint64_t start);

  handheld::testing::DeviceTree m_tree{"onboard_server_test"};
};

// Both factories must give a usable server even with an empty engine: requests answer with
// kNoNetwork, false or an empty value instead of failing.
TEST_F(OnboardServerTest, WithoutEngineEveryOperationAnswersEmpty) {
  WriteSettings();
  for (Onboard::IOnboardServerPtr server :
       {CreateIOnboardServer(RouteEnginePtr()),
        CreateIOnboardServer(RouteEnginePtr(), CreateDatasetLocation(NavServerIniPath()))}) {
    ASSERT_TRUE(server);
    GpsData start;
    start.Clear();
    EXPECT_EQ(server->CalculateRoute(&start, PositionQueryPtr(), false, nullptr).kind, RouteResultKind::kNoNetwork);
    EXPECT_EQ(server->CalculateRouteBetween(PositionQueryPtr(), PositionQueryPtr(), nullptr).kind, RouteResultKind::kNoNetwork);
    EXPECT_TRUE(server->CalculateMultiLeg({PositionQueryPtr(), PositionQueryPtr()}, nullptr).empty());
    EXPECT_TRUE(server->RecalculateRoute(500, nullptr, true).empty());
    EXPECT_FALSE(server->OpenNetwork(u"\\x.rd"));
    EXPECT_FALSE(server->SetElementMark({1}, 4));
    EXPECT_FALSE(server->SetElementValue({1}, 4));
    EXPECT_FALSE(server->RemoveElementMarks({1}));
    EXPECT_FALSE(server->CreateRoutePointFromValues(kFrom, -1));
    EXPECT_FALSE(server->CreateRoutePointFromValue(1));
    EXPECT_FALSE(server->GetAdvice());
    EXPECT_FALSE(server->GetDatasets());
    EXPECT_FALSE(server->QueryRetrievalEngine());
    EXPECT_FALSE(server->GetTmcManager());
    EXPECT_FALSE(server->GetTmcReceiver());
    EXPECT_FALSE(server->UseAlternativeGpsReceiver());
    EXPECT_FALSE(server->DetectGpsPort(1));
    // These three return nothing, so the check is simply that they come back without an engine.
    server->DropAlternativeGpsReceiver();
    server->UseTrafficMessages(false);
    server->StopNavigation();
    // The list itself is never null here, even when it holds nothing; other tests dereference it
    // without asking.
    EXPECT_TRUE(server->GetDatasetList());
  }
}

TEST_F(OnboardServerTest, OpensTheCurrentDatasetStepByStepAndCreatesMissingSettings) {
  // No NavServer.ini yet: the locator's file inside the device root is created on first read.
  ASSERT_FALSE(fs::exists(Host("Travonix/NavServer.ini")));
  {
    Onboard::IOnboardServerPtr server = MakeServer();
    ASSERT_TRUE(server);
    EXPECT_TRUE(fs::exists(Host("Travonix/NavServer.ini")));
    // Without [Vantok] DB nothing is found: the network step says why and the rest stays closed.
    const std::vector<std::string> steps = Of(server).ReopenSteps();
    // One line only: a failed network step ends the reopening, so the address database, map and
    // traffic steps leave no line.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NE(steps[0].find("network: no *.rd"), std::string::npos) << steps[0];
    EXPECT_TRUE(server->GetDatasetList()->empty());
  }
  // Replaces the file created above. The first server has already gone with its block, so the two
  // never share the settings.
  WriteSettings();
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  EXPECT_EQ(server->GetLanguage(), 1);
  ASSERT_EQ(server->GetDatasetList()->size(), 1u);
  EXPECT_TRUE(server->GetDatasetList()->front()->IsCurrent());
  const std::vector<std::string> steps = Of(server).ReopenSteps();
  ASSERT_EQ(steps.size(), 4u) << (steps.empty() ? "" : steps.back());
  // rfind with position 0 looks at the start of the string only, so this is a prefix test. The
  // rest of each line may vary without breaking the test.
  EXPECT_EQ(steps[0].rfind("network: opened", 0), 0u) << steps[0];
  EXPECT_EQ(steps[1].rfind("address database: opened", 0), 0u) << steps[1];
  EXPECT_EQ(steps[2].rfind("map: opened", 0), 0u) << steps[2];
  EXPECT_EQ(steps[3].rfind("traffic tables:", 0), 0u) << steps[3];
  EXPECT_TRUE(server->GetDatasets() && server->GetDatasets()->IsOpen());
  EXPECT_TRUE(server->QueryRetrievalEngine());
  // This is the dataset's only .rd file, the one the network step has just opened; asking for it
  // again is answered with false.
  EXPECT_FALSE(server->OpenNetwork(u"\\Storage Card\\Maps\\Grid\\kwa\\mapa.rd"));
  // Selecting the current dataset again reopens nothing.
  EXPECT_FALSE(server->GetDatasetList()->front()->Select());
}

TEST_F(OnboardServerTest, RouteRequestsEmitTheRouteSignalAndOnlyCalculateRouteChangesTheRouteState) {
  WriteSettings();
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  Listener listener;
  server->route.Connect(&listener, &Listener::OnRoute);

  // Between two points: the route signal, the route state untouched.
  const RouteResult between = RouteThrough(*server, kFrom, kTo);
  ASSERT_EQ(between.kind, RouteResultKind::kFound);
  EXPECT_GT(between.length, 0);
  EXPECT_FALSE(Of(server).Route()->GetRoute());
  // Connected just before the request, the listener has exactly one signal. The counts below build
  // on it: 1 here, 3 after two legs, 4 after the user's request, 5 after the failed one.
  EXPECT_EQ(listener.Kinds(), (std::vector<RouteResultKind>{RouteResultKind::kFound}));

  // Three points: one signal per leg, in order; still no route state.
  const std::vector<RouteResult> legs = server->CalculateMultiLeg(
      {server->CreateRoutePointFromValues(kFrom, -1), server->CreateRoutePointFromValues(kVia, -1),
       server->CreateRoutePointFromValues(kTo, -1)},
      nullptr);
  ASSERT_EQ(legs.size(), 2u);
  EXPECT_EQ(listener.Kinds().size(), 3u);
  EXPECT_FALSE(Of(server).Route()->GetRoute());

  // The user's request from a vehicle on the first link of the route: the route state follows it.
  RouteCursorPtr first = between.route->Rewind();
  ASSERT_TRUE(first && first->IsValid());
  // The request needs a vehicle on the route, so it is placed in the middle of the first segment,
  // heading exactly along it.
  const GpsData vehicle = OnLink(first->Current(), 0, 0.0);
  const RouteResult calculated =
      server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kTo, -1), false, nullptr);
  EXPECT_EQ(calculated.kind, RouteResultKind::kFound);
  EXPECT_EQ(listener.Kinds().back(), RouteResultKind::kFound);
  EXPECT_EQ(listener.Kinds().size(), 4u);
  RouteCursorPtr held = Of(server).Route()->GetRoute();
  ASSERT_TRUE(held && held->IsValid());

  // A calculation that fails still replaces the route and emits its kind.
  const RouteResult failed = server->CalculateRoute(&vehicle, PositionQueryPtr(), false, nullptr);
  // An empty destination is what makes the calculation fail. The exact kind is left open; it only
  // has to be the same in the answer and in the signal.
  EXPECT_NE(failed.kind, RouteResultKind::kFound);
  EXPECT_EQ(listener.Kinds().back(), failed.kind);
  EXPECT_FALSE(Of(server).Route()->GetRoute());

  // Stopping: no route, no advice, no further route signal.
  server->StopNavigation();
  EXPECT_FALSE(server->GetAdvice());
  // Still the 5 signals from before, so stopping cannot be told from the route signal.
  EXPECT_EQ(listener.Kinds().size(), 5u);
  // The listener is declared after the server and is destroyed before it, so it must be
  // disconnected first or the server could signal an object that is gone.
  server->route.DisconnectReceiver(&listener);
}

// Drives a RouteState of its own rather than the server's, so that positions come only from this
// test and each signal can be counted right after the call.
TEST_F(OnboardServerTest, RouteStateFollowsTheDirectionOfTravelWithinFiveDegrees) {
  WriteSettings();
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  const RouteResult result = RouteThrough(*server, kFrom, kTo);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  RouteCursorPtr cursor = result.route->Rewind();
  ASSERT_TRUE(cursor);
  cursor->Next();
  ASSERT_TRUE(cursor->IsValid());
  // The second link is used so that progress means finding the vehicle further along the route
  // than its start.
  const RouteItem second = cursor->Current();
  ASSERT_GE(second.shape.size(), 2u);

  // Needs no lock, unlike Listener: the signals arrive on the test's own thread, inside
  // OnPosition.
  struct Counter {
    HandlerList& Links() { return links; }
    void OnProgress(const RouteCursorPtr* at, const GpsData*) {
      ++progress;
      link = (*at)->Current().link_id;
    }
    void OnOffRoute() { ++off_route; }
    int progress = 0;
    int off_route = 0;
    int32_t link = -1;
    HandlerList links;
  };
  server::RouteState state;
  Counter counter;
  state.progress.Connect(&counter, &Counter::OnProgress);
  state.off_route.Connect(&counter, &Counter::OnOffRoute);
  state.SetRoute(result);

  struct Case {
    double offset;
    int progress;
    int off_route;
  };
  // 4 degrees off the link's bearing is travel along it; 6 degrees is off the route.
  for (const Case& c : {Case{4.0, 1, 0}, Case{-4.0, 1, 0}, Case{6.0, 0, 1}, Case{-6.0, 0, 1}}) {
    counter.progress = counter.off_route = 0;
    GpsData position = OnLink(second, 0, c.offset);
    // A fresh point each time: the same matched point twice is ignored.
    position.matched.y += static_cast<float>(c.offset) * 1e-6f;
    // Neighbouring float values near latitude 49.9 lie about 3.8e-6 apart, so the shift of 4e-6
    // still moves the point by one step. A much smaller one would be rounded away and the point
    // ignored as a repeat.
    state.OnPosition(&position);
    EXPECT_EQ(counter.progress, c.progress) << c.offset;
    EXPECT_EQ(counter.off_route, c.off_route) << c.offset;
    state.OnPosition(&position);
    // The sum stays at 1 from the first call. A second signal of either sort would make it 2.
    EXPECT_EQ(counter.progress + counter.off_route, 1) << "the same point twice";
  }
  // Only progress writes the link, so this is the value from the last case on the route; the
  // off-route cases leave it as it was.
  EXPECT_EQ(counter.link, second.link_id);
  // Unmatched positions are ignored.
  GpsData unmatched;
  unmatched.Clear();
  counter.progress = counter.off_route = 0;
  state.OnPosition(&unmatched);
  EXPECT_EQ(counter.progress + counter.off_route, 0);
  // Bearings across north.
  EXPECT_TRUE(server::RouteState::DirectionMatches(358.0, 2.0));
  EXPECT_TRUE(server::RouteState::DirectionMatches(2.0, 358.0));
  // The gap is taken the short way round: 358 to 2 is 4 degrees and matches, while 357 to 2 is
  // exactly 5 and does not. The limit itself is thus already off the route.
  EXPECT_FALSE(server::RouteState::DirectionMatches(357.0, 2.0));
  // A destination without a route (a failed calculation) makes every new position off the route.
  RouteResult failed;
  failed.destination = result.destination;
  state.SetRoute(failed);
  GpsData elsewhere = OnLink(second, 0, 0.0);
  elsewhere.matched.x += 1e-5f;
  counter.progress = counter.off_route = 0;
  // The heading fits the link perfectly, so the off-route signal can only come from the absent
  // route.
  state.OnPosition(&elsewhere);
  EXPECT_EQ(counter.off_route, 1);
  state.progress.DisconnectReceiver(&counter);
  state.off_route.DisconnectReceiver(&counter);
}

TEST_F(OnboardServerTest, NoAdviceOrRecalculationWithinTheHoldOffAfterAnAutomaticRecalculation) {
  WriteSettings();
  // A device's tick count, and one that wraps 32 bits inside the hold-off.
  for (const uint64_t start : {uint64_t{1000000}, uint64_t{0xFFFFFFFFu} - 500}) {
    SCOPED_TRACE(start);
    HoldOffFrom(start);
  }
}

void OnboardServerTest::HoldOffFrom(uint64_t start) {
  // Declared before the server, so the clock is in place when the server is created and is removed
  // only after it has gone. The second start is 4294966795: 2000 ms later a 32-bit count reads
  // 1499, and only an unsigned 32-bit difference still yields 2000.
  platform::ScopedFakeClock clock(start);
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  const RouteResult result = RouteThrough(*server, kFrom, kTo);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  RouteCursorPtr cursor = result.route->Rewind();
  const GpsData vehicle = OnLink(cursor->Current(), 0, 0.0);
  ASSERT_EQ(server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kTo, -1), true, nullptr).kind,
            RouteResultKind::kFound);
  // Connected after the user's request, so the counts start at zero with the automatic
  // recalculation.
  Listener listener;
  server->route.Connect(&listener, &Listener::OnRoute);
  server->advice.Connect(&listener, &Listener::OnAdvice);

  // Called directly in place of an off-route signal; this starts the hold-off. Exactly one route
  // signal is expected, whatever its kind.
  Of(server).RecalculateFromPosition();
  ASSERT_EQ(listener.Kinds().size(), 1u);
  // The recalculation started from the GPS component's position (none yet); the progress comes on the old route.
  RouteCursorPtr held = result.route->Rewind();
  ASSERT_TRUE(held);
  (*clock).Advance(2000);
  // At exactly 2000 ms the hold-off still applies, so neither count may move. One more millisecond
  // ends it.
  Of(server).OnRouteProgress(&held, &vehicle);
  EXPECT_EQ(listener.Kinds().size(), 1u) << "a recalculation within 2000 ms";
  EXPECT_EQ(listener.Advices(), 0) << "advice within 2000 ms";
  (*clock).Advance(1);
  Of(server).OnRouteProgress(&held, &vehicle);
  // The one signal from before plus exactly one reaction to the progress, which may be a new
  // recalculation or an advice.
  EXPECT_EQ(listener.Kinds().size() + static_cast<size_t>(listener.Advices()), 2u);
  server->route.DisconnectReceiver(&listener);
  server->advice.DisconnectReceiver(&listener);
}

TEST_F(OnboardServerTest, StreetBlockMarksTheRouteAheadAndIsLiftedByTheNextRequest) {
  WriteSettings();
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  // Without a position on the route nothing ahead is known: lifting only.
  EXPECT_TRUE(server->RecalculateRoute(0, nullptr, false).empty());
  const RouteResult result = RouteThrough(*server, kFrom, kTo);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  RouteCursorPtr cursor = result.route->Rewind();
  const GpsData vehicle = OnLink(cursor->Current(), 0, 0.0);
  ASSERT_EQ(server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kTo, -1), false, nullptr).kind,
            RouteResultKind::kFound);
  // The street block counts from the link after the vehicle's (no GPS position: 0 m left on the current one).
  const std::vector<int32_t> block = server->RecalculateRoute(1200, nullptr, false);
  ASSERT_FALSE(block.empty());
  // A second walk over the held route, moved on by one link, must meet the blocked links one by
  // one in the same order, with no gap.
  RouteCursorPtr ahead = Of(server).Route()->GetRoute();
  ahead->Next();
  int32_t covered = 0;
  for (int32_t reference : block) {
    ASSERT_TRUE(ahead->IsValid());
    EXPECT_NE(static_cast<uint32_t>(reference) & 0x80000000u, 0u);
    // The low 28 bits carry the link number and the bits above them the marks. The line before
    // requires the top bit, which is set in the codes for both directions and for against.
    EXPECT_EQ(reference & 0x0FFFFFFF, ahead->Current().link_id);
    covered += ahead->Current().length;
    ahead->Next();
  }
  // Whole links are blocked, so the sum may pass the requested distance: with links of 450 m, 1200
  // m takes three of them, 1350 m. The second bound keeps the block from running on far beyond the
  // request.
  EXPECT_GE(covered, 1200);
  EXPECT_LT(covered - Of(server).Route()->GetRoute()->Current().length, 1200 + 2000);
  // A distance of 0 only lifts the block and so returns no references.
  EXPECT_TRUE(server->RecalculateRoute(0, nullptr, false).empty());
}

// The two top bits of a reference select the direction: 0 hits nothing, 0x40000000 a link driven
// along, 0x80000000 either way, 0xC0000000 a link driven against. The link number has to match as
// well, as the case with 78 shows.
TEST_F(OnboardServerTest, TrafficReferencesHitLinksByDirectionCode) {
  RouteItem along;
  along.link_id = 77;
  RouteItem against = along;
  // This attribute bit is what makes the link count as driven against its own direction.
  against.attributes = 0x10000000;
  struct Case {
    uint32_t reference;
    bool along;
    bool against;
  };
  for (const Case& c : {Case{77, false, false}, Case{0x40000000u | 77, true, false},
                        Case{0x80000000u | 77, true, true}, Case{0xC0000000u | 77, false, true},
                        Case{0x80000000u | 78, false, false}}) {
    EXPECT_EQ(server::GuidanceState::MessageLocatedOnLink(along, c.reference), c.along) << std::hex << c.reference;
    EXPECT_EQ(server::GuidanceState::MessageLocatedOnLink(against, c.reference), c.against) << std::hex << c.reference;
  }
  // One matching entry is enough: the first reference is for the other direction, the second one
  // hits.
  EXPECT_TRUE(server::GuidanceState::ListHitsLink(against, {0x40000000u | 77, 0xC0000000u | 77}));
}

TEST_F(OnboardServerTest, OneTmcReaderAndDestructionWhileEveryThreadRuns) {
  WriteSettings("AutoLog=1");
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  // AutoLog 1: the GPS log in \Windows, named from the UTC clock.
  bool logged = false;
  // The log must exist as soon as the server has been created; no fix has been sent yet.
  for (const auto& entry : fs::directory_iterator(Host("Windows"))) {
    logged |= entry.path().filename().string().rfind("GPS Log", 0) == 0;
  }
  EXPECT_TRUE(logged);
  traffic::TmcReceiverPtr first = server->GetTmcReceiver();
  traffic::TmcReceiverPtr second = server->GetTmcReceiver();
  ASSERT_TRUE(first);
  // Repeated requests share one receiver instead of starting a second reader.
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_TRUE(Of(server).TmcReaderRunning());
  // A route and a pending position chain while the last reference goes.
  const RouteResult result = RouteThrough(*server, kFrom, kTo);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  RouteCursorPtr cursor = result.route->Rewind();
  const GpsData vehicle = OnLink(cursor->Current(), 0, 0.0);
  server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kTo, -1), true, nullptr);
  GpsFix fix;
  fix.longitude = vehicle.matched.x;
  fix.latitude = vehicle.matched.y;
  fix.position_flag = 0;
  // Queued just before the references go, so that destruction can meet a position still being
  // worked on.
  Of(server).Gps()->Queue().Push(&fix);
  // The receiver references are dropped first, then the server's. The test passes by returning: a
  // thread that could not be stopped would leave it hanging in the last line.
  first = traffic::TmcReceiverPtr();
  second = traffic::TmcReceiverPtr();
  server = Onboard::IOnboardServerPtr();
}

TEST_F(OnboardServerTest, RequestsFromTheUserInterfaceAdviceAndBlockThreadsWhileFixesArrive) {
  WriteSettings();
  Onboard::IOnboardServerPtr server = MakeServer();
  ASSERT_TRUE(server);
  Listener listener;
  server->route.Connect(&listener, &Listener::OnRoute);
  server->advice.Connect(&listener, &Listener::OnAdvice);
  server->traffic.Connect(&listener, &Listener::OnTraffic);
  const RouteResult result = RouteThrough(*server, kFrom, kTo);
  ASSERT_EQ(result.kind, RouteResultKind::kFound);
  std::vector<RouteItem> items;
  // The links are copied out before the threads start, so the thread sending fixes reads a list
  // that nobody changes.
  for (RouteCursorPtr walk = result.route->Rewind(); walk && walk->IsValid(); walk->Next()) {
    items.push_back(walk->Current());
  }
  const GpsData vehicle = OnLink(items.front(), 0, 0.0);
  std::atomic<bool> stop{false};
  // The navigation screen's advice thread and street-block thread, and fixes along the route on the receiver side.
  std::thread advice([&] {
    while (!stop) {
      server->GetAdvice();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread block([&] {
    for (int i = 0; !stop; ++i) {
      // Blocking 400 m alternates with lifting. As the flag follows a cycle of three, six rounds
      // cover all four pairings of distance and flag.
      server->RecalculateRoute(i % 2 == 0 ? 400 : 0, nullptr, i % 3 == 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::thread fixes([&] {
    // The stop flag is read once per link, so the thread still finishes the shape points of its
    // current link, 2 ms each, before it can be joined.
    for (size_t i = 0; !stop; i = (i + 1) % items.size()) {
      for (const GeoPoint& point : items[i].shape) {
        GpsFix fix;
        fix.longitude = point.x;
        fix.latitude = point.y;
        fix.position_flag = 0;
        Of(server).Gps()->Queue().Push(&fix);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  });
  // Each round emits at least one route signal of its own, hence the minimum of 4 below; the other
  // threads may add more. Traffic messages are switched on and off in turn meanwhile.
  for (int i = 0; i < 4; ++i) {
    server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kTo, -1), true, nullptr);
    server->UseTrafficMessages(i % 2 == 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // Comes before the stop flag on purpose of the check: navigation ends while all three threads
  // are still calling in.
  server->StopNavigation();
  stop = true;
  // The threads hold references to the locals of this test, so all of them must be joined before
  // the listener is disconnected and the server released.
  advice.join();
  block.join();
  fixes.join();
  EXPECT_GE(listener.Kinds().size(), 4u);
  server->route.DisconnectReceiver(&listener);
  server->advice.DisconnectReceiver(&listener);
  server->traffic.DisconnectReceiver(&listener);
  server = Onboard::IOnboardServerPtr();
}

TEST_F(OnboardServerTest, DamagedDatasetsStopTheReopeningAtTheirStepAndRoutesAnswerNoNetwork) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dataset)> damage;
    const char* last_step;  // the beginning of the last reopening line
    // How many datasets the search should still list. Damage inside a dataset leaves 1; a missing
    // or cut archive, or an empty folder, gives 0.
    size_t datasets;
  };
  // Keeps the given share of the file from its start: 0.5 leaves the first half, 0.0 an empty file
  // that still exists.
  const auto cut = [](const fs::path& file, double share) {
    const auto size = fs::file_size(file);
    fs::resize_file(file, static_cast<uintmax_t>(static_cast<double>(size) * share));
  };
  const std::vector<Case> cases = {
      {"no description", [](const fs::path& d) { fs::remove(d / "kwa" / "mapa.rd"); }, "network: no *.rd", 1},
      {"description cut to nothing", [&](const fs::path& d) { cut(d / "kwa" / "mapa.rd", 0.0); },
       "network: cannot open", 1},
      {"network level cut in half", [&](const fs::path& d) { cut(d / "kwa" / "0.map", 0.5); }, "", 1},
      {"no DATABASE.TXT", [](const fs::path& d) { fs::remove(d / "db" / "DATABASE.TXT"); },
       "address database: no DATABASE.TXT", 1},
      {"no level list", [](const fs::path& d) { fs::remove(d / "maps" / "basemap.lvl"); }, "map: no *.lvl", 1},
      {"level list of binary bytes",
       [](const fs::path& d) {
         // The length of 14 is given explicitly because the bytes begin and end with NUL: 3 bytes,
         // the 10 of "level0.dat" and 1 more. Without it the string would be empty.
         platform::testing::WriteFileBytes(d / "maps" / "basemap.lvl", std::string("\x00\xff\x01level0.dat\x00", 14));
       },
       "map: cannot open", 1},
      {"no maps archive", [](const fs::path& d) { fs::remove(d / "maps" / "maps.vxa"); }, "network: no *.rd", 0},
      {"maps archive cut in half", [&](const fs::path& d) { cut(d / "maps" / "maps.vxa", 0.5); }, "network: no *.rd",
       0},
      {"empty dataset folder",
       [](const fs::path& d) {
         fs::remove_all(d);
         fs::create_directories(d);
       },
       "network: no *.rd", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dataset = Host("Storage Card/Maps/Grid");
    // Lies outside \Storage Card\Maps, so the dataset search does not come across the undamaged
    // copy.
    const fs::path saved = Host("saved");
    fs::remove_all(saved);
    fs::copy(dataset, saved, fs::copy_options::recursive);
    c.damage(dataset);
    WriteSettings();
    {
      Onboard::IOnboardServerPtr server = MakeServer();
      ASSERT_TRUE(server);
      EXPECT_EQ(server->GetDatasetList()->size(), c.datasets);
      const std::vector<std::string> steps = Of(server).ReopenSteps();
      ASSERT_FALSE(steps.empty());
      // An empty text means that the outcome is left open, as for the level cut in half; such a
      // case only has to report some step and survive the calls below.
      if (*c.last_step != '\0') {
        EXPECT_EQ(steps.back().rfind(c.last_step, 0), 0u) << steps.back();
      }
      const RouteResult result = RouteThrough(*server, kFrom, kTo);
      // A route is judged only when the network did not open. With an open but damaged network any
      // answer will do, as long as one comes.
      if (steps.front().rfind("network: opened", 0) != 0) {
        EXPECT_EQ(result.kind, RouteResultKind::kNoNetwork);
      }
      server->GetAdvice();
      server->RecalculateRoute(500, nullptr, true);
    }
    // The damaged folder has to go first, since a folder cannot be renamed onto one that still has
    // contents. The server was released with its block, so it no longer uses these files.
    fs::remove_all(dataset);
    fs::rename(saved, dataset);
  }
}

}  // namespace
