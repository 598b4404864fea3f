// Traffic messages through the onboard server, on the grid town's device with traffic tables made by mktmc (the
// B 27 of the grid is its middle column): group files written with the encoder go through the server's receiver and
// reader thread, are decoded against the tables by the manager and reach the guidance state. Everything runs on the
// fake clock, so the minute of the jam notice is counted exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/onboard/tests/vehicle_on_item.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"
#include "tools/tmc/tmc_group_encoder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kJam = 101;
constexpr uint32_t kRoadworks = 701;
constexpr uint32_t kCancelled = 2047;
// Along the B 27 from just north of row 0 to just south of row 9: through every traffic location of the grid.
constexpr GeoPoint kSouthEnd{11.5201f, 49.902f};
constexpr GeoPoint kNorthEnd{11.5201f, 49.934f};
// Half way: north of row 4.
constexpr GeoPoint kMiddle{11.5201f, 49.918f};
// The device's tick count when the tests start, and 2026-01-01 00:00 UTC.
constexpr uint64_t kStartMs = 1000000;
constexpr uint64_t kStartTime = 134116128000000000ull;
constexpr uint64_t kMinute = server::GuidanceState::kNoticeDelayMs;
// The longest real wait for something another thread does.
constexpr auto kWatchdog = std::chrono::seconds(10);

uint32_t Identifier(uint32_t event, uint32_t location) { return (event << 16) | location; }

