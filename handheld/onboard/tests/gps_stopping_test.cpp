// GPS stopping in the middle of a route: a drive made by mkdrive along the grid town's B 27, with a minute without
// fixes, replayed through the server's sentence receiver past the end of the file. The route state ignores the
// missing and repeated points (no storm of recalculations), and afterwards every call still answers and the server
// goes while the receiver still replays. The same through the serial receiver on a pseudo-terminal: the line goes
// silent, then the receiver is unplugged, and the server still answers every call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/onboard/tests/vehicle_on_item.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/devices/pty_feeder.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// The drive's ends (tests/make_traffic_device.cmake).
constexpr GeoPoint kSouthEnd{11.5201f, 49.902f};
constexpr GeoPoint kNorthEnd{11.5201f, 49.934f};

struct Counts {
  HandlerList& Links() { return links; }
  void OnPosition(const GpsData* data) {
    ++positions;
    if (data != nullptr && data->segment_id >= 0) ++matched;
  }
  void OnRoute(const RouteResult*) { ++routes; }
  void OnAdvice(const guidance::AdvicePtr*) { ++advices; }
  std::atomic<int> positions{0};
  std::atomic<int> matched{0};
  std::atomic<int> routes{0};
  std::atomic<int> advices{0};
  HandlerList links;
};

// A copy of the traffic device with its drive, and the server created on it as the main window does.
struct CopiedDevice {
  explicit CopiedDevice(const char* name) : tree(name) {
    {
      platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
      loaded = server::ArchiveDllBinding::Load();
    }
    loaded = tree.CopyDevice(SERVER_TRAFFIC_DEVICE) && loaded;
  }
  fs::path Drive() const { return tree.Host("My Documents/drive.nmea"); }
  Onboard::IOnboardServerPtr CreateServer() {
    tree.Enter();
    return CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
  }
  handheld::testing::DeviceTree tree;
  bool loaded = false;  // the archive binding and the copy of the device
};

// The calls after a route that must still answer once the GPS has stopped: a street block, stopping (advice empty)
// and selecting every dataset.
void BlockStopAndSelectAnswer(Onboard::IOnboardServer& server) {
  server.RecalculateRoute(500, nullptr, true);
  server.StopNavigation();
  EXPECT_FALSE(server.GetAdvice());
  for (const server::MapDatasetPtr& dataset : *server.GetDatasetList()) dataset->Select();
}

TEST(GpsStoppingMidRoute, ADropoutAndAnEndingReplayLeaveEveryCallAnswering) {
  CopiedDevice device("gps_stopping_test");
  ASSERT_TRUE(device.loaded);
  ASSERT_TRUE(fs::exists(device.Drive())) << "no drive";
  Onboard::IOnboardServerPtr server = device.CreateServer();
  ASSERT_TRUE(server);
  Counts counts;
  server->position.Connect(&counts, &Counts::OnPosition);
  server->route.Connect(&counts, &Counts::OnRoute);
  server->advice.Connect(&counts, &Counts::OnAdvice);

  // The user's route from the drive's first link.
  const RouteResult between = server->CalculateRouteBetween(server->CreateRoutePointFromValues(kSouthEnd, -1),
                                                            server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr);
  ASSERT_EQ(between.kind, RouteResultKind::kFound);
  GpsData vehicle = VehicleOnItem(between.route->Rewind()->Current());
  ASSERT_EQ(server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kNorthEnd, -1), false, nullptr).kind,
            RouteResultKind::kFound);
  const int routes_before = counts.routes.load();

  // The drive at 50 times its pace: its minute without fixes lasts 1.2 s and the whole recording about five; at its
  // end the receiver replays it from the start, so the vehicle jumps back to the beginning of the route.
  SentenceGpsReceiverPtr receiver = server->UseAlternativeGpsReceiver();
  ASSERT_TRUE(receiver);
  ASSERT_TRUE(receiver->OpenFile(u"\\My Documents\\drive.nmea"));
  receiver->SetReplayRate(50.0f);
  // Until the replay has passed the end of the file: more positions than the recording has fixes (watchdog 60 s).
  int fixes = 0;
  {
    std::ifstream nmea(device.Drive());
    // GGA sentences with a fix (quality field not 0); the dropout's sentences carry none.
    for (std::string line; std::getline(nmea, line);) {
      if (line.rfind("$GPGGA", 0) != 0) continue;
      size_t field = 0;
      for (int comma = 0; comma < 6 && field != std::string::npos; ++comma) field = line.find(',', field + 1);
      fixes += field != std::string::npos && line.compare(field + 1, 2, "0,") != 0 ? 1 : 0;
    }
  }
  ASSERT_GT(fixes, 100);
  for (int waited = 0; counts.positions.load() < fixes + 20 && waited < 600; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const int positions = counts.positions.load();
  ASSERT_GE(positions, fixes + 20) << "the replay did not pass the end of the recording";
  // Progress, the dropout and the jump back give recalculations at the pace of the hold-off, not one per fix.
  EXPECT_LT(counts.routes.load() - routes_before, positions / 5);

  // Every call still answers.
  server->GetAdvice();
  EXPECT_EQ(server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kNorthEnd, -1), false, nullptr).kind,
            RouteResultKind::kFound);
  BlockStopAndSelectAnswer(*server);
  server->position.DisconnectReceiver(&counts);
  server->route.DisconnectReceiver(&counts);
  server->advice.DisconnectReceiver(&counts);
  receiver = SentenceGpsReceiverPtr();
  server = Onboard::IOnboardServerPtr();
}

TEST(GpsStoppingMidRoute, ASerialReceiverGoingSilentAndUnpluggedLeavesEveryCallAnswering) {
  CopiedDevice device("gps_serial_stopping_test");
  ASSERT_TRUE(device.loaded);
  const std::string nmea = platform::testing::ReadFileBytes(device.Drive());
  // The receiver on port 1 is the feeder's pseudo-terminal, driven at ten times the drive's pace.
  const std::string link = device.tree.Host("gps-receiver").string();
  platform::PtyFeeder feeder(platform::PtyFeeder::SplitSeconds(nmea), link, {115200, 10.0, true});
  ASSERT_TRUE(feeder.IsPlugged());
  platform::ScopedSetting port("com.1", link);
  Onboard::IOnboardServerPtr server = device.CreateServer();
  ASSERT_TRUE(server);
  Counts counts;
  server->position.Connect(&counts, &Counts::OnPosition);
  server->route.Connect(&counts, &Counts::OnRoute);
  ASSERT_EQ(server->CalculateRouteBetween(server->CreateRoutePointFromValues(kSouthEnd, -1),
                                          server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr)
                .kind,
            RouteResultKind::kFound);
  feeder.Resume();
  // Matched positions flow once the receiver has found the sentences (watchdog 60 s).
  for (int waited = 0; counts.matched.load() < 10 && waited < 600; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(counts.matched.load(), 10) << "no matched positions from the serial receiver";

  // The line goes silent for longer than the receiver's time-out (5 s), then the receiver is unplugged.
  feeder.Mute(true);
  std::this_thread::sleep_for(std::chrono::seconds(6));
  feeder.Unplug();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // Every call still answers while the receiver retries its port.
  server->GetAdvice();
  EXPECT_EQ(server->CalculateRouteBetween(server->CreateRoutePointFromValues(kSouthEnd, -1),
                                          server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr)
                .kind,
            RouteResultKind::kFound);
  BlockStopAndSelectAnswer(*server);
  server->position.DisconnectReceiver(&counts);
  server->route.DisconnectReceiver(&counts);
  server = Onboard::IOnboardServerPtr();
}

}  // namespace
