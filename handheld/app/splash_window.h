// The start picture, centred on the screen in a borderless top-most pop-up while the program starts; it goes when
// its object is destroyed. No timer, no input.
#pragma once

#include <memory>
#include <string>

#include "display/window_base.h"
#include "foundation/link.h"
#include "handheld/toolkit/bitmap_image.h"

class SplashWindow {
 public:
  // The picture of the picture folder named `name` ([Screen] Splash), or bitmap resource `id`.
  explicit SplashWindow(const std::u16string& name);
  explicit SplashWindow(WORD id);
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  HWND GetHwnd() const { return m_picture_window.Handle(); }
  HandlerList& Links() { return m_links; }

 private:
  void Create();
  void OnPaint(WPARAM, LPARAM, LRESULT*, bool*);

  HandlerList m_links;
  WindowBase m_picture_window;
  std::unique_ptr<Image> m_picture;
  WindowBase m_owner_window;
};
