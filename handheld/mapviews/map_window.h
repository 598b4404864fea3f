// The handheld's moving map: a component that a page owns and places in a rectangle of its window. It wraps the
// engine-bound canvas and adds the vehicle marker, following the vehicle with an automatic zoom by speed, the map
// turned to the direction of travel, the route and the marks on it (route_marks.h), the button column, texts and
// direction arrow (map_controls.h), and taps and keys. The navigation screen makes it in navigation mode and feeds
// it from the GPS dispatch thread; the map pages make it in map mode.
//
// Threads and locks. SetPosition, SetSpeed, UpdateAdvice, HasRoute and SetRoute may run on the GPS dispatch thread;
// everything else runs on the user-interface thread. The dispatch thread never calls a window procedure and never
// touches the canvas object: SetPosition keeps the automatic zoom's scale and the arrow's index and visibility as
// pending values under the position lock, and RedrawVehicle (user-interface thread) applies them; SetRoute builds
// the segments under the route lock while the canvas is alive (a flag under that lock) and only invalidates the
// canvas window; the speed and distance texts are kept under the advice lock and applied by one private message to
// the arrow window. The three locks (position, route, advice) are never held together: code that needs values of
// two copies them under one lock, leaves it, then takes the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "display/engine_canvas.h"
#include "display/level_engine.h"
#include "display/transparent_bitmap.h"
#include "foundation/counted_lock.h"
#include "foundation/link.h"
#include "handheld/guidance/advice.h"
#include "handheld/mapviews/map_controls.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/route_marks.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/toolkit/info_window.h"
#include "routing/access/routing_module.h"

// The speed ranges of the automatic zoom: (speed in km/h, width in km) pairs in the order of their text.
class SpeedRanges {
 public:
  // Enough for any sensible table; more pairs are ignored.
  static constexpr size_t kMaxPairs = 32;
  static constexpr char16_t kDefaultText[] = u"0-0.5, 20-1, 60-2, 100-5";

  // Splits at "," and reads each token as "%lf-%lf". A token that is not two finite numbers with a width above 0
  // is skipped.
  static SpeedRanges Parse(std::u16string_view text);

  // The width of the last pair whose speed the given speed exceeds; the current width when none does.
  double Lookup(double speed);
  double Current() const { return m_current; }
  const std::vector<std::pair<double, double>>& Pairs() const { return m_pairs; }

 private:
  std::vector<std::pair<double, double>> m_pairs;
  double m_current = 0.0;
};

// The TX.ini values the map window reads. Out of range values fall back to the default.
struct MapSettings {
  int non_scroll_margins[4] = {20, 20, 20, 20};  // [Map] "NonScrollRect": left, top, right, bottom per cent, 0..45
  COLORREF destination_point_colour = 0xFF;     // [Map] "DestPointColor" (blocked streets)
  int route_width = 8;                          // [Map] "RouteWidth", 1..64
  COLORREF night_route_colour = 0xFF00;         // [Map] "RouteColorNight"
  COLORREF day_route_colour = 0xFF0000;         // [Map] "RouteColor"
  int sensitive_width = 5;                      // [Map] "SensitiveAreaWidth", 0..100
  int min_angle_diff = 15;                      // [Map] "MinAngleDiff", 0..180
  double point_resolution = 3.0;                // [Map] "PointResolution", 0.1..3000
  uint32_t auto_zoom_delay_ms = 20000;          // [AutoZoomDelay] "Delay" seconds, 0..3600
  int write_position_file = 0;                  // [Position] "WriteInFile"
  std::u16string speed_ranges{SpeedRanges::kDefaultText};  // [Map] "Speed range"
};
MapSettings ReadMapSettings(std::u16string_view ini_file);

// The rectangle the vehicle may move in before the map follows: the map rectangle less the margins (per cent of its
// size); and in heading-up mode its lower half narrowed by a quarter of its width on each side.
RECT NonScrollRect(const RECT& map_rect, const int margins[4]);
RECT LookAheadRect(const RECT& non_scroll);

// The owner's side of the map window.
class MapWindowListener {
 public:
  virtual ~MapWindowListener() = default;
  // A key pressed while the canvas has the focus.
  virtual void OnKey(WPARAM key, LPARAM l_param) = 0;
  // A tap the map window did not take itself; true when the owner took it.
  virtual bool OnTap() = 0;
  // Pointer moves and releases of the canvas, unchanged.
  virtual void OnPointerMove(WPARAM w_param, LPARAM l_param) = 0;
  virtual void OnPointerUp(WPARAM w_param, LPARAM l_param) = 0;
  // The repeat-advice button.
  virtual void OnCommand() = 0;
  // A destination picked on the map (pick mode in object mode); the owner keeps it.
  virtual void OnDestinationPicked(const MapPick& pick) = 0;
};

