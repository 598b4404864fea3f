// The entries of message maps (between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP). Each entry unpacks its message as
// the handler's parameters say and calls the member of the class whose map it is in (ThisClass), so a derived
// class's handler hides its base's as in any C++ call.
#pragma once

#include "platform/mfc/afx_wnd.h"

// Each macro here expands to one brace-initialised AFX_MSGMAP_ENTRY with a trailing comma, so
// entries can simply follow one another inside a map. Its last field is a lambda without captures,
// which casts the target to ThisClass, unpacks wParam and lParam and runs the body. ThisClass and
// the closing zero entry come from BEGIN_MESSAGE_MAP and END_MESSAGE_MAP, so the macros compile
// only between them. The lambda returns TRUE for a handled message and FALSE when the member
// declined it. The message's own result goes through result_, and an entry that does not write it
// leaves the caller's value standing.
#define AFX_ENTRY(message, code, id, last_id, body)                                                          \
  {message, code, id, last_id,                                                                               \
   [](CCmdTarget* target_, WPARAM wParam, LPARAM lParam, LRESULT* result_) -> BOOL {                        \
     ThisClass* self_ = static_cast<ThisClass*>(target_);                                                    \
     (void)self_, (void)wParam, (void)lParam, (void)result_;                                                 \
     body                                                                                                    \
   }},

// The cast selects CPoint's LPARAM constructor, so the mouse entries leave the splitting of the
// packed coordinates to that one place.
#define AFX_POINT_OF(l) CPoint(static_cast<LPARAM>(l))
// Takes a WPARAM or an LPARAM, since messages carry window handles in either.
#define AFX_WND_OF(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// Window messages.
#define ON_WM_CREATE() \
  AFX_ENTRY(WM_CREATE, 0, 0, 0, *result_ = self_->OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam)); return TRUE;)
// The member is void, so *result_ keeps what the caller put there; the same holds for the other
// entries that only call and return TRUE.
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, self_->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, 0, 0, 0, self_->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, self_->OnClose(); return TRUE;)
// LOWORD and HIWORD give unsigned values; the int16_t casts restore the sign before the values
// widen to int. wParam is the kind of sizing (SIZE_MINIMIZED and so on).
#define ON_WM_SIZE()                                                                                     \
  AFX_ENTRY(WM_SIZE, 0, 0, 0,                                                                            \
            self_->OnSize(static_cast<UINT>(wParam), static_cast<int16_t>(LOWORD(lParam)),              \
                          static_cast<int16_t>(HIWORD(lParam)));                                         \
            return TRUE;)
// The sign matters here: a window 10 pixels left of the origin has 0xFFF6 in the low word, which
// would read as 65526 without the cast and is -10 with it.
#define ON_WM_MOVE()                                                                                     \
  AFX_ENTRY(WM_MOVE, 0, 0, 0,                                                                            \
            self_->OnMove(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));  \
            return TRUE;)
// The handler answers by changing the structure behind lParam in place, so nothing is written to
// *result_.
#define ON_WM_GETMINMAXINFO() \
  AFX_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, self_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return TRUE;)
// The argument is the window that loses the focus, while in ON_WM_KILLFOCUS it is the one that
// receives it.
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, self_->OnSetFocus(AFX_WND_OF(wParam)); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, self_->OnKillFocus(AFX_WND_OF(wParam)); return TRUE;)
// The message is WM_HELP although the macro is named after the structure; the member's return
// value becomes the message result.
#define ON_WM_HELPINFO() \
  AFX_ENTRY(WM_HELP, 0, 0, 0, *result_ = self_->OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam)); return TRUE;)
// wParam is passed whole. Windows uses its low four bits internally, so a handler masks it with
// 0xFFF0 before comparing it with an SC_ constant.
#define ON_WM_SYSCOMMAND() \
  AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, self_->OnSysCommand(static_cast<UINT>(wParam), lParam); return TRUE;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, self_->OnPaint(); return TRUE;)
// wParam is the device context to erase on. The member's return value is the message result, and
// nonzero tells the sender that the background is done.
#define ON_WM_ERASEBKGND() \
  AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, \
            *result_ = self_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))); return TRUE;)
// Every WM_CTLCOLOR* message, with its CTLCOLOR_* type.
#define ON_WM_CTLCOLOR()                                                                                     \
  AFX_ENTRY(WM_CTLCOLOR, 0, 0, 0,                                                                            \
            *result_ = reinterpret_cast<LRESULT>(self_->OnCtlColor(                                          \
                CDC::FromHandle(reinterpret_cast<HDC>(wParam)), AFX_WND_OF(lParam),                          \
                static_cast<UINT>(CWnd::GetCurrentMessage()->message - WM_CTLCOLORMSGBOX)));                 \
            return TRUE;)
