// The default window procedure and CallWindowProc: the behaviours windows get for messages they leave unhandled
// (stored texts, closing, painting and erasing, the frame, colours of controls, activation focus).
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/codepage.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/system_colors.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// The key (VK_MENU or VK_F10) pressed with nothing else since, whose release opens the menu bar; 0 for none.
thread_local int t_menu_key = 0;

void StoreText(HWND hwnd, std::u16string text) {
  bool top_level = false;
  {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(hwnd);
    if (!w) return;
    // The text is moved into the record under the lock. For an unknown window it is dropped
    // without an error.
    w->text = std::move(text);
    top_level = !w->parent;
  }
  // Runs after the guard's scope has ended, so the host is not called with UserMutex held by this
  // function. Child windows are not reported.
  if (top_level) {
    if (WindowHost* host = CurrentWindowHost()) host->TopLevelChanged(hwnd);
  }
}

// Returns a copy, so callers can use the text after the lock is gone. An unknown window looks the
// same as one with an empty text.
std::u16string StoredText(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  return w ? w->text : std::u16string();
}

HBRUSH BackgroundBrush(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w) return nullptr;
  HBRUSH brush = w->cls->info.hbrBackground;
  // A class may name a system colour as COLOR_xxx + 1 instead of a brush.
  uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  // Value 1 means system colour 0, and so on up to kSystemColorCount. A null brush stays null, and
  // larger values are taken as real brush handles.
  if (value > 0 && value <= kSystemColorCount) return GetSysColorBrush(static_cast<int>(value - 1));
  return brush;
}

DWORD StyleOf(HWND hwnd, DWORD* ex_style) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  // For an unknown window the result is 0 and `ex_style` is left as the caller set it.
  if (!w) return 0;
  if (ex_style) *ex_style = w->ex_style;
  return w->style;
}

