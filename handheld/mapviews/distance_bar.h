// The vertical bar at the left edge of the navigation screen's map area that counts down the way to the next
// manoeuvre: the page gives it a fraction between 0 and 1 with every advice, and it shows only while the fraction
// is above 0. Laid out from the screen description section "DistanceBar" (colours "BackColor", "BarColor",
// "FrameColor"). A tap on the bar goes to the owner like a tap on the map.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "display/window_base.h"
#include "foundation/counted_lock.h"
#include "handheld/toolkit/screen_object.h"
#include "platform/gdi/gdi_types.h"

// What the navigation screen uses of its distance bar.
class DistanceBarOverlay {
 public:
  virtual ~DistanceBarOverlay() = default;
  // Makes the window on the first call (child of `parent`, visible, bordered); every call moves it to `rect`
  // (repainted) and puts it on top of its siblings. False when the window cannot be made.
  virtual bool Create(const RECT& rect, HWND parent) = 0;
  virtual void SetZOrder(HWND insert_after) = 0;
  virtual HWND GetWindow() const = 0;
  // Any thread. Stores the fraction and invalidates what changed; the same fraction again does nothing. True when
  // the visibility changed: on the window's own thread it is applied at once, from another thread the owner's
  // thread applies it with Show (a window call from the feeding thread would wait for the UI thread).
  virtual bool SetValue(double fraction) = 0;
  // UI thread: shows the window while the fraction is above 0, else hides it.
  virtual void Show() = 0;
  virtual HWND GetHwnd() const = 0;
};

// `on_tap` (may be empty) runs on the UI thread when the bar is tapped.
std::unique_ptr<DistanceBarOverlay> CreateDistanceBar(std::function<void()> on_tap);

// The window record comes first so the screen chain can register its handlers on it.
struct DistanceBarRecord {
  WindowBase m_record;
};

class DistanceBar : private DistanceBarRecord, public ResizingScreen, public DistanceBarOverlay {
 public:
  static constexpr COLORREF kDefaultBackColor = 0xB28A12;
  static constexpr COLORREF kDefaultBarColor = 0xB4FF;
  static constexpr COLORREF kDefaultFrameColor = 0x7B5218;
  // The frame's inset: the frame pen is twice as wide and straddles the client edge.
  static constexpr int32_t kInset = 8;

  explicit DistanceBar(std::function<void()> on_tap);
  ~DistanceBar() override;

  bool Create(const RECT& rect, HWND parent) override;
  void SetZOrder(HWND insert_after) override;
  HWND GetWindow() const override { return m_record.Handle(); }
  bool SetValue(double fraction) override;
  void Show() override;
  HWND GetHwnd() const override { return m_record.Handle(); }

  COLORREF BackColor() const { return m_back_color; }
  COLORREF BarColor() const { return m_bar_color; }
  COLORREF FrameColor() const { return m_frame_color; }
  bool IsShown();
  double Fraction();

  // The bar's top for a fraction in a client rectangle: the inner height (client less the inset at top and bottom)
  // times the fraction, up from the inner bottom.
  static int32_t BarTop(const RECT& client, double fraction);

 private:
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);
  void OnEraseBackground(WPARAM, LPARAM, LRESULT*, bool*);
  void OnButtonDown(WPARAM, LPARAM, LRESULT*, bool*);

  std::function<void()> m_on_tap;
  CountedLock m_lock;
  int32_t m_bar_top = 0;
  double m_fraction = 0;
  bool m_visible = false;
  COLORREF m_back_color;
  COLORREF m_bar_color;
  COLORREF m_frame_color;
};
