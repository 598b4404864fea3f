// The navigation controller's pages while the other threads feed them, on the grid town's device: a drive replayed
// by the server's sentence receiver as fast as it reads, its positions taken as the main window takes them, while
// the user-interface thread types a town, calculates and leaves the pages; the no-fix dialog closed by a fix that
// the dispatch thread reports; and traffic messages emitted while the controller goes. Built with ThreadSanitizer
// these are the pages' race check; in every build they check that the controller ends connected to nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/address_entry_page.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/nav_controller.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "handheld/navigation/tests/null_main_window_owner.h"
#include "handheld/positioning/position_holder.h"
#include "handheld/testing/nmea_drive.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/page_window.h"
#include "platform/user/user.h"

namespace {

// The main window's part on the dispatch thread: each position into the holder, then into the GPS status.
class PositionFeed {
 public:
  explicit PositionFeed(PositionHolder& holder) : m_holder(holder) {}
  HandlerList& Links() { return m_links; }
  void OnPosition(const GpsData* fix) {
    if (fix == nullptr) return;
    m_holder.Write(*fix);
    GpsStatus::Instance().Update(fix->fix.Reading());
    ++received;
  }
  std::atomic<int> received{0};

 private:
  PositionHolder& m_holder;
  HandlerList m_links;
};

// The fix arrives from another thread while the dialog waits: it closes the dialog through the controller.
class FixFromTheDispatchThread : public NavControllerDialogs {
 public:
  int32_t RunWithoutGps(NavWithoutGPSDlg& dialog, HWND owner) override {
    std::thread dispatch([this] { GpsStatus::Instance().Update(fix.fix.Reading()); });
    const int32_t result = dialog.Run(owner);
    dispatch.join();
    return result;
  }
  int32_t RunRouteFailure(HWND, int32_t message_id, const std::u16string&, bool) override {
    ADD_FAILURE() << "route failure " << message_id;
    return kFailureBack;
  }
  GpsData fix;
};

class OpenNavigation : public NavigationController {
 public:
  using NavigationController::NavigationController;
  using NavigationController::Page;
};

class ControllerThreads : public navigation_test::GridServerDevice {
 protected:
  ControllerThreads() : GridServerDevice("controller_threads_map") {}
  void SetUp() override {
    OpenDevice();
    GpsStatus::Instance().Reset();
    const GridStreet probe = ProbeStreet();
    ASSERT_TRUE(probe.city_record);
    m_probe = probe;
    // The vehicle stands elsewhere in the grid, on a street.
    const PositionQueryPtr start = m_server->CreateRoutePointFromValues(GeoPoint{11.510f, 49.910f}, -1);
    ASSERT_TRUE(start);
    m_vehicle.matched = start->GetPosition();
    m_vehicle.fix.longitude = m_vehicle.matched.x;
    m_vehicle.fix.latitude = m_vehicle.matched.y;
    m_vehicle.fix.satellites = 6;
    m_vehicle.fix.hdop = 1.0f;
    m_positions.Write(m_vehicle);
    m_dialogs.fix = m_vehicle;
  }
  void TearDown() override {
    GpsStatus::Instance().Reset();
    m_probe = GridStreet();
    GridServerDevice::TearDown();
  }

  std::unique_ptr<OpenNavigation> MakeController(NavControllerDialogs* dialogs) {
    NavControllerSetup setup;
    setup.context.server = m_server;
    setup.context.positions = &m_positions;
    setup.context.engine = LevelEnginePtr(CreateLevelEngine(4096));
    setup.context.owner = &m_owner;
    setup.dialogs = dialogs;
    return std::make_unique<OpenNavigation>(setup, CityRecordPtr());
  }
  // The destination: the probe's town and street piece.
  void FillRecord(NavController& controller) {
    DestinationRecord& record = controller.Record();
    record.city = m_probe.city_record;
    record.street = MakeAddressObject(
        ResolveDestination(m_server, m_probe.position.x, m_probe.position.y, m_probe.street, m_probe.city));
    ASSERT_TRUE(record.street);
    record.house_number_text = u"3";
  }

