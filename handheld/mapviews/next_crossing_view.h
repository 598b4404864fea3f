// The next-crossing view: the navigation screen's alternative to the moving map. On a street with an advice it
// shows the junction ahead as a junction picture (junction_image_view.h) with the distance to it in a rounded box;
// on a street without an advice, or off the road network, a large arrow that points to the destination. The
// current speed sits in the top right corner and the repeat-advice button (910) in the bottom right one. Laid out
// from the screen description section "Arrow" ("Distance", "CrossColor").
//
// The page feeds the view the same route, advice, position and speed as the map window. OnAdvice, OnPosition and
// SetSpeed run on the GPS dispatch thread: they change values under the view's lock and only invalidate or post;
// the speed text is applied on the UI thread by one private message, posted at most once while pending. The paint
// reads under the same lock and builds a junction picture only when the junction item's link, the advice kind or
// the following advice's kind changes; every other paint copies the kept picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/window_base.h"
#include "foundation/counted_lock.h"
#include "handheld/guidance/advice.h"
#include "handheld/mapviews/control_font.h"
#include "handheld/mapviews/junction_image_view.h"
#include "handheld/positioning/gps_data.h"
#include "handheld/toolkit/bitmap_button.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/screen_object.h"
#include "platform/gdi/gdi_types.h"
#include "routing/access/routing_module.h"

// What the navigation screen uses of its next-crossing view, in this order.
class SchematicCrossingOverlay {
 public:
  // Makes the window on the first call (child of `parent`), then every call moves it to `rect`, places the button
  // and the speed text and drops the kept picture. UI thread. False when the window cannot be made.
  virtual bool Create(const RECT& rect, HWND parent) = 0;
  virtual void SetEngine(const EngineInterfacePtr& engine) = 0;
  // Copies the route the junction pictures are drawn from.
  virtual void SetRoute(const RouteResult& route) = 0;
  virtual HWND GetWindow() const = 0;
  // GPS dispatch thread: the current advice (one without content is ignored).
  virtual void OnAdvice(const guidance::AdvicePtr& advice) = 0;
  // GPS dispatch thread: the matched position; one with coordinates not finite or beyond 180 / 90 degrees is ignored.
  virtual void OnPosition(const GpsData& data) = 0;
  // GPS dispatch thread: the speed in km/h for the speed text.
  virtual void SetSpeed(int32_t speed) = 0;
  // The destination the off-road arrow points to (degrees); (0, 0) is none.
  virtual void SetDestination(float x, float y) = 0;
  virtual void SetMetric(bool metric) = 0;
  virtual ~SchematicCrossingOverlay() = default;
  virtual HWND GetHwnd() const = 0;
};

// A new view. `on_tap` runs on the UI thread for a tap on the view, `on_command` for the repeat-advice button;
// either may be empty. Null when it cannot be allocated.
std::unique_ptr<SchematicCrossingOverlay> CreateSchematicCrossingView(std::function<void()> on_tap,
                                                                      std::function<void()> on_command);

// The window record comes first so the screen chain can register its handlers on it.
struct SchematicCrossingRecord {
  WindowBase m_record;
};