// An owner that takes nothing of its map window (mapdrive's map mode, the benchmarks).
class IgnoringMapWindowListener : public MapWindowListener {
 public:
  void OnKey(WPARAM, LPARAM) override {}
  bool OnTap() override { return false; }
  void OnPointerMove(WPARAM, LPARAM) override {}
  void OnPointerUp(WPARAM, LPARAM) override {}
  void OnCommand() override {}
  void OnDestinationPicked(const MapPick&) override {}
};

// What mapdrive and the tests read of the map window after a user-interface step.
struct MapWindowState {
  double scale = 0.0;
  double rotation = 0.0;
  GeoPoint centre;
  GeoPoint marker_position;
  POINT marker_point{0, 0};  // the position's screen point
  bool heading_up = true;
  bool night = false;
  bool ready = false;
  bool has_route = false;
  bool arrow_shown = false;
  int arrow_index = 0;
  int route_geometry_loads = 0;  // element geometries loaded while drawing, since the map window was made
};

// The map window's operations, in their slot order.
class IMapWindow {
 public:
  virtual void SetEngine(const LevelEnginePtr& engine) = 0;
  virtual void Create(const RECT& rect, HWND parent) = 0;
  virtual void SetZOrder(HWND insert_after) = 0;
  virtual HWND GetWindow() = 0;
  virtual void SetFocus() = 0;
  virtual void RedrawVehicle() = 0;
  virtual bool SetPosition(const GpsData& fix) = 0;
  virtual void SetSpeed(int32_t speed) = 0;
  virtual void SetRoute(GeoPoint& destination, const std::vector<RouteResult>& routes) = 0;
  virtual void ClearRoute() = 0;
  virtual bool HasRoute() = 0;
  virtual void OnArrowKey(WPARAM key) = 0;
  virtual void SetHeadingUp(bool on) = 0;
  virtual void SetPoiDisplay(bool in_navigation, bool in_map) = 0;
  virtual void ShowPoint(float x, float y) = 0;
  virtual void ShowStreet(const GeoMoleculePtr& street) = 0;
  virtual void ShowMapObject(int32_t id, int32_t selector) = 0;
  virtual void SetTourPoints(const std::vector<GeoPoint>& points) = 0;
  virtual void ShowObjectById(int32_t id) = 0;
  virtual void UpdateAdvice(const guidance::AdvicePtr& advice) = 0;
  virtual void SetStreetDisplay(int32_t value) = 0;
  virtual int32_t GetStreetDisplay() = 0;
  virtual void SetObjectMode(bool on) = 0;
  virtual bool IsObjectMode() = 0;
  virtual void ShowRouteLeg(int32_t index) = 0;
  virtual void SetFlagPosition(float x, float y) = 0;
  virtual void SetMetric(bool metric) = 0;
  virtual void SetBlockedSegments(const std::vector<std::vector<GeoPoint>>& blocked) = 0;
  virtual void WritePositionFile(const GpsData& fix, bool map_only) = 0;
  virtual void ResumeAutoZoom(int32_t speed) = 0;
  virtual void ScrollLeft() = 0;
  virtual void ScrollRight() = 0;
  virtual void ScrollUp() = 0;
  virtual void ScrollDown() = 0;
  virtual void HideControls() = 0;
  virtual void ZoomIn() = 0;
  virtual void ZoomOut() = 0;
  virtual void ShowWholeRoute() = 0;
  virtual void CentreOn(float x, float y) = 0;
  virtual void ToggleNightView() = 0;
  virtual void NextTourPoint() = 0;
  virtual void PreviousTourPoint() = 0;
  virtual void DestroyCanvas() = 0;
  virtual void CreateCanvasObject() = 0;
  virtual ~IMapWindow() = default;
};

class MapWindow : public IMapWindow, public MapControls {
 public:
  // The position file's writer; the map window hands it the fix and whether only the map section is written.
  using PositionFileWriter = std::function<void(MapWindow& window, const GpsData& fix, bool map_only)>;

  MapWindow(const Onboard::IOnboardServerPtr& server, MapWindowListener* listener, bool navigation_mode,
            bool follow_position);
  ~MapWindow() override;

