// The small windows on top of the map canvas: the column of skinned buttons at its right edge (panel, zoom,
// north-up, night view, whole route, tour points, info and pick modes, repeat advice), the distance and speed texts,
// and the direction arrow that points to the destination while the vehicle is off the streets. MapControls is the
// second base of the map window (map_window.h), which implements its operations and turns taps and keys into them.
//
// Threads: the speed and distance texts are set on the GPS dispatch thread. They are kept as pending values under
// the map window's advice lock and applied on the user-interface thread by one private message to the arrow window,
// posted at most once while pending, so the dispatch thread never calls a window procedure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/engine_canvas.h"
#include "display/window_base.h"
#include "foundation/link.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/toolkit/bitmap_button.h"
#include "handheld/toolkit/custom_controls.h"
#include "platform/user/user.h"

// The direction arrow's bitmap for each index (0 ahead, turning left in 30-degree steps).
inline constexpr std::array<WORD, 12> kArrowBitmaps = {941, 937, 940, 930, 931, 932, 933, 934, 935, 936, 938, 939};
// The index of the nearest 30-degree direction to a relative angle (degrees, positive to the left), 0 to 11.
// Angles that are not finite give 0.
int ArrowIndex(double angle_degrees);

// The arrow window: a child of the canvas showing one of twelve bitmaps of the language bundle. It also carries the
// private message that applies the texts the dispatch thread left pending.
class DirectionArrowWindow {
 public:
  static constexpr UINT kApplyPending = WM_USER + 100;
  static constexpr int kSide = 47;

  // `apply` runs on the user-interface thread for each kApplyPending message.
  explicit DirectionArrowWindow(std::function<void()> apply);
  ~DirectionArrowWindow();
  DirectionArrowWindow(const DirectionArrowWindow&) = delete;
  DirectionArrowWindow& operator=(const DirectionArrowWindow&) = delete;

  // Hidden child at `rect` with control id 1234; loads the bitmaps the first time.
  HWND Create(HWND parent, const RECT& rect);
  void Destroy() { m_window.Destroy(); }
  HWND GetHwnd() const { return m_window.Handle(); }
  // Stores the index and repaints when it changed.
  void SetIndex(int index);
  int Index() const { return m_index; }
  HandlerList& Links() { return m_links; }

 private:
  void OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnApply(WPARAM, LPARAM, LRESULT* result, bool* handled);

  WindowBase m_window;
  HandlerList m_links;
  std::array<HBITMAP, 12> m_bitmaps{};
  bool m_loaded = false;
  int m_index = 0;
  std::function<void()> m_apply;
};

class MapControls {
 public:
  // Button ids are their bitmap ids.
  static constexpr int kPanelButton = 890;
  static constexpr int kNorthButton = 894;
  static constexpr int kZoomInButton = 898;
  static constexpr int kZoomOutButton = 902;
  static constexpr int kInfoButton = 906;
  static constexpr int kRepeatButton = 910;
  static constexpr int kRouteButton = 946;
  static constexpr int kPreviousButton = 950;
  static constexpr int kNextButton = 954;
  static constexpr int kNightButton = 1075;
  static constexpr int kPickButton = 1097;
  // The text windows and the arrow share one id; each is kept by its handle.
  static constexpr int kTextId = 1234;
  static constexpr COLORREF kTextColour = 0xFFFFFF;
  static constexpr COLORREF kTextBackground = 0x6B4910;
  static constexpr int kButtonWidth = 33;
  static constexpr int kButtonHeight = 30;
  static constexpr int kPanelHeight = 21;

  MapControls(bool navigation_mode, bool follow_position);
  virtual ~MapControls();
  MapControls(const MapControls&) = delete;
  MapControls& operator=(const MapControls&) = delete;

  // The controls' operations, in their slot order.
  virtual void SetHeadingUp(bool on) = 0;
  virtual void SetInfoMode(bool on);
  virtual void OwnerCommand() = 0;
  virtual void SetPickMode(bool on);
  virtual void NextTourPoint() = 0;
  virtual void PreviousTourPoint() = 0;
  virtual void WritePositionFile(const GpsData& fix, bool map_only) = 0;

  bool IsNavigationMode() const { return m_navigation_mode; }
  bool IsFollowPosition() const { return m_follow_position; }
  bool IsPanelExpanded() const { return m_panel_expanded; }
  bool IsInfoMode() const { return m_info_mode; }
  bool IsPickMode() const { return m_pick_mode; }
  // The button's window; null when it was not made.
  HWND ButtonWindow(int id) const;
  HWND SpeedWindow() const { return m_speed_text ? m_speed_text->GetHwnd() : nullptr; }
  HWND DistanceWindow() const { return m_distance_text ? m_distance_text->GetHwnd() : nullptr; }

 protected:
  // Builds the buttons and texts on the canvas window (once per canvas).
  void Build(bool had_route);
  // Places the texts from the screen description's "Arrow" section for the map rectangle.
  void Layout(const RECT& rect);
  void CollapsePanel();
  void ExpandPanel();
  // Hides every button and text; they stay hidden until the canvas is built again.
  void HideControlWindows();
  // Drops the windows with the canvas they live on.
  void DestroyControlWindows();
  // A button command of the canvas's WM_COMMAND; false for another id. `after` runs the position-file write.
  bool HandleButton(int id);
  // What the map window does for the buttons.
  virtual void ZoomByButton(bool in) = 0;
  virtual void ShowWholeRouteByButton() = 0;
  virtual void ToggleNight() = 0;
  virtual void WritePositionFileAfterMove() = 0;
  BitmapButton* Button(int id) const;
  SIZE CanvasSize() const;

  bool m_navigation_mode;
  bool m_follow_position;
  bool m_panel_expanded = false;
  bool m_north_up = false;
  bool m_had_route = false;
  bool m_route_preview = false;
  bool m_info_mode = false;
  bool m_pick_mode = false;
  bool m_controls_shown = true;
  EngineCanvas* m_canvas = nullptr;

  std::unique_ptr<BitmapButton> m_panel;
  std::unique_ptr<BitmapButton> m_north;
  std::unique_ptr<BitmapButton> m_zoom_in;
  std::unique_ptr<BitmapButton> m_zoom_out;
  std::unique_ptr<BitmapButton> m_info;
  std::unique_ptr<BitmapButton> m_repeat;
  std::unique_ptr<BitmapButton> m_night;
  std::unique_ptr<BitmapButton> m_route;
  std::unique_ptr<BitmapButton> m_previous;
  std::unique_ptr<BitmapButton> m_next;
  std::unique_ptr<BitmapButton> m_pick;
  std::unique_ptr<StaticControl> m_distance_text;
  std::unique_ptr<StaticControl> m_speed_text;
  HFONT m_speed_font = nullptr;
  HFONT m_distance_font = nullptr;
};
