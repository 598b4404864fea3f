// The map views' tests on the headless host: a copy of the grid town's device (10 x 10 streets 0.004 degrees apart
// from 11.5, 49.9), the onboard server over it on a fake clock, a 240 x 320 top-level window for the map, and a
// listener that records what the map window hands its owner.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/level_engine.h"
#include "display/window_base.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/host/host.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/settings.h"

namespace mapviews_test {

class RecordingListener : public MapWindowListener {
 public:
  void OnKey(WPARAM key, LPARAM) override { calls.push_back("key " + std::to_string(key)); }
  bool OnTap() override {
    calls.push_back("tap");
    return take_taps;
  }
  void OnPointerMove(WPARAM, LPARAM) override {}
  void OnPointerUp(WPARAM, LPARAM) override {}
  void OnCommand() override { calls.push_back("command"); }
  void OnDestinationPicked(const MapPick& pick) override { picked.Take(pick); }

  std::vector<std::string> calls;
  MapDestination picked;
  bool take_taps = false;
};

class MapWindowTest : public ::testing::Test {
 protected:
  // The grid town's corners and spacing.
  static constexpr float kOriginX = 11.5f;
  static constexpr float kOriginY = 49.9f;
  static constexpr float kSpacing = 0.004f;

  void SetUp() override {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    ASSERT_FALSE(m_tree.Folder().empty());
    ASSERT_TRUE(m_tree.CopyDevice(SERVER_GRID_DEVICE)) << "the grid device fixture is missing";
    m_tree.Enter();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
    MapWindow::NightView() = false;
  }

  void TearDown() override {
    m_window.reset();
    m_parent.reset();
    m_server = Onboard::IOnboardServerPtr();
    m_engine = LevelEnginePtr();
    m_tree.Leave();
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    platform::StopHost();
  }

  // TX.ini lines (CR LF added) the map window reads at construction.
  void WriteSettings(const std::string& text) {
    std::string bytes;
    for (char c : text) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    ASSERT_TRUE(m_tree.WriteFile("Travonix/TX.ini", bytes));
    frame::IniCache::Instance().ResetForTesting();
  }

  void StartServer() {
    m_engine = CreateLevelEngine(4096);
    m_server = CreateIOnboardServer(RouteEnginePtr(m_engine), CreateDatasetLocation(NavServerIniPath()));
    ASSERT_TRUE(m_server);
    ASSERT_TRUE(m_engine->HasMaps()) << "the server opened no map";
  }

  // The map window in a 240 x 320 top-level window, its canvas made and shown.
  void MakeWindow(bool navigation_mode, bool follow_position, RECT rect = RECT{0, 0, 240, 320}) {
    if (!m_server) StartServer();
    m_parent = std::make_unique<WindowBase>(DisplayFlavour::kHandheld);
    ASSERT_NE(m_parent->Create(0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, nullptr), nullptr);
    m_window = CreateMapWindow(m_server, &m_listener, navigation_mode, follow_position);
    m_window->SetEngine(m_engine);
    m_window->CreateCanvasObject();
    m_window->Create(rect, m_parent->Handle());
    ASSERT_NE(m_window->GetWindow(), nullptr);
    m_driver.RunUntilIdle();
  }

  // The canvas's client width (the window's less its border).
  double ClientWidth() const {
    RECT client{};
    GetClientRect(m_window->GetWindow(), &client);
    return client.right;
  }

  // A route between two grid points through the server's own factories.
  RouteResult Route(GeoPoint from, GeoPoint to) {
    RouteResult result = m_server->CalculateRouteBetween(m_server->CreateRoutePointFromValues(from, -1),
                                                         m_server->CreateRoutePointFromValues(to, -1), nullptr);
    EXPECT_EQ(result.kind, RouteResultKind::kFound);
    return result;
  }
  static GeoPoint Grid(float column, float row) {
    return GeoPoint{kOriginX + column * kSpacing, kOriginY + row * kSpacing};
  }

  // A fix matched at `point`, heading `direction` degrees, at `speed` km/h.
  static GpsData Fix(GeoPoint point, int direction, int speed, bool on_street = true) {
    GpsData fix;
    fix.matched = point;
    fix.fix.longitude = point.x;
    fix.fix.latitude = point.y;
    fix.fix.hdop = 1.0f;
    fix.fix.speed = static_cast<int16_t>(speed);
    fix.fix.speed_flag = 0;
    fix.speed = static_cast<int16_t>(speed);
    fix.direction = static_cast<int16_t>(direction);
    fix.on_street = on_street ? 1 : 0;
    return fix;
  }

  handheld::testing::DeviceTree m_tree{"mapviews_test"};
  platform::ScopedFakeClock m_clock{1000000};
  platform::ScriptDriver m_driver;
  LevelEnginePtr m_engine;
  Onboard::IOnboardServerPtr m_server;
  std::unique_ptr<WindowBase> m_parent;
  RecordingListener m_listener;
  std::unique_ptr<MapWindow> m_window;
};

}  // namespace mapviews_test