class SchematicCrossingView : private SchematicCrossingRecord,
                              public ResizingScreen,
                              public SchematicCrossingOverlay {
 public:
  static constexpr COLORREF kDefaultCrossColor = 0xC8FFFF;
  static constexpr COLORREF kBackground = 0x7B5218;
  static constexpr COLORREF kArrowLeft = 0xB4FF;
  static constexpr COLORREF kTextColour = 0xFFFFFF;
  static constexpr COLORREF kSpeedBackground = 0x6B4910;
  static constexpr int kRepeatButton = 910;
  static constexpr int kSpeedTextId = 1234;
  static constexpr int32_t kDistanceArea = 1;
  static constexpr int32_t kDefaultRadius = 40;
  // Posted to the view's own window when the speed text changed on another thread.
  static constexpr UINT kApplySpeedText = WM_APP + 1;

  SchematicCrossingView(std::function<void()> on_tap, std::function<void()> on_command);
  ~SchematicCrossingView() override;

  bool Create(const RECT& rect, HWND parent) override;
  void SetEngine(const EngineInterfacePtr& engine) override;
  void SetRoute(const RouteResult& route) override;
  HWND GetWindow() const override { return m_record.Handle(); }
  void OnAdvice(const guidance::AdvicePtr& advice) override;
  void OnPosition(const GpsData& data) override;
  void SetSpeed(int32_t speed) override;
  void SetDestination(float x, float y) override;
  void SetMetric(bool metric) override;
  HWND GetHwnd() const override { return m_record.Handle(); }

  // ---- read access for the page and the tests (each under the lock) ----
  int32_t ArrowAngle();
  // The distance in the box, -1 while none is shown.
  int32_t ShownDistance();
  bool OnStreet();
  // How many junction pictures the paints have built.
  int32_t PicturesBuilt();
  COLORREF CrossColor() const { return m_cross_colour; }
  int32_t Radius() const { return m_radius; }
  HWND SpeedWindow() const { return m_speed_text ? m_speed_text->GetHwnd() : nullptr; }
  HWND ButtonWindow() const { return m_button ? m_button->GetHwnd() : nullptr; }

  // The arrow's angle in degrees (a multiple of 15; 0 is straight up, positive turns it to the left) for a
  // vehicle at (longitude, latitude) heading `course` degrees (0 north, clockwise) towards `destination`.
  static int32_t ArrowAngleTowards(int32_t course, float longitude, float latitude, float destination_x,
                                   float destination_y);
  // The arrow, turned by `angle` degrees, in the rounded box over `rect`.
  static void DrawArrow(HDC dc, const RECT& rect, int32_t angle, COLORREF cross_colour);

 private:
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSizeMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnEraseBackground(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommandMessage(WPARAM, LPARAM, LRESULT*, bool*);
  void OnApplySpeedText(WPARAM, LPARAM, LRESULT*, bool*);

  // Lock held: the picture of the current advice in the memory bitmap, built again when its keys changed.
  void PaintPicture(HDC dc, const RECT& client);
  void DrawDistanceBox(HDC dc);
  void DropPicture();
  void FillBackground(HDC dc, const RECT& rect) const;

  std::function<void()> m_on_tap;
  std::function<void()> m_on_command;
  CountedLock m_lock;
  // The windows as the feeding thread sees them, set under the lock by Create.
  HWND m_window = nullptr;
  HWND m_speed_window = nullptr;

  EngineInterfacePtr m_engine;
  RouteResult m_route;
  RouteCursorPtr m_junction_data;
  guidance::AdvicePtr m_advice;

  // The kept picture: a client-sized bitmap selected into the memory DC.
  HBITMAP m_picture = nullptr;
  HGDIOBJ m_previous_bitmap = nullptr;
  HDC m_memory_dc = nullptr;
  SIZE m_picture_size{0, 0};
  int32_t m_key_link = -1;
  int32_t m_key_kind = -1;
  int32_t m_key_follow_kind = -1;
  int32_t m_pictures_built = 0;

  std::u16string m_program_folder;
  ::ControlFont m_distance_font;
  ::ControlFont m_speed_font;
  COLORREF m_cross_colour = kDefaultCrossColor;
  int32_t m_radius = kDefaultRadius;
  int32_t m_distance = -1;
  bool m_on_street = false;
  float m_destination_x = 0.0f;
  float m_destination_y = 0.0f;
  int32_t m_arrow_angle = 0;
  bool m_metric = true;

  std::unique_ptr<BitmapButton> m_button;
  std::unique_ptr<StaticControl> m_speed_text;
  int32_t m_last_speed = INT32_MIN;
  std::u16string m_speed_value;
  bool m_speed_pending = false;
  bool m_speed_posted = false;
};
