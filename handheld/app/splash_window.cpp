/*
 * Shows a picture in a pop-up owned by a second, hidden window. Both constructors load the picture
 * and then run Create, which paints it before returning, so no message loop has to be running yet.
 */
#include "handheld/app/splash_window.h"

#include "handheld/frame/file_locations.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

SplashWindow::SplashWindow(const std::u16string& name) : m_picture(MakeNamedImage(ImageFolder(), name)) { Create(); }

SplashWindow::SplashWindow(WORD id) : m_picture(std::make_unique<BitmapImage>(ResourceInstance(), id)) { Create(); }

SplashWindow::~SplashWindow() {
  m_links.Clear();
  // The owned window goes first, since destroying an owner also destroys the windows it owns.
  m_picture_window.Destroy();
  m_owner_window.Destroy();
}

void SplashWindow::Create() {
  m_picture_window.Messages().Connect(WM_PAINT, this, &SplashWindow::OnPaint);
  const SIZE picture = m_picture ? m_picture->GetSize() : SIZE{0, 0};
  // A 200 pixel wide picture on a 240 pixel screen gets x = 20; a wider one gets a negative x and
  // is cut on both sides.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - picture.cx) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - picture.cy) / 2;
  const RECT place{x, y, x + picture.cx, y + picture.cy};
  // The owner is never shown: it keeps the picture off the task bar.
  m_owner_window.Create(WS_EX_TOPMOST, WS_POPUP, place, nullptr, nullptr);
  if (!m_picture_window.Create(WS_EX_TOPMOST, WS_POPUP, place, m_owner_window.Handle(), nullptr)) return;
  ShowWindow(m_picture_window.Handle(), SW_SHOWNOACTIVATE);
  // Sends WM_PAINT at once, which is why OnPaint is connected before the window is made.
  UpdateWindow(m_picture_window.Handle());
}

void SplashWindow::OnPaint(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_picture_window.Handle(), &paint);
  RECT client{0, 0, 0, 0};
  GetClientRect(m_picture_window.Handle(), &client);
  if (m_picture) m_picture->Draw(dc, client, SRCCOPY, false);
  EndPaint(m_picture_window.Handle(), &paint);
  *result = 0;
  *handled = true;
}
