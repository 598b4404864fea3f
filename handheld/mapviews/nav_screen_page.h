// The navigation screen: the page of a running guidance. It shows the moving map with the route (or, on a tap, the
// next-crossing view in its place), the street the vehicle is on and the next one, the distance bar, the distance
// or time to the destination and the "Stop" and "BlockStreet" buttons. The navigation controller makes it, hands
// it every calculated route (ShowRoute) and shows it; from then on the page follows the onboard server's matched
// positions, advice and new routes, speaks the advice, and runs two short workers: one that asks the server for the
// current advice again, one that blocks the road ahead.
//
// Threads. The three server receivers run on the GPS dispatch thread (OnNewRoute also on the UI thread from
// ShowRoute), the workers on their own threads, everything else on the UI thread. The dispatch thread and the
// workers never call a function that runs a window procedure and never touch a canvas: they store values under the
// page's locks, invalidate, and post to the page, which applies them on the UI thread:
//   WM_USER      redraw the vehicle (posted only when the previous one was handled);
//   WM_USER + 2  the destination is reached;
//   WM_USER + 4  speak the kept word script;
//   WM_USER + 5  flush the speech queue, then speak the kept word script (repeat advice);
//   WM_USER + 6  the street block is done: show the blocked segments;
//   kApplyTexts  the street names, distance texts and the distance bar's visibility changed (at most one pending).
//
// Lock order: the post lock before the map window's position lock (SetPosition runs under the post lock); no other
// lock of the page, the map window or the overlays is taken while another is held. The UI thread waits for the
// dispatch thread or a worker only in the destructor, after disconnecting from the server.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "display/level_engine.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "handheld/frame/platform_wrappers.h"
#include "handheld/guidance/advice.h"
#include "handheld/mapviews/distance_bar.h"
#include "handheld/mapviews/distance_time_display.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/next_crossing_view.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/mapviews/position_file.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/toolkit/page_window.h"
#include "routing/access/routing_module.h"

class ProgressDlg;

// Keeps a street name for the page: cut before the first "/U" and at 64 UTF-16 units, never inside a surrogate pair.
std::u16string CutStreetName(std::u16string_view name);

class CNMapPage : public PageWindow, public MapWindowListener {
 public:
  static constexpr int kTitleId = 420;
  static constexpr int32_t kRealArea = 1057;
  static constexpr int kStopId = 583;
  static constexpr int kBlockStreetId = 1121;
  static constexpr int kNextStreetId = 1064;
  static constexpr int kCurrentStreetId = 1065;
  static constexpr int kDistanceLabelId = 554;
  static constexpr int kDistanceValueId = 1045;

  static constexpr UINT kRedrawVehicle = WM_USER;
  static constexpr UINT kDestinationReached = WM_USER + 2;
  static constexpr UINT kSpeak = WM_USER + 4;
  static constexpr UINT kFlushAndSpeak = WM_USER + 5;
  static constexpr UINT kBlockDone = WM_USER + 6;
  static constexpr UINT kApplyTexts = WM_APP + 2;

  // Builds the page without a window: the map window (navigation mode) on `engine`, the next-crossing view, the
  // distance bar and display. With TX.ini [Perix] "Simulation" set, takes the server's simulated receiver.
  CNMapPage(IPageController* controller, const Onboard::IOnboardServerPtr& server, const LevelEnginePtr& engine);
  // Disconnects from the server (waiting for a receiver that runs), cancels and waits for the workers, stops the
  // guidance and destroys the window.
  ~CNMapPage() override;

  // UI thread: shows a calculated route and connects the guidance to the server.
  void ShowRoute(const RouteResult& result);

  int GetTitleId() const override { return kTitleId; }

  // The moving map; the controller hands it the arrow keys.
  MapWindow& Map() { return *m_map_window; }
  SchematicCrossingView& CrossingView() { return *m_crossing_view; }
  DistanceBar& Bar() { return *m_distance_bar; }
  DistanceTimeDisplay& Display() { return m_display; }

  // MapWindowListener.
  void OnKey(WPARAM key, LPARAM l_param) override;
  bool OnTap() override;
  void OnPointerMove(WPARAM, LPARAM) override {}
  void OnPointerUp(WPARAM, LPARAM) override {}
  // The repeat-advice button and the 'A' key: one worker asks the server for the current advice again. Refused
  // while the guidance is not connected or the previous request still runs.
  void OnCommand() override;
  // The controller keeps the pick.
  void OnDestinationPicked(const MapPick& pick) override;

  // The server receivers (GPS dispatch thread).
  void OnPositionUpdate(const GpsData* fix);
  void OnRouteProgress(const guidance::AdvicePtr* advice);
  void OnNewRoute(const RouteResult* result);

  // The "Stop" button and the Escape and 'S' keys; `asking` shows the stop dialog.
  void Stop(bool asking);
  // The "BlockStreet" button; without asking only an active block is lifted.
  void BlockStreet(bool asking);

