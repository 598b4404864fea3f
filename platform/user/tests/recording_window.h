// A window class for the tests that records every message it receives, in order, with its parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/user/user.h"

namespace usertest {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM w_param;
  LPARAM l_param;
};

// Messages received by windows of the recording class, on any thread.
std::vector<Received>& Log();
void ClearLog();
// The messages of `hwnd` (all windows when NULL) restricted to `kinds` (all kinds when empty).
std::vector<UINT> MessagesOf(HWND hwnd, const std::vector<UINT>& kinds = {});
// Per-test hook run before the default procedure; returning true makes its `result` the answer.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
void SetHook(Hook hook);

// Registers "UserTestWindow" once (white background, 16 bytes of window data, CS_DBLCLKS) and returns its name.
const char* RecordingClass();
HWND MakeTopLevel(int x, int y, int width, int height, DWORD style = WS_POPUP | WS_VISIBLE);
HWND MakeChild(HWND parent, int id, int x, int y, int width, int height, DWORD style = WS_CHILD | WS_VISIBLE);
// Dispatches everything pending on this thread (paint and due timers included).
void Pump();

// A pixel of a top-level window's surface (0x00RRGGBB), at window coordinates.
uint32_t PixelAt(HWND top, int x, int y);
// A system colour as surfaces store it (0x00RRGGBB).
uint32_t SurfaceColour(int index);

}  // namespace usertest