  void SetEngine(const LevelEnginePtr& engine) override;
  void Create(const RECT& rect, HWND parent) override;
  void SetZOrder(HWND insert_after) override;
  HWND GetWindow() override;
  void SetFocus() override;
  void RedrawVehicle() override;
  bool SetPosition(const GpsData& fix) override;
  void SetSpeed(int32_t speed) override;
  void SetRoute(GeoPoint& destination, const std::vector<RouteResult>& routes) override;
  void ClearRoute() override;
  bool HasRoute() override;
  void OnArrowKey(WPARAM key) override;
  void SetHeadingUp(bool on) override;
  void SetPoiDisplay(bool in_navigation, bool in_map) override;
  void ShowPoint(float x, float y) override;
  void ShowStreet(const GeoMoleculePtr& street) override;
  void ShowMapObject(int32_t id, int32_t selector) override;
  void SetTourPoints(const std::vector<GeoPoint>& points) override;
  void ShowObjectById(int32_t id) override;
  void UpdateAdvice(const guidance::AdvicePtr& advice) override;
  void SetStreetDisplay(int32_t value) override;
  int32_t GetStreetDisplay() override;
  void SetObjectMode(bool on) override;
  bool IsObjectMode() override { return m_object_mode; }
  void ShowRouteLeg(int32_t index) override;
  void SetFlagPosition(float x, float y) override;
  void SetMetric(bool metric) override;
  void SetBlockedSegments(const std::vector<std::vector<GeoPoint>>& blocked) override;
  void WritePositionFile(const GpsData& fix, bool map_only) override;
  void ResumeAutoZoom(int32_t speed) override;
  void ScrollLeft() override;
  void ScrollRight() override;
  void ScrollUp() override;
  void ScrollDown() override;
  void HideControls() override;
  void ZoomIn() override;
  void ZoomOut() override;
  void ShowWholeRoute() override;
  void CentreOn(float x, float y) override;
  void ToggleNightView() override;
  void NextTourPoint() override;
  void PreviousTourPoint() override;
  void DestroyCanvas() override;
  void CreateCanvasObject() override;
  // The engine told the current scale with the night flag off or on; the process-wide flag stays.
  void ApplyDayView();
  void ApplyNightView();

  void SetInfoMode(bool on) override { MapControls::SetInfoMode(on); }
  void OwnerCommand() override;
  void SetPickMode(bool on) override { MapControls::SetPickMode(on); }

  // Read-only state for the drive tool and the tests (user-interface thread).
  MapWindowState Snapshot();
  EngineCanvas* Canvas() const { return m_canvas; }
  const MapSettings& Settings() const { return m_settings; }
  HWND ArrowWindow() const { return m_arrow.GetHwnd(); }
  // The leg and whole-route boxes (widened), for the owner pages' own fitting.
  RouteGeometry RouteCopy();
  void SetPositionFileWriter(PositionFileWriter writer) { m_position_file_writer = std::move(writer); }
  // The map rectangle kept for the position file ([Position] "WriteInFile" set at creation).
  RECT MapRect() const { return m_map_rect; }

  // The process-wide night view.
  static std::atomic<bool>& NightView();

  HandlerList& Links() { return m_links; }

 protected:
  void ZoomByButton(bool in) override;
  void ShowWholeRouteByButton() override;
  void ToggleNight() override;
  void WritePositionFileAfterMove() override;

 private:
  struct VehicleMarker {
    GeoPoint position;
    GeoPoint previous;
    float heading = 0.0f;
    bool heading_up = true;
    RECT non_scroll{0, 0, 0, 0};
    RECT look_ahead{0, 0, 0, 0};
    RECT arrow_extent{-20, -20, 20, 20};
    POINT arrow_base{0, 0};
    bool drawn = false;
  };

  // A marker farther off the window than this is not drawn: GDI coordinates stay well inside 16 bits.
  static constexpr LONG kMarkerGuard = 16384;
  // Handheld coordinates as the map views accept them: finite and on the globe.
  static bool IsUsablePoint(GeoPoint p);

