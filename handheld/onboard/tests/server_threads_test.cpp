// Every thread of the server at once, as the main window and the navigation screen drive it, ending with the
// server's release while its own threads still work: fixes along the route as fast as they come with a detour off
// it every minute, the user's calculations and a dataset change from the main thread, advice asked for from the
// advice thread, street blocks from the block thread, traffic messages (jams and their cancellations) on the reader
// thread with the manager's expiries, and receivers of the four signals connecting and disconnecting. A clock
// thread moves the fake clock a minute every few milliseconds, so hold-offs, jam notices and expiries all fall due
// while the rest runs. Meant for the ThreadSanitizer build; elsewhere it checks that nothing hangs or crashes. The
// load threads pace themselves with short sleeps; what the test checks waits on the counts the threads publish,
// never on time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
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

// Along the B 27 (the grid's middle column) and a point on the column west of it.
constexpr GeoPoint kSouthEnd{11.5201f, 49.902f};
constexpr GeoPoint kNorthEnd{11.5201f, 49.934f};
constexpr GeoPoint kOffRoute{11.5160f, 49.918f};

// A page's receiver of one signal: counts what it gets, and wakes whoever waits for the count. A receiver object
// serves one signal here: its list of links is then only touched under that signal's list lock (a marked connection
// is swept from the emitting thread).
struct Receiver {
  HandlerList& Links() { return links; }
  void OnRoute(const RouteResult*) { Count(); }
  void OnAdvice(const guidance::AdvicePtr*) { Count(); }
  void OnPosition(const GpsData*) { Count(); }
  void OnTraffic(const std::set<uint32_t>*) { Count(); }
  void Count() {
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
    counted.notify_all();
  }
  // Waits up to 10 s until the count has passed `from`.
  bool WaitPast(int from) {
    std::unique_lock<std::mutex> lock(mutex);
    return counted.wait_for(lock, std::chrono::seconds(10), [&] { return count.load() > from; });
  }
  std::atomic<int> count{0};
  std::mutex mutex;
  std::condition_variable counted;
  HandlerList links;
};

class ServerThreadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }

  handheld::testing::DeviceTree m_tree{"server_threads_test"};
};