// The timer id stays a UINT_PTR, so an id made from a pointer is not cut on 64-bit builds. The
// timer callback in lParam is not passed on.
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, self_->OnTimer(static_cast<UINT_PTR>(wParam)); return TRUE;)
// lParam holds two values: the hit-test code in the low word and the mouse message that caused the
// call in the high word. A TRUE result stops further cursor processing.
#define ON_WM_SETCURSOR()                                                                               \
  AFX_ENTRY(WM_SETCURSOR, 0, 0, 0,                                                                      \
            *result_ = self_->OnSetCursor(AFX_WND_OF(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;)
// Shared shape of the button and move messages: wParam holds the key and button flags, lParam the
// position. `member` is pasted as a plain name, so it is looked up in ThisClass and then in its
// bases.
#define AFX_MOUSE_ENTRY(message, member) \
  AFX_ENTRY(message, 0, 0, 0, self_->member(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)); return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
// The message carries no parameters, and Windows sends it only after a TrackMouseEvent request,
// which has to be repeated for the next leave.
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, 0, 0, 0, self_->OnMouseLeave(); return TRUE;)
// The high word is a signed distance: one notch towards the user is 0xFF88, which the cast turns
// from 65416 into -120. Unlike in the button messages, the point is in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                                   \
  AFX_ENTRY(WM_MOUSEWHEEL, 0, 0, 0,                                                                          \
            *result_ = self_->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)),               \
                                           AFX_POINT_OF(lParam));                                            \
            return TRUE;)
// The scroll bar argument is null unless the bar has an object of its own (a CScrollBar bound to it).
#define AFX_SCROLL_ENTRY(message, member)                                                                    \
  AFX_ENTRY(message, 0, 0, 0,                                                                                \
            self_->member(LOWORD(wParam), HIWORD(wParam),                                                    \
                          dynamic_cast<CScrollBar*>(AFX_WND_OF(lParam)));                                   \
            return TRUE;)
// The low word is the SB_ code and the high word the thumb position. The position has only 16
// bits: 70000 would arrive as 4464, so longer ranges need the position from GetScrollInfo.
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
// lParam tells why the window is shown or hidden; it is 0 when the cause is a ShowWindow call.
#define ON_WM_SHOWWINDOW() \
  AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, \
            self_->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;)
#define ON_WM_ENABLE() AFX_ENTRY(WM_ENABLE, 0, 0, 0, self_->OnEnable(static_cast<BOOL>(wParam)); return TRUE;)
// wParam is split: the low word is the WA_ state, and the high word is nonzero for a minimized
// window, which the comparison reduces to a plain flag. lParam is the other window of the change.
#define ON_WM_ACTIVATE()                                                                            \
  AFX_ENTRY(WM_ACTIVATE, 0, 0, 0,                                                                   \
            self_->OnActivate(LOWORD(wParam), AFX_WND_OF(lParam), HIWORD(wParam) != 0); return TRUE;)
#define ON_WM_CANCELMODE() AFX_ENTRY(WM_CANCELMODE, 0, 0, 0, self_->OnCancelMode(); return TRUE;)
#define ON_WM_SYSCOLORCHANGE() AFX_ENTRY(WM_SYSCOLORCHANGE, 0, 0, 0, self_->OnSysColorChange(); return TRUE;)
// The result is a set of DLGC_ flags naming the keys the control wants for itself instead of
// leaving them to the dialog.
#define ON_WM_GETDLGCODE() AFX_ENTRY(WM_GETDLGCODE, 0, 0, 0, *result_ = self_->OnGetDlgCode(); return TRUE;)
// OnDrawItem returns nothing, so the entry itself reports TRUE, meaning processed. wParam is the
// control id, and is 0 when a menu item is drawn.
#define ON_WM_DRAWITEM()                                                                                      \
  AFX_ENTRY(WM_DRAWITEM, 0, 0, 0,                                                                             \
            self_->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); \
            *result_ = TRUE; return TRUE;)
// The handler puts the item's size into the structure behind lParam; the entry reports TRUE on its
// behalf.
#define ON_WM_MEASUREITEM()                                                                                   \
  AFX_ENTRY(WM_MEASUREITEM, 0, 0, 0,                                                                          \
            self_->OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));    \
            *result_ = TRUE; return TRUE;)
// Reports TRUE like the two entries above, as the member is void.
#define ON_WM_DELETEITEM()                                                                                    \
  AFX_ENTRY(WM_DELETEITEM, 0, 0, 0,                                                                           \
            self_->OnDeleteItem(static_cast<int>(wParam), reinterpret_cast<DELETEITEMSTRUCT*>(lParam));       \
            *result_ = TRUE; return TRUE;)
