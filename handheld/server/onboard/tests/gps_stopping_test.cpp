// GPS stopping in the middle of a route: a drive made by mkdrive along the grid town's B 27, with a minute without
// fixes, replayed through the server's sentence receiver past the end of the file. The route state ignores the
// missing and repeated points (no storm of recalculations), and afterwards every call still answers and the server
// goes while the receiver still replays.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <optional>
#include <thread>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/frame/data_folders.h"
#include "handheld/server/archive_access.h"
#include "handheld/server/onboard/onboard_server.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The drive's ends (tests/make_traffic_device.cmake).
constexpr GeoPoint kSouthEnd{11.5201f, 49.902f};
constexpr GeoPoint kNorthEnd{11.5201f, 49.934f};

struct Counts {
  HandlerList& Links() { return links; }
  void OnPosition(const GpsData*) { ++positions; }
  void OnRoute(const RouteResult*) { ++routes; }
  void OnAdvice(const guidance::AdvicePtr*) { ++advices; }
  std::atomic<int> positions{0};
  std::atomic<int> routes{0};
  std::atomic<int> advices{0};
  HandlerList links;
};

TEST(GpsStoppingMidRoute, ADropoutAndAnEndingReplayLeaveEveryCallAnswering) {
  {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }
  ASSERT_TRUE(fs::exists(fs::path(SERVER_TRAFFIC_DEVICE) / "My Documents" / "drive.nmea")) << "no drive";
  platform::testing::TempFolder root("gps_stopping_test");
  fs::copy(SERVER_TRAFFIC_DEVICE, root.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  platform::ScopedSetting device_root("device_root", root.Path());
  platform::ScopedSetting program_folder("program_folder", (fs::path(root.Path()) / "Travonix").string());
  Onboard::IOnboardServerPtr server =
      CreateIOnboardServer(RouteEnginePtr(CreateLevelEngine(4096)), CreateDatasetLocation(NavServerIniPath()));
  ASSERT_TRUE(server);
  Counts counts;
  server->position.Connect(&counts, &Counts::OnPosition);
  server->route.Connect(&counts, &Counts::OnRoute);
  server->advice.Connect(&counts, &Counts::OnAdvice);

  // The user's route from the drive's first link.
  const RouteResult between = server->CalculateRouteBetween(server->CreateRoutePointFromValues(kSouthEnd, -1),
                                                            server->CreateRoutePointFromValues(kNorthEnd, -1), nullptr);
  ASSERT_EQ(between.kind, kRouteFound);
  const RouteItem first = between.route->Rewind()->Current();
  GpsData vehicle;
  vehicle.Clear();
  vehicle.segment_a = first.shape[0];
  vehicle.segment_b = first.shape[1];
  vehicle.matched = first.shape[0] + (first.shape[1] - first.shape[0]) * 0.5f;
  vehicle.segment_id = first.link_id;
  vehicle.direction = static_cast<int16_t>(std::lround(FlatBearing(first.shape[0], first.shape[1])) % 360);
  ASSERT_EQ(server->CalculateRoute(&vehicle, server->CreateRoutePointFromValues(kNorthEnd, -1), false, nullptr).kind,
            kRouteFound);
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
    std::ifstream nmea(fs::path(root.Path()) / "My Documents" / "drive.nmea");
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
            kRouteFound);
  server->RecalculateRoute(500, nullptr, true);
  server->StopNavigation();
  EXPECT_FALSE(server->GetAdvice());
  for (const server::MapDatasetPtr& dataset : *server->GetDatasetList()) dataset->Select();
  server->position.DisconnectReceiver(&counts);
  server->route.DisconnectReceiver(&counts);
  server->advice.DisconnectReceiver(&counts);
  receiver = SentenceGpsReceiverPtr();
  server = Onboard::IOnboardServerPtr();
}

}  // namespace
