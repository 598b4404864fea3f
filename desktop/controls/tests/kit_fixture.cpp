// Test support of the desktop kit (kit_fixture.h).
#include "kit_fixture.h"

namespace kittest {

// The host is installed before the first window is made. The recorded commands are cleared last,
// so a test counts only those it causes itself.
void KitTest::SetUp() {
  platform::SetWindowHost(&m_host);
  platform::RegisterSystemControls();
  ASSERT_TRUE(m_panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr, nullptr));
  m_panel.SetActiveWindow();
  Pump();
  m_panel.commands.clear();
}

void KitTest::TearDown() {
  // The handle is null when creation failed or a test has already destroyed the panel. The host
  // goes last, after the window's final messages have been pumped.
  if (m_panel.m_hWnd != nullptr) m_panel.DestroyWindow();
  Pump();
  platform::SetWindowHost(nullptr);
}

void KitTest::Pump() {
  MSG msg;
  // Peeking leaves the message in the queue for PumpMessage to fetch. The bound ends the loop when
  // handling messages keeps producing new ones.
  for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++i) m_app.PumpMessage();
}

HWND KitTest::Child(const char* class_name, DWORD style, int id, int x, int y, int width, int height,
                    const char* text) {
  // For a child window the menu argument carries the control id.
  HWND hwnd = CreateWindowExA(0, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, m_panel.m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  EXPECT_NE(hwnd, nullptr) << class_name;
  Pump();
  return hwnd;
}

namespace {
POINT ToScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}
}  // namespace

void KitTest::MoveTo(HWND hwnd, POINT client) {
  platform::InjectMouseMove(ToScreen(hwnd, client));
  Pump();
}

void KitTest::Press(HWND hwnd, POINT client) {
  // Moving first puts the pointer over the window before the button goes down.
  platform::InjectMouseMove(ToScreen(hwnd, client));
  platform::InjectMouseButton(ToScreen(hwnd, client), platform::MouseButton::kLeft, true);
  Pump();
}

void KitTest::Release(HWND hwnd, POINT client) {
  platform::InjectMouseButton(ToScreen(hwnd, client), platform::MouseButton::kLeft, false);
  Pump();
}

void KitTest::Click(HWND hwnd, POINT client) {
  Press(hwnd, client);
  Release(hwnd, client);
}

COLORREF KitTest::Pixel(HWND hwnd, int x, int y) {
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  HDC dc = ::GetDC(hwnd);
  const COLORREF color = ::GetPixel(dc, x, y);
  ::ReleaseDC(hwnd, dc);
  return color;
}

POINT Centre(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return POINT{client.right / 2, client.bottom / 2};
}

}  // namespace kittest