  // Canvas receivers.
  void OnBeginDraw(HDC dc, uint32_t* answer);
  void OnBeginPass(HDC dc, uint32_t info, uint32_t* source_id, uint32_t* answer);
  void OnFilterType(HDC dc, uint32_t type_code, uint32_t* answer);
  void OnEndPass(HDC dc, uint32_t info);
  void OnAfterPaint(HDC dc);
  // The debug lines of a paint that drew map objects: its counts and its point symbols' screen boxes.
  void LogDrawing();
  void OnCanvasKey(WPARAM key, LPARAM l_param);
  void OnCanvasTap(LPARAM point, uint32_t* go_on);
  void OnPointerMove(WPARAM w_param, LPARAM l_param);
  void OnPointerUp(WPARAM w_param, LPARAM l_param);
  void OnFirstPaint();
  void OnMapClosed() {}
  void OnCanvasCommand(WPARAM w_param, LPARAM l_param, bool* handled);

  bool PoisHidden() const;
  bool HoldActive();
  void RecordManualMove();
  void ScrollCanvas(UINT message, int code);
  // Picks a destination at a screen point and hands it to the listener; false when nothing was picked.
  bool PickDestination(POINT p);
  void DrawRouteLayer(HDC dc);
  void DrawFlag(HDC dc, GeoPoint flag);
  void DrawMarker(HDC dc, POINT p, bool as_arrow);
  RECT MarkerExtent(bool as_arrow) const;
  void ApplyPendingTexts();
  void PostApplyLocked();
  void ApplyScaleForWidth(double width_km);

  Onboard::IOnboardServerPtr m_server;
  LevelEnginePtr m_engine;
  MapWindowListener* m_listener;
  MapSettings m_settings;
  HandlerList m_links;

  // Guarded by the route lock.
  CountedLock m_route_lock;
  RouteGeometry m_route;
  std::vector<std::vector<GeoPoint>> m_blocked;
  bool m_canvas_alive = false;
  HWND m_canvas_window = nullptr;
  GeoPoint m_route_start;
  int m_geometry_loads = 0;

  // Guarded by the position lock.
  CountedLock m_position_lock;
  VehicleMarker m_marker;
  GpsData m_current_fix;
  GeoPoint m_destination;
  int m_on_street = -1;  // the last fix's on-street flag; -1 before the first fix
  SpeedRanges m_speed_ranges;
  int m_canvas_width = 0;
  double m_pending_scale = 0.0;  // 0: none
  int m_pending_arrow_index = -1;
  int m_shown_arrow_index = 0;  // the arrow window's index, for the dispatch thread's comparison
  int m_pending_arrow_visible = -1;  // -1 unchanged, 0 hide, 1 show
  bool m_ready = false;

  // Guarded by the advice lock.
  CountedLock m_advice_lock;
  int32_t m_last_speed = INT32_MIN;
  int32_t m_last_distance = INT32_MIN;
  std::u16string m_speed_text_value;
  std::u16string m_distance_text_value;
  bool m_speed_text_pending = false;
  bool m_distance_text_pending = false;
  int m_distance_visible_pending = -1;
  bool m_apply_posted = false;
  HWND m_apply_target = nullptr;
  bool m_metric = true;

  // User-interface thread only.
  DirectionArrowWindow m_arrow;
  std::unique_ptr<InfoWindow> m_info_window;
  std::atomic<bool> m_show_arrow_window{true};  // read by SetPosition on the dispatch thread
  bool m_arrow_visible = false;
  bool m_poi_in_navigation = true;
  bool m_poi_in_map = true;
  bool m_object_mode = false;
  bool m_redrawing = false;
  bool m_first_paint_seen = false;
  // Whether the paints are logged (a debug log file is set), and the last paint's lines: a paint that draws the
  // same again (the clock, a marker that did not move) is not logged twice in a row.
  bool m_log_drawing = false;
  std::string m_last_drawing_lines;
  GeoMoleculePtr m_street;
  GeoPoint m_flag;
  std::vector<GeoPoint> m_object_points;
  std::vector<GeoPoint> m_tour_points;
  int m_tour_index = 0;
  COLORREF m_route_colour = 0xFF0000;
  RECT m_map_rect{0, 0, 0, 0};
  std::unique_ptr<TransparentBitmap> m_vehicle_bitmap;
  std::unique_ptr<TransparentBitmap> m_flag_bitmap;
  std::atomic<uint32_t> m_last_manual_move{0};
  GpsData m_map_only_fix;
  PositionFileWriter m_position_file_writer;
};

// A new map window, owned by the caller. The navigation screen passes (server, itself, true, false); the map pages
// (server, themselves, false, their follow-position flag). No window is made until Create.
std::unique_ptr<MapWindow> CreateMapWindow(const Onboard::IOnboardServerPtr& server, MapWindowListener* listener,
                                           bool navigation_mode, bool follow_position);
