// The moving-map page of the main menu: the map full screen, turned to the direction of travel, following the
// vehicle as positions arrive, with its speed, but without route or guidance. Opening it can start a trip of the
// logbook ([Preferences] "MoveMap"); leaving it with Cancel or Escape asks the controller to end the trip, and stays
// when the user keeps the trip running. The moving-map controller owns it and makes it once.
//
// Threads. OnPosition runs on the GPS dispatch thread: it hands the fix to the map window and, when the map must be
// redrawn, posts the redraw message (WM_USER+7) to the page, at most one pending: the redraw lock makes the test
// and clear of "armed" and the post one step against the user-interface thread's re-arming. Everything else runs
// on the user-interface thread. The connection lock serialises Connect and Disconnect. The destructor cuts the
// position connection first and waits for a running emission, before any member goes.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/level_engine.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/map_view_page.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"

class MovingMap : public MapViewPage {
 public:
  static constexpr UINT kRedrawMessage = WM_USER + 7;
  static constexpr int32_t kTitleId = 1102;

  // `last_fix` is the main window's last position: the map opens there.
  MovingMap(IPageController* owner, const Onboard::IOnboardServerPtr& server, const LevelEnginePtr& engine,
            const GpsData& last_fix);
  ~MovingMap() override;

  int GetTitleId() const override { return kTitleId; }

  // After the controller's first ShowPage: heading up, the map at the start position, the settings, and the
  // logbook's trip start when "MoveMap" is set.
  void Show();
  // Connects OnPosition to the server's position signal; false when it was connected already.
  bool Connect();
  // Cuts that connection without waiting for a running emission; false when it was not connected.
  bool Disconnect();
  bool IsConnected();
  // The receiver of the server's position signal (GPS dispatch thread).
  void OnPosition(const GpsData* fix);
  // Ends the trip through the controller; disconnects and hides the controller unless the trip keeps running.
  void Leave();

  // Reads "MoveMap" and "DistanceUnitKilometres"; the map pages' POI settings are not read here.
  void LoadSettings() override;
  void CreatePageControls() override;
  void OnCommand(WPARAM w_param) override;
  void BuildFocusList() override;
  void OnActivated(int state) override;
  void OnResized() override;
  void OnKey(WPARAM key, LPARAM l_param) override;
  using MapViewPage::OnCommand;

  bool TripWithMovingMap() const { return m_trip_with_moving_map; }
  // Redraw messages posted and not yet handled.
  int RedrawsPending() const { return m_redraws_pending.load(); }

  HandlerList& Links() { return m_links; }

 private:
  void OnRedraw(WPARAM, LPARAM, LRESULT*, bool*);

  HandlerList m_links;
  Onboard::IOnboardServerPtr m_server;
  float m_start_x;
  float m_start_y;
  bool m_trip_with_moving_map = false;
  bool m_full_screen_done = false;
  CountedLock m_redraw_lock;
  bool m_redraw_armed = false;
  CountedLock m_connection_lock;
  bool m_connected = false;
  std::atomic<int> m_redraws_pending{0};
};