TEST_F(ServerThreadsTest, EveryThreadAtOnceAndTheReleaseWhileTheServersOwnThreadsRun) {
  ASSERT_TRUE(fs::exists(fs::path(SERVER_TRAFFIC_DEVICE) / "Travonix" / "tmc")) << "the traffic device is missing";
  const fs::path root = m_tree.Root();
  ASSERT_TRUE(m_tree.CopyDevice(SERVER_TRAFFIC_DEVICE));
  // A second dataset to change to in the middle of the drive.
  fs::copy(root / "Storage Card/Maps/Grid", root / "Storage Card/Maps/Grid2", fs::copy_options::recursive);
  // Jams on the route and their cancellations, replayed by the reader for as long as the test runs.
  std::vector<tmc_tools::EncodedMessage> messages;
  for (const uint32_t location : {1003u, 1005u, 1007u}) {
    for (const uint32_t event : {101u, 2047u}) {
      tmc_tools::EncodedMessage message;
      message.location = location;
      message.events = {event};
      message.extent = 1;
      messages.push_back(message);
    }
  }
  std::ofstream(root / "My Documents" / "traffic.groups", std::ios::binary)
      << tmc_tools::EncodeStream(messages, tmc_tools::EncoderOptions{});

  m_tree.Enter();
  platform::ScopedFakeClock clock(1000000, 134116128000000000ull);
  Onboard::IOnboardServerPtr server =
      CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
  ASSERT_TRUE(server);
  auto& concrete = static_cast<server::OnboardServer&>(*server);
  ASSERT_EQ(server->GetDatasetList()->size(), 2u);
  const RouteResult between = server->CalculateRouteBetween(server->CreateRoutePointFromValues(kSouthEnd, -1),
                                                            server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr);
  ASSERT_EQ(between.kind, RouteResultKind::kFound);
  std::vector<GeoPoint> drive;
  for (RouteCursorPtr cursor = between.route->Rewind(); cursor && cursor->IsValid(); cursor->Next()) {
    for (const GeoPoint& point : cursor->Current().shape) drive.push_back(point);
  }
  ASSERT_GT(drive.size(), 2u);

  traffic::TmcReceiverPtr receiver = server->GetTmcReceiver();
  ASSERT_TRUE(receiver);
  ASSERT_TRUE(receiver->OpenFile(u"\\My Documents\\traffic.groups"));
  server->UseTrafficMessages(true);

  std::atomic<bool> stop_clients{false};
  std::atomic<bool> stop_feeders{false};
  // A minute of device time every few milliseconds: notices, hold-offs and expiries fall due all the time.
  std::atomic<bool> stop_clock{false};
  std::thread ticking([&] {
    while (!stop_clock) {
      clock->Advance(60000);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The receiver side of the GPS component: the route's points in turn, one fix off the route each minute.
  std::thread fixes([&] {
    uint64_t last_detour = clock->MonotonicMs();
    for (size_t i = 0; !stop_feeders; i = (i + 1) % drive.size()) {
      GeoPoint point = drive[i];
      if (clock->MonotonicMs() - last_detour >= 60000) {
        point = kOffRoute;
        last_detour = clock->MonotonicMs();
      }
      GpsFix fix;
      fix.longitude = point.x;
      fix.latitude = point.y;
      fix.position_flag = 0;
      concrete.Gps()->Queue().Push(&fix);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread advice([&] {
    while (!stop_clients) {
      server->GetAdvice();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::thread block([&] {
    for (int i = 0; !stop_clients; ++i) {
      server->RecalculateRoute(i % 2 == 0 ? 400 : 0, nullptr, i % 3 == 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  Receiver route, advised, positions, notices;
  std::thread connecting([&] {
    while (!stop_clients) {
      server->route.Connect(&route, &Receiver::OnRoute);
      server->advice.Connect(&advised, &Receiver::OnAdvice);
      server->position.Connect(&positions, &Receiver::OnPosition);
      server->traffic.Connect(&notices, &Receiver::OnTraffic);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      server->route.DisconnectReceiver(&route);
      server->advice.DisconnectReceiver(&advised);
      server->position.DisconnectReceiver(&positions);
      server->traffic.DisconnectReceiver(&notices);
    }
  });

  // The main thread: the user's calculations with jam notices, traffic off and on, and a dataset change midway.
  GpsData vehicle = VehicleOnItem(between.route->Rewind()->Current());
  const server::MapDatasetListPtr datasets = server->GetDatasetList();
  int found = 0;
  int positioned = 0;
  for (int i = 0; i < 6; ++i) {
    const int positions_before = positions.count.load();
    found += server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kNorthEnd, -1), true, nullptr).kind ==
             RouteResultKind::kFound;
    server->CalculateRouteBetween(server->CreateRoutePointFromValues(drive[(i * 7) % drive.size()], -1),
                                  server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr);
    server->UseTrafficMessages(i % 2 == 1);
    if (i == 2) datasets->back()->Select();
    if (i == 4) datasets->front()->Select();
    // The other threads work between two of the user's steps: a fix was matched and a page had its position.
    positioned += positions.WaitPast(positions_before);
  }
  EXPECT_GT(found, 0);
  EXPECT_EQ(positioned, 6) << "a page had no new position between two of the user's steps";
  stop_clients = true;
  advice.join();
  block.join();
  connecting.join();
  stop_feeders = true;
  fixes.join();
  // The page has gone: the last reference goes while a queue of fixes, the traffic messages and the clock keep the
  // dispatch, reader, expiry and timer threads busy.
  for (size_t i = 0; i < drive.size(); ++i) {
    GpsFix fix;
    fix.longitude = (i % 30 == 29 ? kOffRoute : drive[i]).x;
    fix.latitude = (i % 30 == 29 ? kOffRoute : drive[i]).y;
    fix.position_flag = 0;
    concrete.Gps()->Queue().Push(&fix);
  }
  receiver = traffic::TmcReceiverPtr();
  server = Onboard::IOnboardServerPtr();
  stop_clock = true;
  ticking.join();
}

}  // namespace
