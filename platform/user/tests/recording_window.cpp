// The recording window class shared by the windowing tests.
#include "recording_window.h"

#include <algorithm>
#include <mutex>

#include "platform/user/window_host.h"

namespace usertest {
namespace {

// Guards the log in RecordingProc, ClearLog and MessagesOf. Log() itself takes no lock, so code
// that reads it directly must not run while another thread delivers messages.
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

// Not covered by LogMutex, so change the hook only while no other thread is running RecordingProc.
Hook& CurrentHook() {
  static Hook hook;
  return hook;
}

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  {
    // The lock ends before the hook runs. Hooks and the default procedure can send further
    // messages that re-enter RecordingProc, and a second lock of this non-recursive mutex would
    // hang.
    std::lock_guard guard(LogMutex());
    Log().push_back(Received{hwnd, message, w_param, l_param});
  }
  LRESULT result = 0;
  // Tests for an empty hook first, because calling an empty std::function throws.
  if (CurrentHook() && CurrentHook()(hwnd, message, w_param, l_param, result)) return result;
  return DefWindowProcA(hwnd, message, w_param, l_param);
}

}  // namespace

std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

void ClearLog() {
  std::lock_guard guard(LogMutex());
  Log().clear();
}

std::vector<UINT> MessagesOf(HWND hwnd, const std::vector<UINT>& kinds) {
  std::lock_guard guard(LogMutex());
  std::vector<UINT> result;
  for (const Received& r : Log()) {
    if (hwnd && r.hwnd != hwnd) continue;
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), r.message) == kinds.end()) continue;
    result.push_back(r.message);
  }
  return result;
}

void SetHook(Hook hook) { CurrentHook() = std::move(hook); }

const char* RecordingClass() {
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 16;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "UserTestWindow";
    RegisterClassA(&wc);
    return "UserTestWindow";
  }();
  return name;
}

HWND MakeTopLevel(int x, int y, int width, int height, DWORD style) {
  return CreateWindowExA(0, RecordingClass(), "top", style, x, y, width, height, nullptr, nullptr, nullptr,
                         nullptr);
}

HWND MakeChild(HWND parent, int id, int x, int y, int width, int height, DWORD style) {
  return CreateWindowExA(0, RecordingClass(), "child", style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

void Pump() {
  MSG msg;
  // The limit ends the loop even when a handler never validates its window and WM_PAINT keeps
  // coming.
  for (int guard = 0; guard < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

uint32_t PixelAt(HWND top, int x, int y) {
  auto surface = platform::WindowSurface(top);
  std::lock_guard guard(surface->lock);
  // Stride is used as a count of pixels, not bytes. The mask drops the top byte so that only the
  // colour is compared.
  return surface->Pixels()[y * surface->Stride() + x] & 0xFFFFFF;
}

uint32_t SurfaceColour(int index) {
  const COLORREF c = GetSysColor(index);
  // COLORREF keeps red in the low byte, so the channels change places: RGB(1, 2, 3) is 0x030201
  // and becomes 0x010203.
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace usertest