  // ---- read access for the drive tool and the tests ----
  std::u16string CurrentStreet();
  std::u16string NextStreet();
  bool ArrowMode() const { return m_arrow_mode; }
  bool AlwaysNorth() const { return m_always_north; }
  bool BlockActive() const { return m_block_active; }
  // How many blocked pieces of road the last block request gave.
  size_t BlockedSegmentCount();
  bool GuidanceConnected();
  bool PositionConnected();
  // WM_USER messages posted and not yet handled, and the most there ever were at once.
  int32_t PendingRedraws() const { return m_pending_redraws.load(); }
  int32_t MostPendingRedraws() const { return m_most_pending_redraws.load(); }
  // Whether a worker runs now.
  bool AdviceThreadRunning() const { return m_advice_running.load(); }
  bool BlockThreadRunning() const { return m_block_running.load(); }

 private:
  // The server's signals reach the page through these: the position and the guidance connections are made and
  // dropped apart.
  struct PositionReceiver {
    CNMapPage* page;
    HandlerList links;
    HandlerList& Links() { return links; }
    void OnPosition(const GpsData* fix) { page->OnPositionUpdate(fix); }
  };
  struct GuidanceReceiver {
    CNMapPage* page;
    HandlerList links;
    HandlerList& Links() { return links; }
    void OnAdvice(const guidance::AdvicePtr* advice) { page->OnRouteProgress(advice); }
    void OnRoute(const RouteResult* result) { page->OnNewRoute(result); }
  };

  // Messages.
  void OnCreateMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSizeMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivateMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommandMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDownMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnShowWindowMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDestroyMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnTimerMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCloseMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnRedrawVehicle(WPARAM, LPARAM, LRESULT*, bool*);
  void OnDestinationReached(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSpeak(WPARAM, LPARAM, LRESULT*, bool*);
  void OnFlushAndSpeak(WPARAM, LPARAM, LRESULT*, bool*);
  void OnBlockDone(WPARAM, LPARAM, LRESULT*, bool*);
  void OnApplyTexts(WPARAM, LPARAM, LRESULT*, bool*);

  // True when the guidance receivers were connected by this call.
  bool ConnectToServer();
  void DisconnectGuidance();
  void DisconnectAll();
  void StopGuidance();
  void ApplyPreferences();
  void ShowMapOrView();
  void ToggleArrowMode();
  // Builds the map window's canvas in the map area and tells the position file where it writes.
  void CreateMapWindowInArea();
  void WritePositionFile(MapWindow& window, const GpsData& fix, bool map_only);
  // Any thread: the distance texts (and, with `bar_changed`, the bar's visibility) are applied on the UI thread.
  void RequestApplyTexts(bool bar_changed);
  void ApplyTextsNow();
  void KeepScript(const std::u16string& script, UINT message);
  void StartBlock(int32_t metres, bool active_after);
  void ClearDemoDrive();
  void SimulationKey(WPARAM key, bool* go_on);

  static DWORD AdviceRepeatThread(LPVOID parameter);
  static DWORD StreetBlockThread(LPVOID parameter);

  IPageController* m_controller;
  Onboard::IOnboardServerPtr m_server;
  LevelEnginePtr m_engine;
  SentenceGpsReceiverPtr m_simulation;
  std::unique_ptr<MapWindow> m_map_window;
  std::unique_ptr<SchematicCrossingView> m_crossing_view;
  std::unique_ptr<DistanceBar> m_distance_bar;
  DistanceTimeDisplay m_display;
  PositionFile m_position_file;
  WorkerThread m_advice_thread;
  WorkerThread m_block_thread;
  std::atomic<bool> m_advice_running{false};
  std::atomic<bool> m_block_running{false};
  DWORD m_ui_thread = 0;

  HWND m_dist_data = nullptr;
  HWND m_dist_label = nullptr;
  HWND m_next_street_window = nullptr;
  HWND m_current_street_window = nullptr;
  HWND m_gps_indicator = nullptr;
  // The window the feeding threads post to; cleared before it goes.
  std::atomic<HWND> m_post_target{nullptr};

  bool m_arrow_mode = false;
  bool m_always_north = true;

  CountedLock m_speed_lock;
  int32_t m_current_speed = 0;

  CountedLock m_post_lock;
  bool m_post_allowed = false;
  std::atomic<int32_t> m_pending_redraws{0};
  std::atomic<int32_t> m_most_pending_redraws{0};

  bool m_sized_once = false;

  CountedLock m_connection_lock;
  bool m_position_connected = false;
  bool m_guidance_connected = false;
  PositionReceiver m_position_receiver{this, {}};
  GuidanceReceiver m_guidance_receiver{this, {}};

  // Guarded by the street lock: the names and the texts waiting for the UI thread.
  CountedLock m_street_lock;
  std::u16string m_current_street;
  std::u16string m_next_street;
  bool m_street_texts_pending = false;
  bool m_distance_texts_pending = false;
  bool m_bar_pending = false;
  bool m_apply_posted = false;

  CountedLock m_script_lock;
  std::u16string m_word_script;

  CountedLock m_block_lock;
  std::vector<std::vector<GeoPoint>> m_blocked_segments;
  std::unique_ptr<ProgressDlg> m_block_progress;
  int32_t m_block_distance = 0;

  // Guarded by the corners lock: the map's corners as the UI thread last saw them, for the dispatch thread's writes.
  CountedLock m_corners_lock;
  MapCorners m_corners{};

  HFONT m_street_font = nullptr;
  bool m_drive_through = false;
  bool m_metric = true;
  bool m_block_active = false;
  std::atomic<bool> m_keep_speech{false};
  bool m_first_activation_done = false;
  bool m_deferred_release = false;
};