// What the server's traffic signal and the receiver's state signal carry, copied under a lock.
struct Observer {
  HandlerList& Links() { return links; }
  void OnTraffic(const std::set<uint32_t>* on_route) {
    std::lock_guard<std::mutex> lock(mutex);
    notices.push_back(*on_route);
    changed.notify_all();
  }
  void OnState(int state) {
    std::lock_guard<std::mutex> lock(mutex);
    if (state == traffic::TmcReceiver::kStateEndOfSource) ++ends;
    changed.notify_all();
  }
  std::vector<std::set<uint32_t>> Notices() {
    std::lock_guard<std::mutex> lock(mutex);
    return notices;
  }
  // Waits (real time, bounded) until `count` notices have come.
  bool WaitForNotices(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kWatchdog, [&] { return notices.size() >= count; });
  }
  bool WaitForEnds(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kWatchdog, [&] { return ends >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::set<uint32_t>> notices;
  int ends = 0;
  HandlerList links;
};

class TrafficThroughServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(fs::path(SERVER_TRAFFIC_DEVICE) / "Travonix" / "tmc")) << "the traffic device is missing";
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_TRAFFIC_DEVICE));
    m_tree.Enter();
    m_clock.emplace(kStartMs, kStartTime);
    m_server = CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)),
                                    CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    const std::vector<std::string> steps = Server().ReopenSteps();
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(steps.back().rfind("traffic tables: opened", 0), 0u) << steps.back();
    m_receiver = m_server->GetTmcReceiver();
    ASSERT_TRUE(m_receiver);
    m_receiver->SetReplayOnce(true);
    m_receiver->state.Connect(&m_observer, &Observer::OnState);
    m_server->traffic.Connect(&m_observer, &Observer::OnTraffic);
  }

  void TearDown() override {
    if (m_receiver) m_receiver->state.DisconnectReceiver(&m_observer);
    if (m_server) m_server->traffic.DisconnectReceiver(&m_observer);
    m_receiver = traffic::TmcReceiverPtr();
    m_server = Onboard::IOnboardServerPtr();
    m_clock.reset();
    m_tree.Leave();
  }

  server::OnboardServer& Server() { return static_cast<server::OnboardServer&>(*m_server); }

  // One message as a group file of the encoder, read once through the server's receiver; returns when the reader
  // has reached its end (every group decoded and handed to the manager).
  void Send(uint32_t event, uint32_t location, bool direction = false) {
    tmc_tools::EncodedMessage message;
    message.location = location;
    message.events = {event};
    message.extent = 1;
    message.direction = direction;
    const std::string name = "msg" + std::to_string(++m_sent) + ".groups";
    std::ofstream(m_tree.Host("My Documents/" + name), std::ios::binary)
        << tmc_tools::EncodeStream({message}, tmc_tools::EncoderOptions{});
    const std::u16string path = u"\\My Documents\\" + std::u16string(name.begin(), name.end());
    ASSERT_TRUE(m_receiver->OpenFile(path.c_str()));
    ASSERT_TRUE(m_observer.WaitForEnds(m_sent)) << "the receiver did not finish " << name;
    // A notice scheduled by the message restarts the queue's timer thread, which measures its wait from the clock
    // it reads before waiting: the clock moves only once that thread waits, or the move would count twice.
    Settle();
  }

  // Entries in the mark tables of every level of the open network.
  int32_t MarkCount() {
    NetworkStorePtr store = Server().Module()->GetNetwork();
    if (!store) return -1;
    int32_t count = 0;
    for (uint16_t part = 0; part < store->GetPartCount(); ++part) count += store->GetMarkCount(part);
    return count;
  }

  // The matched position in the middle of the route's first segment, heading along it.
  static GpsData AtStart(const RouteResult& result) {
    RouteCursorPtr cursor = result.route->Rewind();
    return VehicleOnItem(cursor->Current());
  }

  // The user's route from `from` to `to`, calculated as the main window does (with jam notices).
  RouteResult Drive(GeoPoint from, GeoPoint to) {
    const RouteResult between = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(from, -1),
                                                                m_server->CreateRoutePointFromValues(to, -1), nullptr);
    EXPECT_EQ(between.kind, RouteResultKind::kFound);
    if (between.kind != RouteResultKind::kFound) return between;
    const GpsData vehicle = AtStart(between);
    return m_server->CalculateRoute(&vehicle, m_server->CreateRoutePointFromValues(to, -1), true, nullptr);
  }

  std::set<uint32_t> StoredIdentifiers() {
    std::set<uint32_t> identifiers;
    m_server->GetTmcManager()->ForEachMessage(
        [&](const traffic::TmcMessage& message) { identifiers.insert(message.GetIdentifier()); });
    return identifiers;
  }

  // Lets the timer thread see a clock change that must not make it run anything; it can only hide a fault, never
  // invent one.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

  handheld::testing::DeviceTree m_tree{"traffic_through_server_test"};
  std::optional<platform::ScopedFakeClock> m_clock;
  Onboard::IOnboardServerPtr m_server;
  traffic::TmcReceiverPtr m_receiver;
  Observer m_observer;
  int m_sent = 0;
};

