// The skinned push button of every page: three pictures (normal, pressed, disabled) or a text face, stylus
// capture, toggle, selection and focus states. A tap released inside sends WM_COMMAND to the parent; a tap
// pressed, moved off and released outside sends nothing. Pages and dialogs create them from their screen
// descriptions.
#pragma once

#include <memory>

#include "display/window_base.h"
#include "foundation/link.h"
#include "handheld/toolkit/bitmap_image.h"

class BitmapButton {
 public:
  // A picture button (kind 0): resource bitmaps `id` (normal), `id` + 1 (pressed) and `disabled_id`, or `id` + 3
  // when that is 0 (disabled), of `instance`. `toggle`: each tap flips the selection; `transparent`: the pictures
  // leave the background visible where they have their top-left pixel's colour.
  BitmapButton(HINSTANCE instance, WORD id, bool toggle, bool transparent, WORD disabled_id = 0);
  // A text-face button of kind 1, 2, 3, 5, 7 or 8 (MakeButtonImage); kind 5 (radio) toggles.
  BitmapButton(HINSTANCE instance, WORD id, int kind);
  // Destroys the window. The font given with WM_SETFONT stays its sender's: buttons of one page share one font.
  virtual ~BitmapButton();
  BitmapButton(const BitmapButton&) = delete;
  BitmapButton& operator=(const BitmapButton&) = delete;

  // The child window: WS_CHILD | WS_VISIBLE and `extra_style`, with the caption and control id.
  HWND Create(HWND parent, const RECT& rect, int control_id, const WCHAR* caption = nullptr, DWORD extra_style = 0);
  HWND GetHwnd() const { return m_window.Handle(); }

  void SetState(bool selected);
  bool GetState() const { return m_selected; }
  // kFaceDisabled when the window is disabled, else kFaceFocused when focused, else kFaceSelected when selected or
  // pressed, else kFaceNormal.
  int ButtonState() const;
  bool IsPressed() const { return m_pressed; }

  HandlerList& Links() { return m_links; }

 protected:
  // A tap released inside: posts WM_COMMAND with the control id to the parent.
  virtual void OnClick();
  virtual void Paint(HDC dc);
  virtual Image* DisabledImage() { return m_disabled.get(); }
  // The button's window record, for subclasses that answer more messages.
  WindowBase& Window() { return m_window; }

 private:
  void AddHandlers();
  void OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnIgnored(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnButtonDown(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnButtonUp(WPARAM, LPARAM l_param, LRESULT* result, bool* handled);
  void OnEraseBackground(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnSetFont(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnKeyDown(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);
  void OnSetFocus(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void OnKillFocus(WPARAM, LPARAM, LRESULT* result, bool* handled);
  void Refresh();

  WindowBase m_window;
  HandlerList m_links;
  HFONT m_font = nullptr;
  std::unique_ptr<Image> m_normal;
  std::unique_ptr<Image> m_pressed_image;
  std::unique_ptr<Image> m_disabled;
  bool m_selected = false;
  bool m_toggle = false;
  bool m_pressed = false;
  bool m_focused = false;
  bool m_text_face = false;
  bool m_transparent = false;
  int m_control_id = 0;
};