  static void Pump() {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  GridStreet m_probe;
  GpsData m_vehicle;
  PositionHolder m_positions;
  FixFromTheDispatchThread m_dialogs;
  navigation_test::NullMainWindowOwner m_owner;
};

TEST_F(ControllerThreads, ADriveAtFullSpeedRunsWhileTheUserEntersCalculatesAndLeaves) {
  // Along a street of the grid: the positions match and the route's guidance follows them.
  ASSERT_TRUE(m_tree.WriteFile("drive.nmea", handheld::testing::StraightDrive(11.504, 49.908, 11.528, 49.908, 60)));
  PositionFeed feed(m_positions);
  m_server->position.Connect(&feed, &PositionFeed::OnPosition);
  SentenceGpsReceiverPtr replay = m_server->UseAlternativeGpsReceiver();
  ASSERT_TRUE(replay);
  ASSERT_TRUE(replay->OpenFile(u"\\drive.nmea"));
  replay->SetReplayRate(0);  // no pacing: the recording again and again, as fast as it is read
  while (feed.received.load() < 5 || GpsStatus::Instance().GetState() != 2) std::this_thread::yield();

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto navigation = MakeController(&m_dialogs);
    navigation->Show();
    // The town typed into the entry page's box, as its keys would.
    PageWindow* entry = navigation->Page(NavPage::kEntry);
    ASSERT_NE(entry, nullptr);
    HWND city = GetDlgItem(entry->GetHwnd(), AddressEntryPage::kCityBoxId);
    ASSERT_NE(city, nullptr);
    SetWindowTextW(city, m_probe.city.substr(0, 3).c_str());
    SendMessageW(entry->GetHwnd(), WM_COMMAND, MAKEWPARAM(AddressEntryPage::kCityBoxId, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(city));
    Pump();
    FillRecord(*navigation);
    navigation->SwitchPage(kNavOptions, entry->GetHwnd());
    navigation->SwitchPage(kNavStartGuidance, navigation->Page(NavPage::kOptions)->GetHwnd());
    EXPECT_TRUE(navigation->ServerSignalConnected());
    Pump();
    navigation->SwitchPage(kNavShowOnMap, navigation->Page(NavPage::kNavigationScreen)->GetHwnd());
    Pump();
    navigation->SwitchPage(kNavEntry, navigation->Page(NavPage::kMap)->GetHwnd());
    navigation->Hide(false);
    EXPECT_FALSE(navigation->ServerSignalConnected());
    // Gone while the positions still arrive.
    navigation.reset();
    Pump();
  }
  m_server->DropAlternativeGpsReceiver();
  m_server->position.DisconnectReceiver(&feed);
  {
    CountedLockGuard emission(m_server->position.EmissionLock());
  }
  Pump();
  EXPECT_TRUE(m_positions.Read().fix.hdop > 0);
}

TEST_F(ControllerThreads, TheNoFixDialogIsClosedByAFixFromTheDispatchThread) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    GpsStatus::Instance().Reset();
    auto navigation = MakeController(&m_dialogs);
    navigation->Show();
    FillRecord(*navigation);
    ASSERT_FALSE(navigation->HasGpsFix());
    navigation->SwitchPage(kNavStartGuidance, navigation->Page(NavPage::kEntry)->GetHwnd());
    EXPECT_TRUE(navigation->HasGpsFix());
    EXPECT_TRUE(navigation->ServerSignalConnected()) << "the guidance did not start after the fix";
    navigation.reset();
    Pump();
  }
}

TEST_F(ControllerThreads, TrafficEmittedWhileTheControllerGoesEndsBeforeIt) {
  GpsStatus::Instance().Update(m_vehicle.fix.Reading());
  const size_t receivers = m_server->traffic.ConnectionCount();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto navigation = MakeController(&m_dialogs);
    navigation->Show();
    FillRecord(*navigation);
    ASSERT_TRUE(navigation->CalculateRoute(true, false));
    ASSERT_TRUE(navigation->ServerSignalConnected());
    std::atomic<bool> stop{false};
    std::atomic<int> emitted{0};
    std::thread timer([&] {
      for (uint32_t i = 0; !stop.load(); ++i) {
        const std::set<uint32_t> messages{i % 3 == 0 ? std::set<uint32_t>() : std::set<uint32_t>{7, i}};
        m_server->traffic.Emit(&messages);
        ++emitted;
      }
    });
    while (emitted.load() < 10) std::this_thread::yield();
    navigation.reset();
    stop = true;
    timer.join();
    EXPECT_EQ(m_server->traffic.ConnectionCount(), receivers);
    // The notices posted before the controller went reach nobody.
    Pump();
  }
}

}  // namespace
