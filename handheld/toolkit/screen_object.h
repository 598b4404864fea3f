// A screen laid out from its section of the screen description: the design size, the windows and areas registered
// by key whose rectangles follow the scale, the overlay windows hidden while a background is painted, and the two
// fonts every control gets. On each WM_SIZE the registered rectangles are scaled from the design size to the client
// size and the windows moved there. Pages, overlays and dialogs are screen objects; ResizingScreen binds one to the
// WindowBase whose WM_SIZE it follows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/window_base.h"
#include "foundation/link.h"
#include "handheld/toolkit/bitmap_button.h"
#include "handheld/toolkit/bitmap_image.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/screen_description.h"
#include "platform/gdi/gdi_types.h"

class ScreenObject {
 public:
  // One registered window or area: an area has no window and a numeric id, a control has id 0.
  struct Entry {
    HWND window = nullptr;
    int32_t id = 0;
    RECT design{0, 0, 0, 0};
    RECT current{0, 0, 0, 0};
  };

  // Reads the design size and help topic of `section` in the screen description `file`.
  ScreenObject(std::u16string_view section, std::u16string file);
  virtual ~ScreenObject();
  ScreenObject(const ScreenObject&) = delete;
  ScreenObject& operator=(const ScreenObject&) = delete;

  // The window every control of this screen is made in.
  virtual HWND GetHwnd() const = 0;

  // Registers the key's rectangle for `window`; the window moves there on the next rescale.
  void AddControl(std::u16string_view key, HWND window);
  // The same entry in the overlay list (hidden while the background is painted).
  void AddOverlay(std::u16string_view key, HWND window);
  // An area: no window, a numeric id; its current rectangle is scaled at once.
  void AddArea(std::u16string_view key, int32_t id);
  // The current rectangle of the first area with that id, or an all-zero rectangle.
  const RECT& FindArea(int32_t id) const;
  const RECT& FindControlRect(HWND window) const;

  RECT ScaleRect(const RECT& design) const;
  // Scales every registered rectangle to a client of width x height and moves the windows there (no repaint),
  // then makes both fonts again and hands them to the controls. A zero width or height (a minimised window), or a
  // section without a usable design size, changes nothing.
  void Rescale(int width, int height);

  void ShowOverlays(bool show);
  void ShowLayoutWindows(bool show);

  const std::u16string& Name() const { return m_name; }
  const std::u16string& File() const { return m_file; }
  const std::u16string& HelpTopic() const { return m_help_topic; }
  SIZE DesignSize() const { return m_design_size; }
  float ScaleX() const { return m_scale_x; }
  float ScaleY() const { return m_scale_y; }
  HFONT ButtonFont() const { return m_button_font; }
  HFONT ControlFont() const { return m_control_font; }
  const std::vector<Entry>& Layout() const { return m_layout; }
  const std::vector<Entry>& Overlays() const { return m_overlays; }

  // The font every control of a screen takes: Arial, 11 pixels, bold, antialiased, whatever the scale.
  static HFONT CreateControlFont();

  // The control of a key, by the kind its style selects: a skinned button (caption: string `id`), a combo box or
  // an edit (background 0x78571E); null when the key is missing. Buttons are also overlays. `third_image` is the
  // disabled picture of a picture button (0: id + 3).
  HWND CreateControl(std::u16string_view key, int id, bool visible, bool toggle, DWORD extra_style, WORD third_image);
  // The GPS indicator at "RealGPS" (id 1138) and the logo at "RealLOGO", both hidden until the overlays are shown.
  HWND CreateGpsIndicator();
  HWND CreateLogoBox();
  // A static text (string `id`, at most 128 characters) in `text_colour` on `background`; -1 as background is
  // transparent and makes the static an overlay too.
  HWND CreateStatic(std::u16string_view key, int id, COLORREF text_colour, COLORREF background, DWORD extra_style);
  HWND CreateTextStatic(const std::u16string& text, std::u16string_view key, int id, COLORREF text_colour,
                        COLORREF background, DWORD extra_style);
  BitmapButton* FindButton(int id) const;
  void EnableControl(int id, bool enable);
  bool IsControlEnabled(int id) const;
  void ShowControl(int id, bool show);
  void ShowAllControls(bool show);
  void SetControlState(int id, bool state);
  bool GetControlState(int id) const;

 protected:
  // Windows that get the button font, and those that get the control font, on every rescale.
  void AddFontReceiver(HWND window, bool button);

 private:
  Entry MakeEntry(std::u16string_view key, HWND window, int32_t id) const;

  float m_scale_x = 1.0f;
  float m_scale_y = 1.0f;
  int32_t m_offset_x = 0;
  int32_t m_offset_y = 0;
  std::u16string m_name;
  std::u16string m_file;
  SIZE m_design_size{0, 0};
  std::vector<Entry> m_overlays;
  std::vector<Entry> m_layout;
  std::vector<HWND> m_button_windows;
  std::vector<HWND> m_control_windows;
  HFONT m_button_font = nullptr;
  HFONT m_control_font = nullptr;
  std::u16string m_help_topic;
  std::vector<std::unique_ptr<BitmapButton>> m_buttons;
  std::vector<std::unique_ptr<CustomControl>> m_custom_controls;
  std::vector<std::unique_ptr<StaticControl>> m_statics;
};

// A screen object that follows the WM_SIZE of its window record.
class ResizingScreen : public ScreenObject {
 public:
  ResizingScreen(WindowBase* window, std::u16string_view section, std::u16string file);

  HWND GetHwnd() const override { return m_window ? m_window->Handle() : nullptr; }
  WindowBase* Window() const { return m_window; }
  HandlerList& Links() { return m_links; }

 private:
  void OnSize(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);

  HandlerList m_links;
  WindowBase* m_window;
};

// A resizing screen with the section's background picture. WM_ERASEBKGND is answered (1, handled) without drawing:
// the owner paints the background with PaintBackground, the overlays hidden meanwhile.
class BackgroundScreen : public ResizingScreen {
 public:
  BackgroundScreen(WindowBase* window, std::u16string_view section, std::u16string file);

  // Hides the overlay windows and draws the picture stretched over the client area.
  void PaintBackground(HDC dc);
  void ShowOverlaysAgain() { ShowOverlays(true); }
  Image* Background() const { return m_background.get(); }

 private:
  void OnEraseBackground(WPARAM w_param, LPARAM l_param, LRESULT* result, bool* handled);

  std::unique_ptr<Image> m_background;
};
