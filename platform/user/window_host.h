// The seam between the windowing layer and the host that shows its windows (headless or SDL2, platform/host):
// the host learns about top-level windows and finished painting, reads their surfaces, and feeds input back as
// screen-coordinate mouse and key events that the layer routes like Win32 does.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/user/user_types.h"

namespace platform {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A top-level window was created, shown, hidden, moved, resized, retitled or restacked. Called without layer
  // locks held, on the thread that made the change.
  virtual void TopLevelChanged(HWND) {}
  virtual void TopLevelDestroyed(HWND) {}
  // Pixels of a top-level window's surface changed (EndPaint, ReleaseDC).
  virtual void Present(HWND) {}
  // Called by GetMessage / PeekMessage / WaitMessage on a thread that owns windows, before it looks at its queue:
  // a host that must poll its event source (SDL2) turns events into Inject* calls here.
  virtual void PollInput() {}
  // The longest a message wait may sleep before PollInput runs again (INFINITE when the host never polls).
  virtual DWORD PollIntervalMs() const { return INFINITE; }
};

// Installs the host (nullptr: none; windows still work and keep their surfaces). The host outlives its use.
void SetWindowHost(WindowHost* host);
WindowHost* CurrentWindowHost();

// The surface holding a top-level window's pixels (children are drawn into it), or nullptr.
std::shared_ptr<Surface> WindowSurface(HWND top_level);
// Visible top-level windows, bottom of the z-order first (the order to compose the screen in).
std::vector<HWND> VisibleTopLevelWindowsBottomUp();
// The top-level window of `hwnd` (itself when it is top-level).
HWND TopLevelWindow(HWND hwnd);
// Whether the user may resize the top-level window (a sizing frame, or an overlapped window): only such windows are
// asked for their limits. `min_size` gets the smallest size the window's procedure answered with the last time it
// was asked (WM_GETMINMAXINFO before a size change; 0 x 0 before the first).
bool SizableTopLevel(HWND hwnd, POINT* min_size);

// Input, in screen coordinates, delivered on the thread that owns the windows (the UI thread). Mouse input goes
// to the capture window, else to the topmost visible, enabled window under the point (children before their
// parents, disabled children pass the click to their parent, a disabled top-level window gets nothing). Which
// window that is gets decided when the program takes the message: while a window holds the capture, every move
// and button message reaches it wherever the pointer is, over another window or over none, with the point in its
// client coordinates (negative, or beyond its size, when outside). A button
// press activates the clicked top-level window (WA_CLICKACTIVE). Keys go to the focus window, else the active
// window; hot keys are taken first. Alt, keys pressed with Alt and F10 come as WM_SYSKEYDOWN / WM_SYSKEYUP.
enum class MouseButton { kLeft, kRight, kMiddle };
void InjectMouseMove(POINT screen);
void InjectMouseButton(POINT screen, MouseButton button, bool down);
void InjectMouseWheel(POINT screen, int delta);
void InjectKey(int virtual_key, bool down);
void InjectChar(WCHAR character);

}  // namespace platform
