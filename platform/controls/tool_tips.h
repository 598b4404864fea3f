// The tool-tip control ("tooltips_class32"): a pop-up that shows a tool's text once the mouse has rested over the
// tool for the hover delay (a timer on the layer clock, so tests drive it with the fake clock). Its owner relays
// the mouse messages of the tool windows (TTM_RELAYEVENT); a button press, leaving the tool or TTM_ACTIVATE FALSE
// hides the tip. Tools are rectangles of a window's client area (or the whole window with TTF_IDISHWND); texts
// are 8-bit, copied when given.
#pragma once

#include "platform/controls/control_types.h"

inline constexpr char TOOLTIPS_CLASSA[] = "tooltips_class32";
inline constexpr char16_t TOOLTIPS_CLASSW[] = u"tooltips_class32";

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;

constexpr UINT TTF_IDISHWND = 0x0001;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;          // wParam: show tips (TRUE) or hide them for good (FALSE)
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;      // wParam TTDT_INITIAL or TTDT_AUTOMATIC, lParam milliseconds
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;          // lParam TOOLINFOA*; TRUE when added
constexpr UINT TTM_DELTOOLA = WM_USER + 5;          // lParam TOOLINFOA* (hwnd, uId)
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;        // lParam MSG* of a tool window
constexpr UINT TTM_GETTEXTA = WM_USER + 11;         // lParam TOOLINFOA* whose lpszText receives the text
constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;   // lParam TOOLINFOA* (hwnd, uId, lpszText)
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;   // lParam pixels (-1: no limit); returns the previous width
constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLA;
constexpr UINT TTM_DELTOOL = TTM_DELTOOLA;
constexpr UINT TTM_GETTEXT = TTM_GETTEXTA;
constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTA;

constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_INITIAL = 3;

// The delay before a tip shows when none is set: the double-click time of the desktop.
constexpr UINT kToolTipInitialDelayMs = 500;

struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
};
using LPTOOLINFOA = TOOLINFOA*;
using TOOLINFO = TOOLINFOA;