TEST_F(TrafficThroughServerTest, JamsOnTheRouteGiveOneNoticeAMinuteAfterTheLastAndCancellingOneAllClear) {
  ASSERT_EQ(Drive(kSouthEnd, kNorthEnd).kind, RouteResultKind::kFound);
  ASSERT_EQ(MarkCount(), 0);
  const std::vector<uint32_t> locations = {1003, 1005, 1007};
  std::set<uint32_t> jams;
  for (size_t i = 0; i < locations.size(); ++i) {
    if (i > 0) (*m_clock)->Advance(10000);
    Send(kJam, locations[i]);
    jams.insert(Identifier(kJam, locations[i]));
    EXPECT_EQ(Server().Guidance()->OnRouteMessages().size(), i + 1);
  }
  EXPECT_EQ(StoredIdentifiers(), jams);
  EXPECT_GT(MarkCount(), 0) << "the jams' elements are marked in the routing module";

  // A minute after the third message, not after the first: one notice with the three.
  (*m_clock)->Advance(kMinute - 1);
  Settle();
  EXPECT_TRUE(m_observer.Notices().empty()) << "a notice before the minute after the last change";
  (*m_clock)->Advance(1);
  ASSERT_TRUE(m_observer.WaitForNotices(1)) << "pending " << Server().Guidance()->NoticePending();
  EXPECT_EQ(m_observer.Notices().front(), jams);
  (*m_clock)->Advance(3 * kMinute);
  Settle();
  EXPECT_EQ(m_observer.Notices().size(), 1u);

  // Cancelled 10 s apart: one all-clear (the empty on-route set) a minute after the last cancellation.
  for (size_t i = 0; i < locations.size(); ++i) {
    if (i > 0) (*m_clock)->Advance(10000);
    Send(kCancelled, locations[i]);
  }
  EXPECT_TRUE(StoredIdentifiers().empty());
  EXPECT_TRUE(Server().Guidance()->OnRouteMessages().empty());
  EXPECT_EQ(MarkCount(), 0) << "cancelled messages leave no mark";
  (*m_clock)->Advance(kMinute - 1);
  Settle();
  EXPECT_EQ(m_observer.Notices().size(), 1u);
  (*m_clock)->Advance(1);
  ASSERT_TRUE(m_observer.WaitForNotices(2)) << "notices " << m_observer.Notices().size() << ", pending "
                                           << Server().Guidance()->NoticePending();
  EXPECT_TRUE(m_observer.Notices().back().empty());
  (*m_clock)->Advance(3 * kMinute);
  Settle();
  EXPECT_EQ(m_observer.Notices().size(), 2u);
}

TEST_F(TrafficThroughServerTest, TrafficOffRemovesTheMarksAndEmptiesTheOnRouteSet) {
  const RouteResult route = Drive(kSouthEnd, kNorthEnd);
  ASSERT_EQ(route.kind, RouteResultKind::kFound);
  Send(kJam, 1004);
  Send(kJam, 1006);
  const int32_t marked = MarkCount();
  EXPECT_GT(marked, 0);
  EXPECT_EQ(Server().Guidance()->OnRouteMessages().size(), 2u);

  m_server->UseTrafficMessages(false);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_TRUE(Server().Guidance()->OnRouteMessages().empty());
  // Still known: switched on again, every message's elements are marked once more (on-route again with the next
  // calculation).
  EXPECT_EQ(Server().Guidance()->Messages().size(), 2u);
  // A message that comes while traffic is off is kept but marks nothing.
  Send(kJam, 1002);
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_EQ(Server().Guidance()->Messages().size(), 3u);
  m_server->UseTrafficMessages(true);
  EXPECT_GT(MarkCount(), 0);
  EXPECT_TRUE(Server().Guidance()->OnRouteMessages().empty());
  // The route they lie on, given again (a new calculation would drive around the marks): all three are on it.
  Server().Guidance()->SetRoute(route, false);
  EXPECT_EQ(Server().Guidance()->OnRouteMessages().size(), 3u);
}

