// The tool-tip control (tool_tips.h).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/control_support.h"
#include "platform/controls/system_classes.h"
#include "platform/controls/tool_tips.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/text.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace platform {
namespace {

// Shows a small text window after the mouse has rested over a registered tool, driven by the
// messages that reach ToolTipProc. Relayed mouse messages go to Relay, which looks up the tool
// under the pointer, records it in the shared ToolTipState and starts a timer. When the timer
// fires, Show measures the current tool's text, then sizes and places the window, and Paint draws
// it. The current tool is kept as an index into the tool list, so removing a tool has to correct
// that index as well.
constexpr UINT_PTR kShowTimer = 1;
constexpr int kPadding = 3;
// The tip stands this far below the pointer, clear of the cursor's picture.
constexpr int kCursorOffset = 20;

struct Tool {
  HWND hwnd = nullptr;
  // With TTF_IDISHWND this holds the tool's window handle, and ToolAt compares it with the
  // message's window instead of testing rect.
  UINT_PTR id = 0;
  UINT flags = 0;
  RECT rect{};
  std::string text;
};

struct ToolTipState {
  std::vector<Tool> tools;
  bool active = true;
  int max_width = -1;
  UINT delay_ms = kToolTipInitialDelayMs;
  // Either -1 or a valid index into tools: Show and Paint check only the sign before they index
  // with it.
  int current = -1;         // the tool under the mouse
  bool suppressed = false;  // a press hid the tip: no tip until the mouse enters another tool
  POINT last_screen{};
  ControlFont font;
};

int FindTool(const ToolTipState* s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s->tools.size(); ++i) {
    if (s->tools[i].hwnd == hwnd && s->tools[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Returns the first match in insertion order, so of two overlapping rectangles the tool added
// earlier wins. PtInRect leaves out the right and bottom edges: in a rectangle from 0 to 60, x =
// 59 hits and x = 60 misses.
int ToolAt(const ToolTipState* s, HWND hwnd, POINT client) {
  for (size_t i = 0; i < s->tools.size(); ++i) {
    const Tool& tool = s->tools[i];
    if (tool.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(tool.id) == hwnd) return static_cast<int>(i);
    } else if (tool.hwnd == hwnd && PtInRect(&tool.rect, client)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Hide(HWND hwnd) {
  // The timer goes even when the window is not visible yet, otherwise a wait already running would
  // still bring the tip up after a press.
  KillTimer(hwnd, kShowTimer);
  if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
}

RECT TextRect(HWND hwnd, ToolTipState* s, const std::string& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, s->font.Get());
  // DT_CALCRECT shrinks this rectangle to the text. Without a width limit, 10000 is just a
  // generous bound for a single line.
  RECT rect{0, 0, s->max_width > 0 ? s->max_width : 10000, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (s->max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return rect;
}

void Show(HWND hwnd, ToolTipState* s) {
  // Relay can restart the timer for an unchanged tool while tips are switched off, so the active
  // flag is tested here as well.
  if (!s->active || s->current < 0 || s->tools[static_cast<size_t>(s->current)].text.empty()) return;
  const RECT text = TextRect(hwnd, s, s->tools[static_cast<size_t>(s->current)].text);
  // Padding on both sides plus a one-pixel frame on each: text 40 pixels wide gives 40 + 6 + 2 =
  // 48.
  const int width = text.right - text.left + 2 * kPadding + 2;
  const int height = text.bottom - text.top + 2 * kPadding + 2;
  // SWP_NOACTIVATE leaves the activation with the window the user is working in.
  SetWindowPos(hwnd, HWND_TOPMOST, s->last_screen.x, s->last_screen.y + kCursorOffset, width, height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd, ToolTipState* s) {
  ControlPaint paint(hwnd);
  HDC dc = paint.Dc();
  RECT client = paint.Client();
  FillSolid(dc, client, GetSysColor(COLOR_INFOBK));
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
  FrameRect(dc, &client, frame);
  DeleteObject(frame);
  if (s->current < 0) return;
  const std::string& text = s->tools[static_cast<size_t>(s->current)].text;
  SelectObject(dc, s->font.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  // Takes off the same 4 pixels per side that Show added, so the text gets exactly the rectangle
  // that was measured for it.
  InflateRect(&client, -(kPadding + 1), -(kPadding + 1));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &client,
            DT_NOPREFIX | (s->max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
}

void Relay(HWND hwnd, ToolTipState* s, const MSG* msg) {
  if (msg == nullptr) return;
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      const POINT client{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
      POINT screen = client;
      // The tool rectangles are in client coordinates, but the pop-up is placed in screen
      // coordinates, so both forms of the point are kept.
      ClientToScreen(msg->hwnd, &screen);
      const int tool = ToolAt(s, msg->hwnd, client);
      // Moving between tools, or from a tool to none, drops the old tip and ends the suppression
      // left by an earlier press.
      if (tool != s->current) {
        Hide(hwnd);
        s->current = tool;
        s->suppressed = false;
        s->last_screen = screen;
        if (tool >= 0 && s->active) SetTimer(hwnd, kShowTimer, s->delay_ms, nullptr);
      } else if (tool >= 0 && !IsWindowVisible(hwnd) && !s->suppressed) {
        // Resting means no move for the whole delay: every move starts the wait again.
        s->last_screen = screen;
        SetTimer(hwnd, kShowTimer, s->delay_ms, nullptr);
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSELEAVE:
      Hide(hwnd);
      // After a press, current stays set, so further moves in the same tool count as no change and
      // remain suppressed. Leaving resets current to -1 instead, which makes the next move into
      // the tool start a fresh wait.
      s->suppressed = msg->message != WM_MOUSELEAVE;
      if (msg->message == WM_MOUSELEAVE) s->current = -1;
      break;
    default:
      break;
  }
}

}  // namespace

LRESULT ToolTipProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT common = 0;
  if (CommonControlMessage<ToolTipState>(hwnd, message, w_param, l_param, common)) return common;
  ToolTipState* s = ControlState<ToolTipState>(hwnd);
  if (s == nullptr) return DefWindowProcW(hwnd, message, w_param, l_param);
  // Only the tool messages may read through this pointer; for other messages l_param carries
  // something else.
  const auto* info = reinterpret_cast<const TOOLINFOA*>(l_param);
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    case WM_TIMER:
      if (w_param == kShowTimer) {
        // Window timers repeat until they are killed, so this makes the delay fire once.
        KillTimer(hwnd, kShowTimer);
        Show(hwnd, s);
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
      // The pointer reached the tip itself: it gets out of the way.
      Hide(hwnd);
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case TTM_ACTIVATE:
      s->active = w_param != 0;
      if (!s->active) Hide(hwnd);
      return 0;
    case TTM_SETDELAYTIME:
      if (w_param == TTDT_INITIAL || w_param == TTDT_AUTOMATIC) {
        // The low word is read as a signed number: 0xFFFF becomes -1 and restores the default
        // delay, while 200 is taken as it is.
        const int ms = static_cast<int>(static_cast<short>(LOWORD(l_param)));
        s->delay_ms = ms < 0 ? kToolTipInitialDelayMs : static_cast<UINT>(ms);
      }
      return 0;
    case TTM_ADDTOOLA: {
      // Accepts the structure with or without its trailing lParam field, which is not read here.
      if (info == nullptr || info->cbSize < sizeof(TOOLINFOA) - sizeof(LPARAM)) return FALSE;
      if (FindTool(s, info->hwnd, info->uId) >= 0) return FALSE;
      Tool tool;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.flags = info->uFlags;
      tool.rect = info->rect;
      if (info->lpszText != nullptr) tool.text = info->lpszText;
      s->tools.push_back(std::move(tool));
      return TRUE;
    }
    case TTM_DELTOOLA: {
      if (info == nullptr) return 0;
      const int index = FindTool(s, info->hwnd, info->uId);
      if (index < 0) return 0;
      // The index has to be put right before the erase. With current = 3, deleting tool 1 moves
      // the current tool to slot 2; deleting tool 3 itself hides the tip and leaves no current
      // tool.
      if (index == s->current) {
        Hide(hwnd);
        s->current = -1;
      } else if (index < s->current) {
        --s->current;
      }
      s->tools.erase(s->tools.begin() + index);
      return 0;
    }
    case TTM_UPDATETIPTEXTA: {
      if (info == nullptr) return 0;
      const int index = FindTool(s, info->hwnd, info->uId);
      if (index < 0) return 0;
      s->tools[static_cast<size_t>(index)].text = info->lpszText != nullptr ? info->lpszText : "";
      // A visible tip is measured and placed again, because the new text may need another size.
      if (index == s->current && IsWindowVisible(hwnd)) Show(hwnd, s);
      return 0;
    }
    case TTM_GETTEXTA: {
      if (info == nullptr || info->lpszText == nullptr) return 0;
      const int index = FindTool(s, info->hwnd, info->uId);
      const std::string text = index >= 0 ? s->tools[static_cast<size_t>(index)].text : std::string();
      // The caller's buffer holds at most 80 characters, as the desktop's TTM_GETTEXT assumes.
      const size_t count = std::min<size_t>(text.size(), 79);
      std::copy_n(text.data(), count, info->lpszText);
      info->lpszText[count] = '\0';
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s->tools.size());
    case TTM_SETMAXTIPWIDTH: {
      const int previous = s->max_width;
      // A positive width turns on word wrapping in both measuring and painting; zero or less keeps
      // the text on one line.
      s->max_width = static_cast<int>(l_param);
      return previous;
    }
    case TTM_RELAYEVENT:
      Relay(hwnd, s, reinterpret_cast<const MSG*>(l_param));
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

}  // namespace platform