// `unicode` tells how text pointers in the message are read and written, and which SendMessage
// form passes a message on to a parent. Messages without a case return 0.
LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param, bool unicode) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l_param);
      // The structure is read in its wide form for both flavours, and only the name pointer is
      // reinterpreted when the caller is narrow. A missing name stores nothing, and creation still
      // goes on with TRUE.
      if (cs && cs->lpszName) {
        StoreText(hwnd, unicode ? std::u16string(cs->lpszName)
                                : Cp1252ToUtf16(reinterpret_cast<LPCSTR>(cs->lpszName)));
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // With a non-zero wParam, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the
      // one to convert. Otherwise it points to a plain RECT. Either way the rectangle is changed
      // in place.
      RECT* r = w_param ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l_param)->rgrc[0] : reinterpret_cast<RECT*>(l_param);
      if (r) NonClientCalcSize(hwnd, *r);
      return 0;
    }
    case WM_SETTEXT:
      if (!l_param) {
        StoreText(hwnd, u"");
      } else if (unicode) {
        StoreText(hwnd, reinterpret_cast<LPCWSTR>(l_param));
      } else {
        StoreText(hwnd, Cp1252ToUtf16(reinterpret_cast<LPCSTR>(l_param)));
      }
      return TRUE;
    case WM_GETTEXT: {
      // With no room even for the terminator nothing is written. This also keeps `size - 1` below
      // from wrapping around.
      if (!l_param || w_param == 0) return 0;
      std::u16string text = StoredText(hwnd);
      size_t size = w_param;
      if (unicode) {
        // The size counts the terminator: for "Window" and a size of 5, four characters and a zero
        // are written and 4 is returned.
        size_t n = std::min(text.size(), size - 1);
        memcpy(reinterpret_cast<WCHAR*>(l_param), text.data(), n * sizeof(WCHAR));
        reinterpret_cast<WCHAR*>(l_param)[n] = 0;
        return static_cast<LRESULT>(n);
      }
      std::string a = Utf16ToCp1252(text);
      size_t n = std::min(a.size(), size - 1);
      memcpy(reinterpret_cast<char*>(l_param), a.data(), n);
      reinterpret_cast<char*>(l_param)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    // The length is counted in UTF-16 units for both flavours, without the terminator.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(StoredText(hwnd).size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so they are masked off
      // before comparing.
      if ((w_param & 0xFFF0) == SC_CLOSE) {
        // Sent as a message instead of destroying the window here, so the window's own procedure
        // can ask the user or refuse.
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
      } else {
        NonClientSysCommand(hwnd, w_param, l_param);
      }
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      NonClientButtonDown(hwnd, message, w_param, l_param);
      return 0;
    case WM_KEYDOWN:
      // Another key came in between, so releasing Alt or F10 later must not open the menu.
      t_menu_key = 0;
      return 0;
    case WM_SYSKEYDOWN:
      // Alt or F10 pressed and let go on its own opens the menu bar from the keyboard.
      if (w_param == static_cast<WPARAM>(VK_MENU) || w_param == static_cast<WPARAM>(VK_F10)) {
        // Bit 30 is set on auto-repeat. Without this test, a held Alt could arm the menu again
        // after another key had cancelled it.
        if (!(l_param & (LPARAM{1} << 30))) t_menu_key = static_cast<int>(w_param);
      } else {
        t_menu_key = 0;
      }
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (t_menu_key != 0 && w_param == static_cast<WPARAM>(t_menu_key)) {
        // Cleared before sending, so messages handled while the menu command runs do not find the
        // key still pending.
        t_menu_key = 0;
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      t_menu_key = 0;
      // Alt with a character: the menu bar item with that mnemonic.
      if (w_param > 0x20 && w_param != 0x7F) SendMessageW(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(w_param));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair is needed although nothing is drawn: BeginPaint validates the update region, and
      // without that WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = BackgroundBrush(hwnd);
      // Zero tells the sender that the background was not erased, here for a class without a brush
      // or a missing device context.
      if (!brush || !w_param) return 0;
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(w_param), &client, brush);
      return 1;
    }
    case WM_NCPAINT:
      NonClientPaint(hwnd);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(w_param);
      // Edit fields and list boxes get the window colours, the other controls the button colours.
      // The brush is returned even without a device context.
      bool window_colour = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      int background = window_colour ? COLOR_WINDOW : COLOR_BTNFACE;
      if (dc) {
        SetTextColor(dc, GetSysColor(window_colour ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(background));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
    }
    case WM_SETCURSOR: {
      HCURSOR cursor = nullptr;
      {
        std::lock_guard guard(UserMutex());
        WindowRecord* w = FindRecord(hwnd);
        if (w) cursor = w->cls->info.hCursor;
      }
      // Over the frame, the menu or the bars the arrow shows, whatever the class cursor.
      if (static_cast<SHORT>(LOWORD(l_param)) != HTCLIENT) cursor = LoadCursorA(nullptr, IDC_ARROW);
      // A class without a cursor leaves the current one alone and answers FALSE.
      if (cursor) SetCursor(cursor);
      return cursor ? TRUE : FALSE;
    }
    case WM_MOUSEACTIVATE: {
      // A child asks its parent first: a parent that answers decides for its children.
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      // The WS_CHILD test above matters because GetParent gives a popup's owner, which is not
      // asked here. An answer of zero means the parent left the decision open.
      if (parent) {
        LRESULT answer = unicode ? SendMessageW(parent, message, w_param, l_param)
                                 : SendMessageA(parent, message, w_param, l_param);
        if (answer) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_NCHITTEST: return NonClientHitTest(hwnd, POINT{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)});
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(l_param);
      if (!pos) return 0;
      RECT client{};
      RECT client_in_parent{};
      {
        std::lock_guard guard(UserMutex());
        WindowRecord* w = FindRecord(hwnd);
        if (!w) return 0;
        // Copied under the lock, because the messages below are sent without it.
        client_in_parent = w->client_rect;
      }
      GetClientRect(hwnd, &client);
      // WM_SIZE and WM_MOVE are produced here. A window that handles WM_WINDOWPOSCHANGED without
      // passing it on does not get them from this procedure. Each is left out only when both of
      // its flags are set.
      if (!(pos->flags & SWP_NOSIZE) || !(pos->flags & SWP_NOCLIENTSIZE)) {
        WPARAM kind = IsZoomed(hwnd) ? SIZE_MAXIMIZED : (IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED);
        // GetClientRect starts at 0,0, so right and bottom are the width and height.
        SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(client.right, client.bottom));
      }
      if (!(pos->flags & SWP_NOMOVE) || !(pos->flags & SWP_NOCLIENTMOVE)) {
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(client_in_parent.left, client_in_parent.top));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(w_param) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND focus = GetFocus();
        // A focus that is already on the window or one of its children stays where it is.
        if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_HELP:
    case WM_MOUSEWHEEL: {
      // Children pass these on to their parents, the way Win32's default procedure does.
      DWORD style = StyleOf(hwnd, nullptr);
      HWND parent = GetParent(hwnd);
      // A popup stops here, even when GetParent returns its owner.
      if ((style & WS_CHILD) && parent) {
        return unicode ? SendMessageW(parent, message, w_param, l_param)
                       : SendMessageA(parent, message, w_param, l_param);
      }
      return message == WM_HELP ? TRUE : 0;
    }
    case WM_SETICON: {
      std::lock_guard guard(UserMutex());
      WindowRecord* w = FindRecord(hwnd);
      if (!w) return 0;
      // Any non-zero wParam selects slot 1. The old handle is returned and not destroyed, so it
      // remains the caller's concern.
      HICON& slot = w->icons[w_param ? 1 : 0];
      HICON old = slot;
      slot = reinterpret_cast<HICON>(l_param);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      std::lock_guard guard(UserMutex());
      WindowRecord* w = FindRecord(hwnd);
      return w ? reinterpret_cast<LRESULT>(w->icons[w_param ? 1 : 0]) : 0;
    }
    default: return 0;
  }
}

}  // namespace
}  // namespace platform

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::DefaultProc(hwnd, message, w_param, l_param, false);
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::DefaultProc(hwnd, message, w_param, l_param, true);
}

// Passes on both the string form found for `proc` and the caller's own, which is narrow here and
// wide in CallWindowProcW.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::CallProc(proc, platform::ProcFlavour(proc, false), hwnd, message, w_param, l_param, false);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  return platform::CallProc(proc, platform::ProcFlavour(proc, true), hwnd, message, w_param, l_param, true);
}