// The guidance state on its own, over the server's manager (the device's tables): which decoded
// messages it keeps, which lie on the route, and when the notice is scheduled.
TEST_F(TrafficThroughServerTest, GuidanceStateKeepsJamMessagesAndFindsThoseAheadOnTheRoute) {
  // Both routes before any message: the marks of the jams would make later calculations drive around them.
  const RouteResult route = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(kSouthEnd, -1),
                                                            m_server->CreateRoutePointFromValues(kMiddle, -1), nullptr);
  ASSERT_EQ(route.kind, RouteResultKind::kFound);
  const RouteResult longer = m_server->CalculateRouteBetween(
      m_server->CreateRoutePointFromValues(kSouthEnd, -1), m_server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr);
  ASSERT_EQ(longer.kind, RouteResultKind::kFound);
  traffic::TmcManagerPtr manager = m_server->GetTmcManager();
  // A routing module of its own on the dataset's network (opened by its device path), for the state's marks.
  RoutingModulePtr module = CreateRoutingModule(m_server->QueryRetrievalEngine());
  ASSERT_TRUE(module && module->OpenNetwork(u"\\Storage Card\\Maps\\Grid\\kwa\\mapa.rd"));
  server::GuidanceState state(module, manager);
  manager->added.Connect(&state, &server::GuidanceState::OnTmcMessageAdded);
  manager->removed.Connect(&state, &server::GuidanceState::OnTmcMessageRemoved);
  manager->replaced.Connect(&state, &server::GuidanceState::OnTmcMessageReplaced);
  state.SetRoute(route, false);

  struct Case {
    const char* what;
    uint32_t event;
    uint32_t location;
    bool direction;
    bool kept;
    bool on_route;
  };
  // The route runs north from row 0 to row 4; a message's extent runs against the traffic it concerns.
  const Case cases[] = {
      {"a jam ahead, northbound", kJam, 1003, false, true, true},
      {"a jam beyond the destination", kJam, 1007, false, true, false},
      // The B 27 is one two-way piece between junctions: a jam of the southbound traffic marks the piece both
      // ways, so it lies on the northbound route as well.
      {"a jam ahead of the southbound traffic", kJam, 1002, true, true, true},
      {"roadworks ahead: no jam event", kRoadworks, 1005, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t identifier = Identifier(c.event, c.location);
    Send(c.event, c.location, c.direction);
    EXPECT_EQ(StoredIdentifiers().count(identifier), 1u) << "decoded and stored by the manager";
    EXPECT_EQ(state.Messages().count(identifier), c.kept ? 1u : 0u);
    EXPECT_EQ(state.OnRouteMessages().count(identifier), c.on_route ? 1u : 0u);
  }
  EXPECT_TRUE(state.NoticePending()) << "the jam ahead schedules the notice";

  // A state that knows messages before it has a route: a route takes those on it into the on-route set, and
  // schedules the notice only when the calculation asked for jam notices.
  server::GuidanceState fresh(module, manager);
  manager->added.Connect(&fresh, &server::GuidanceState::OnTmcMessageAdded);
  manager->removed.Connect(&fresh, &server::GuidanceState::OnTmcMessageRemoved);
  Send(kJam, 1004);
  Send(kJam, 1008);
  EXPECT_EQ(fresh.Messages(), (std::set<uint32_t>{Identifier(kJam, 1004), Identifier(kJam, 1008)}));
  EXPECT_TRUE(fresh.OnRouteMessages().empty());
  EXPECT_FALSE(fresh.NoticePending());
  fresh.SetRoute(route, false);
  EXPECT_EQ(fresh.OnRouteMessages(), (std::set<uint32_t>{Identifier(kJam, 1004)}));
  EXPECT_FALSE(fresh.NoticePending());
  fresh.SetRoute(longer, true);
  EXPECT_EQ(fresh.OnRouteMessages(), (std::set<uint32_t>{Identifier(kJam, 1004), Identifier(kJam, 1008)}));
  EXPECT_TRUE(fresh.NoticePending());

  // Past a location the vehicle has left it behind: a message there is not ahead, one further on is.
  RouteCursorPtr cursor = longer.route->Rewind();
  while (cursor->IsValid() && cursor->Current().start.y < 49.926f) cursor->Next();
  ASSERT_TRUE(cursor->IsValid());
  fresh.OnRouteProgress(&cursor, nullptr);
  Send(kJam, 1006);
  EXPECT_EQ(fresh.Messages().count(Identifier(kJam, 1006)), 1u);
  EXPECT_EQ(fresh.OnRouteMessages().count(Identifier(kJam, 1006)), 0u);

  // Cancelled: gone from both sets.
  Send(kCancelled, 1008);
  EXPECT_EQ(fresh.Messages().count(Identifier(kJam, 1008)), 0u);
  EXPECT_EQ(fresh.OnRouteMessages().count(Identifier(kJam, 1008)), 0u);
  // Both states cut their connections as they go.
}

}  // namespace
