// A small top-most text popup used like a tool tip: a short text at a point of its owner, sized to the text, hidden
// again after its display time. Its window family is its own (class style 0x4008 and a brush of its background
// colour), registered by the same code as every WindowBase.
#pragma once

#include <string>

#include "display/window_base.h"
#include "foundation/link.h"
#include "platform/gdi/gdi_types.h"

class InfoWindow {
 public:
  static constexpr UINT_PTR kHideTimer = 2012;
  static constexpr UINT kDisplayTimeMs = 1500;

  // With an owner the window is made at once (Create with no face name and size 0). `instance` is the module of
  // the window class (the language bundle; null: the program).
  InfoWindow(HWND owner, COLORREF background, HINSTANCE instance = nullptr);
  ~InfoWindow();
  InfoWindow(const InfoWindow&) = delete;
  InfoWindow& operator=(const InfoWindow&) = delete;

  // Makes the window (hidden, popup with a border, top-most, owned by `owner`) and its font: `point_size` 0 is
  // a cell of a sixth of an inch; no face name is a Swiss family. The existing window when there is one.
  HWND Create(HWND owner, const WCHAR* face_name, int point_size);
  // Shows `text` at `point` (owner client coordinates; a negative x centres the window on |x|) for the display
  // time, its DrawText flags `alignment`. 0 without a window, for the text on show (its timer runs on) and for an
  // empty text, which hides the window; 1 when shown (a hidden window shows its last text again).
  int ShowText(POINT point, const WCHAR* text, UINT alignment);
  void Hide();
  void Destroy();
  void Place(POINT point);

  // The rounded frame: drawn at `frame` (client coordinates) with the text moved inside it.
  void SetRoundedFrame(bool on, const RECT& frame);
  void SetDisplayTime(UINT milliseconds) { m_display_ms = milliseconds; }

  HWND GetHwnd() const { return m_window.Handle(); }
  const std::string& ClassName() const { return m_window.ClassName(); }
  HandlerList& Links() { return m_links; }

 private:
  void OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*);
  void OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnSetText(WPARAM, LPARAM l_param, LRESULT*, bool*);

  WindowBase m_window;
  HandlerList m_links;
  HWND m_owner = nullptr;
  HFONT m_font = nullptr;
  UINT m_display_ms = kDisplayTimeMs;
  bool m_rounded = false;
  RECT m_frame{0, 0, 0, 0};
  UINT m_alignment = 0;
};