// lParam is split into the repeat count (low word) and the key flags with the scan code (high
// word). For 0x001E0001 the member gets a count of 1 and flags of 0x001E.
#define AFX_KEY_ENTRY(message, member)                                                                       \
  AFX_ENTRY(message, 0, 0, 0,                                                                                \
            self_->member(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)

// Any message: LRESULT member(WPARAM, LPARAM).
#define ON_MESSAGE(message, member) AFX_ENTRY(message, 0, 0, 0, *result_ = self_->member(wParam, lParam); return TRUE;)

// Commands and control notifications to the parent: void member().
#define ON_CONTROL(code, id, member) AFX_ENTRY(WM_COMMAND, code, id, id, self_->member(); return TRUE;)
// Code 0 is also the value of BN_CLICKED, so ON_COMMAND and ON_BN_CLICKED with the same id make
// equal entries, and the lookup takes the one listed first.
#define ON_COMMAND(id, member) ON_CONTROL(0, id, member)
// Both ends belong to the range. The member receives the actual id: with 100 to 109, command 104
// calls member(104). Only code 0 matches, as in ON_COMMAND.
#define ON_COMMAND_RANGE(id, last_id, member) \
  AFX_ENTRY(WM_COMMAND, 0, id, last_id, self_->member(LOWORD(wParam)); return TRUE;)
#define ON_BN_CLICKED(id, member) ON_CONTROL(BN_CLICKED, id, member)
#define ON_BN_DOUBLECLICKED(id, member) ON_CONTROL(BN_DOUBLECLICKED, id, member)
#define ON_LBN_SELCHANGE(id, member) ON_CONTROL(LBN_SELCHANGE, id, member)
#define ON_LBN_DBLCLK(id, member) ON_CONTROL(LBN_DBLCLK, id, member)
#define ON_CBN_SELCHANGE(id, member) ON_CONTROL(CBN_SELCHANGE, id, member)
#define ON_CBN_SELENDOK(id, member) ON_CONTROL(CBN_SELENDOK, id, member)
// Sent before the changed text is shown, whereas CBN_EDITCHANGE follows after it; EN_UPDATE and
// EN_CHANGE differ in the same way.
#define ON_CBN_EDITUPDATE(id, member) ON_CONTROL(CBN_EDITUPDATE, id, member)
#define ON_CBN_EDITCHANGE(id, member) ON_CONTROL(CBN_EDITCHANGE, id, member)
#define ON_CBN_DROPDOWN(id, member) ON_CONTROL(CBN_DROPDOWN, id, member)
#define ON_CBN_CLOSEUP(id, member) ON_CONTROL(CBN_CLOSEUP, id, member)
#define ON_EN_CHANGE(id, member) ON_CONTROL(EN_CHANGE, id, member)
#define ON_EN_UPDATE(id, member) ON_CONTROL(EN_UPDATE, id, member)
#define ON_EN_KILLFOCUS(id, member) ON_CONTROL(EN_KILLFOCUS, id, member)
#define ON_EN_SETFOCUS(id, member) ON_CONTROL(EN_SETFOCUS, id, member)
// WM_NOTIFY to the parent: void member(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, member)                                                               \
  AFX_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, id,                                           \
            self_->member(reinterpret_cast<NMHDR*>(lParam), result_); return TRUE;)

// Reflected to the control itself. ON_CONTROL_REFLECT: void member(), the parent never sees the notification;
// ON_CONTROL_REFLECT_EX: BOOL member(), FALSE passes it on to the parent.
#define ON_CONTROL_REFLECT(code, member) \
  AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, self_->member(); return TRUE;)
// The body returns the member's own BOOL instead of TRUE, which is what lets the member decline.
// The id fields are 0 because reflected entries are matched by code alone.
#define ON_CONTROL_REFLECT_EX(code, member) \
  AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, return self_->member();)
// Notification codes are often negative, and the cast stores them in the unsigned nCode: -2
// becomes 0xFFFFFFFE, so a lookup has to convert its code the same way. The member sets the
// message result itself through result_.
#define ON_NOTIFY_REFLECT(code, member)                                                        \
  AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0,                        \
            self_->member(reinterpret_cast<NMHDR*>(lParam), result_); return TRUE;)
// Two separate answers leave the member: its BOOL says whether the notification is finished here,
// and *result_ carries the value for the sender.
#define ON_NOTIFY_REFLECT_EX(code, member)                                                     \
  AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0,                        \
            return self_->member(reinterpret_cast<NMHDR*>(lParam), result_);)
// HBRUSH member(CDC*, UINT type): a null brush passes the message on to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                           \
  AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                        \
            HBRUSH brush_ = self_->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),               \
                                            static_cast<UINT>(CWnd::GetCurrentMessage()->message -        \
                                                              WM_CTLCOLORMSGBOX));                        \
            *result_ = reinterpret_cast<LRESULT>(brush_); return brush_ != nullptr;)
// The control is its own scroll bar here, so the member gets only the code and the position,
// without a bar argument. The entry returns TRUE in each case, so the member cannot decline.
#define ON_WM_HSCROLL_REFLECT() \
  AFX_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, 0, 0, 0, self_->HScroll(LOWORD(wParam), HIWORD(wParam)); return TRUE;)
#define ON_WM_VSCROLL_REFLECT() \
  AFX_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, 0, 0, 0, self_->VScroll(LOWORD(wParam), HIWORD(wParam)); return TRUE;)
