// Internal to platform/user: the records behind HWND values and thread queues, and the functions the window,
// queue, input and paint sources share. Nothing outside this folder includes it.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/user/scroll_bars.h"
#include "platform/user/text_messages.h"
#include "platform/user/user_types.h"

namespace platform {

struct MessageQueue;

struct WindowClassRecord {
  std::u16string name;
  WNDCLASSW info{};  // lpszClassName / lpszMenuName point into the strings below.
  bool unicode = false;
  std::u16string menu_name_w;
  std::string menu_name_a;
  bool menu_is_id = false;
  std::map<int, LONG_PTR> class_extra;  // pointer-sized slot per offset
  int window_count = 0;
  ATOM atom = 0;
  TextParamClassifier text_params = nullptr;  // how the class's own messages carry text (text_messages.h)
  bool own_scroll_bars = false;  // WS_HSCROLL / WS_VSCROLL ask the class's own painting for bars, not the frame
};

struct WindowRecord {
  HWND handle = nullptr;
  std::shared_ptr<WindowClassRecord> cls;
  std::shared_ptr<MessageQueue> queue;
  HWND parent = nullptr;          // child windows
  HWND owner = nullptr;           // owned top-level windows
  std::vector<HWND> children;     // z-order, top first
  DWORD style = 0;
  DWORD ex_style = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  WNDPROC proc = nullptr;
  bool unicode = false;
  RECT window_rect{};  // in the parent's client coordinates (screen for top-level windows)
  RECT client_rect{};  // same coordinates as window_rect
  std::u16string text;
  std::map<int, LONG_PTR> extra;  // pointer-sized slot per offset
  LONG_PTR user_data = 0;
  Region update;  // client coordinates
  bool erase_pending = false;
  bool frame_pending = false;
  bool internal_paint = false;
  bool destroying = false;
  bool destroyed = false;
  std::shared_ptr<Surface> surface;  // top-level windows only
  HICON icons[2] = {nullptr, nullptr};
  bool track_leave = false;
  POINT min_track{0, 0};  // the smallest size the window procedure last allowed (WM_GETMINMAXINFO)
  ScrollState scroll[3];  // SB_HORZ, SB_VERT, and SB_CTL for a scroll-bar control's own values
};

// Classes by name (atoms as "#<number>" or MAKEINTATOM values), or nullptr.
std::shared_ptr<WindowClassRecord> FindClass(std::u16string_view name);
std::shared_ptr<WindowClassRecord> FindClassA(LPCSTR name);
std::shared_ptr<WindowClassRecord> FindClassW(LPCWSTR name);

// The one lock over windows and classes. Never held while a window procedure or GDI runs.
std::recursive_mutex& UserMutex();
// With UserMutex held: the record of a live window, or nullptr.
WindowRecord* FindRecord(HWND hwnd);
// Top-level windows, top of the z-order first.
std::vector<HWND>& TopLevelOrder();
std::vector<HWND> ChildrenOf(HWND parent);  // locks; top first; NULL = top-level windows

// Calls the window's procedure with text messages converted for its A/W flavour. `caller_unicode` is the
// flavour of the function the message came through.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool caller_unicode);
LRESULT CallProc(WNDPROC proc, bool proc_unicode, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param,
                 bool caller_unicode);
// How a message to the window carries text (text_messages.h), and a procedure call converting that text for a
// procedure of the other flavour.
TextParamInfo ClassTextParam(HWND hwnd, UINT message);
LRESULT CallProcWithClassText(WNDPROC proc, bool proc_unicode, HWND hwnd, UINT message, WPARAM w_param,
                              LPARAM l_param);
// Sends in-thread or across threads.
LRESULT SendMessageFlavour(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode);
bool PostMessageFlavour(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode);

// The desktop's handle (not a window record).
HWND GetDesktopWindowHandle();
// The topmost visible window under a screen point; children before parents; `skip_disabled` passes over
// disabled children (the click goes to the parent).
HWND HitTest(POINT screen, bool skip_disabled);

// Posts host input to the target window's thread (at the front for characters made by TranslateMessage).
void PostInput(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool front);
// Posts host mouse input whose target is decided when the program takes it (capture, hit-testing). `hwnd` picks
// the queue; NULL (input over no window) uses the active window's queue, else the calling thread's.
void PostMouseInput(HWND hwnd, UINT message, WPARAM w_param, POINT screen);
// The window that gets mouse input at a screen point now and the point in its client coordinates; false when
// none (a disabled window is under the point). `captured` tells whether the capture decided it.
bool RouteMouse(POINT screen, UINT message, HWND& target, LPARAM& client, bool* captured = nullptr);
// Flavours of known window procedures (class and subclass procedures) for CallWindowProc.
void RememberProcFlavour(WNDPROC proc, bool unicode);
bool ProcFlavour(WNDPROC proc, bool fallback);

// Queues.
DWORD QueueThreadId(const std::shared_ptr<MessageQueue>& queue);
std::shared_ptr<MessageQueue> CurrentQueue();
void WakeQueue(const std::shared_ptr<MessageQueue>& queue);
void DropWindowFromQueue(HWND hwnd);  // Timers and posted messages of a destroyed window.

// Geometry helpers, with UserMutex held.
HWND TopLevelOf(WindowRecord* w);
POINT ClientOriginOnScreen(WindowRecord* w);
POINT WindowOriginOnScreen(WindowRecord* w);
bool VisibleChain(WindowRecord* w);
// The part of the window (client area, or the whole window for `whole`) that can be drawn, in its top-level
// window's surface coordinates: clipped by every ancestor's client area, WS_CLIPSIBLINGS siblings above it and,
// for WS_CLIPCHILDREN windows, its visible children.
Region DrawableRegion(WindowRecord* w, bool whole);

// Painting (paint.cpp), with UserMutex held.
void InvalidateLocked(WindowRecord* w, const Region& client_region, bool erase, bool children);
void InvalidateWholeLocked(WindowRecord* w, bool erase);
// The first window of the queue's thread that needs WM_PAINT (matching the filter), or NULL.
HWND WindowNeedingPaint(const std::shared_ptr<MessageQueue>& queue, HWND filter);
// A window became visible (under the user lock): an update it kept while hidden is looked for again.
void WindowShown();

// GetKeyState follows the input messages the program takes (as on Win32): called when a message is removed.
void SyncKeyState(const MSG& msg);

// Focus and capture cleanup (input.cpp): called when a window is destroyed or hidden.
void ForgetWindowInput(HWND hwnd);

// The non-client area (non_client.cpp): where the frame, the menu bar and the scroll bars sit, in window
// coordinates (0, 0 is the window's top-left corner).
struct NonClientLayout {
  RECT window{};
  RECT client{};
  int border = 0;         // plain frame ring(s) at the window's edge
  int client_edge = 0;    // WS_EX_CLIENTEDGE rings around the client area and its scroll bars
  RECT inside_border{};   // the area inside the frame (menu bar, client edge, bars, client)
  RECT edged{};           // the area inside the menu bar that the client edge rings enclose
  bool has_menu = false;
  RECT menu_bar{};
  bool has_vscroll = false;
  RECT vscroll{};
  bool has_hscroll = false;
  RECT hscroll{};
  bool has_size_box = false;
  RECT size_box{};
};
NonClientLayout LayoutNonClient(DWORD style, DWORD ex_style, bool has_menu, int width, int height);
// The layout of a live window (false when there is none), at its size or at `size`.
bool NonClientLayoutOf(HWND hwnd, NonClientLayout& layout, POINT* window_origin_on_screen = nullptr,
                       const SIZE* size = nullptr);
// The default procedure's non-client behaviours.
void NonClientCalcSize(HWND hwnd, RECT& rect);
void NonClientPaint(HWND hwnd);
LRESULT NonClientHitTest(HWND hwnd, POINT screen);
// WM_NC*BUTTONDOWN / WM_SYSCOMMAND of the default procedure; true when handled.
bool NonClientButtonDown(HWND hwnd, UINT message, WPARAM hit, LPARAM screen_point);
bool NonClientSysCommand(HWND hwnd, WPARAM command, LPARAM l_param);
// Draws a window's own bar now (SB_HORZ / SB_VERT) when it is shown.
void PaintWindowScrollBar(HWND hwnd, int bar);

// Menus (menu_bar.cpp, menu_tracking.cpp).
int MenuBarHeight();
// The menu bar of a window with its items laid out in `bar` (window coordinates); `selected` is highlighted
// (-1: none).
void DrawMenuBarItems(HDC dc, const RECT& bar, HMENU menu, int selected);
// Item rectangles of a menu bar laid out in `bar`, one per item.
std::vector<RECT> MenuBarItemRects(HDC dc, const RECT& bar, HMENU menu);
// Runs the menu bar's modal loop: from a press at `screen` (by_mouse), or from the keyboard with `key` the
// mnemonic character typed with Alt (0: Alt or F10 alone, the first item selected).
void TrackMenuBar(HWND hwnd, bool by_mouse, POINT screen, WCHAR key);

}  // namespace platform
