// CWnd of the MFC subset: a C++ object bound to a window of the layer. Objects made by CreateEx get every message
// from the first (WM_NCCREATE) on through AfxWndProc; windows made elsewhere (dialog items, windows of classes
// registered with their own procedure) are subclassed when they are bound (SubclassWindow, SubclassDlgItem) or
// right after creation. Messages go to WindowProc, then to the message map along the base classes (OnWndMsg),
// else to the window's previous procedure (DefWindowProc).
//
// Reflection: a parent offers WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM and
// control scroll messages to the sending control's object first (OnChildNotify, the ON_*_REFLECT entries); the
// parent's own map sees them only when the control did not handle them (the _EX forms decide by their result).
//
// Handle maps: permanent objects (bound by the program) are found process-wide; FromHandle makes a temporary
// CWnd, per thread, for a window without one, deleted at the thread's next idle once its window is gone.
#pragma once

#include "platform/controls/controls.h"
#include "platform/mfc/afx_gdi.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_types.h"
#include "platform/user/user.h"

#define afx_msg

// The old combined colour message: ON_WM_CTLCOLOR entries answer every WM_CTLCOLOR* message with its type.
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// WinHelp commands the programs pass.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_FINDER = 0x000B;

struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
using LPHELPINFO = HELPINFO*;

class CDataExchange;
class CScrollBar;
class CFrameWnd;
struct CCreateContext;

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)

 public:
  CWnd() = default;
  // Destroys a window still bound to the object.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool operator==(const CWnd& other) const { return m_hWnd == other.m_hWnd; }

  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  // Binds without subclassing (the object sees no messages); FALSE when the window has an object already.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Binds and routes the window's messages through the object (PreSubclassWindow first).
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();
  virtual void PreSubclassWindow() {}

  virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
  // `class_name` null takes the subset's default class ("AfxWnd").
  virtual BOOL Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id, CCreateContext* context = nullptr);
  virtual BOOL CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU id_or_menu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  // Called after the window's last message (WM_NCDESTROY), when the object is already unbound; frame windows
  // and views delete themselves here.
  virtual void PostNcDestroy() {}

  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT message, WPARAM w_param, LPARAM l_param);
  virtual BOOL OnWndMsg(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM w_param, LPARAM l_param);
  // The default handling of the message being handled now.
  LRESULT Default();
  virtual BOOL OnCommand(WPARAM w_param, LPARAM l_param);
  virtual BOOL OnNotify(WPARAM w_param, LPARAM l_param, LRESULT* result);
  virtual BOOL OnChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result);
  BOOL ReflectChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result);
  // Offers the message to the permanent object of `child` (its OnChildNotify); FALSE without one.
  static BOOL ReflectLastMsg(HWND child, UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result);
  // Offers `msg` to PreTranslateMessage of the window it is for and its parents, up to and including `stop`.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

  virtual void DoDataExchange(CDataExchange*) {}
  // Runs DoDataExchange: TRUE when every exchange passed (a failing one keeps the focus in its control).
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  // Help requests end here; the subset records "WinHelp <data> <command>" in the debug log and opens nothing.
  virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  void GetDlgItem(int id, HWND* hwnd) const { *hwnd = ::GetDlgItem(m_hWnd, id); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int id) { return ::SetDlgCtrlID(m_hWnd, id); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* insert_after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insert_after != nullptr ? insert_after->m_hWnd : nullptr, x, y, cx, cy, flags);
  }
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(LPRECT rect) const;
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(const RECT* rect = nullptr, CRgn* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rect, region != nullptr ? HRGN(*region) : nullptr, flags);
  }
  BOOL LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
  void UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  void SetWindowText(LPCTSTR text) { ::SetWindowTextA(m_hWnd, text); }
  int GetWindowText(LPTSTR buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse_ms, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapse_ms, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent != nullptr ? parent->m_hWnd : nullptr)); }
  // The nearest ancestor that is a CFrameWnd (by run-time class); null when none.
  CFrameWnd* GetParentFrame() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control != nullptr ? control->m_hWnd : nullptr, previous));
  }
  CWnd* GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  // Centres over `alternate_owner`, else over the parent (owner), else over the screen; kept on the screen.
  void CenterWindow(CWnd* alternate_owner = nullptr);
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsWindow() const { return m_hWnd != nullptr && ::IsWindow(m_hWnd); }
  BOOL IsChild(const CWnd* wnd) const { return wnd != nullptr && ::IsChild(m_hWnd, wnd->m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM w_param = 0, LPARAM l_param = 0) const {
    return ::SendMessageA(m_hWnd, message, w_param, l_param);
  }
  BOOL PostMessage(UINT message, WPARAM w_param = 0, LPARAM l_param = 0) const {
    return ::PostMessageA(m_hWnd, message, w_param, l_param);
  }
  void SendMessageToDescendants(UINT message, WPARAM w_param = 0, LPARAM l_param = 0, BOOL deep = TRUE);
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* dc);
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK) {
    return ::MessageBoxA(m_hWnd, text, caption, type);
  }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd* FindWindow(LPCTSTR class_name, LPCTSTR window_name) {
    return FromHandle(::FindWindowA(class_name, window_name));
  }

  // The message being handled on this thread (for Default and handlers that need its raw values).
  static const MSG* GetCurrentMessage();

 protected:
  WNDPROC m_pfnSuper = nullptr;  // the window's procedure before it was subclassed
  friend LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
  friend class CWinThread;
  // Binds the window created for this object on this thread (the first message of a window made by CreateEx).
  void AttachCreating(HWND hwnd);

  // Default handlers of the map entries: each passes the message on to the default handling.
  afx_msg int OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
  afx_msg void OnDestroy() { Default(); }
  afx_msg void OnNcDestroy();
  afx_msg void OnClose() { Default(); }
  afx_msg void OnSize(UINT, int, int) { Default(); }
  afx_msg void OnMove(int, int) { Default(); }
  afx_msg void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
  afx_msg void OnSetFocus(CWnd*) { Default(); }
  afx_msg void OnKillFocus(CWnd*) { Default(); }
  afx_msg BOOL OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
  afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
  afx_msg void OnPaint() { Default(); }
  afx_msg BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
  afx_msg void OnTimer(UINT_PTR) { Default(); }
  afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
  afx_msg void OnMouseLeave() { Default(); }
  afx_msg BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
  afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonDblClk(UINT, CPoint) { Default(); }
  afx_msg void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
  afx_msg void OnEnable(BOOL) { Default(); }
  afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  afx_msg void OnCancelMode() { Default(); }
  afx_msg void OnSysColorChange() { Default(); }
  afx_msg UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
  afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
  afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
  afx_msg void OnDeleteItem(int, DELETEITEMSTRUCT*) { Default(); }
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
  afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
  afx_msg void OnContextMenu(CWnd*, CPoint) { Default(); }

  DECLARE_MESSAGE_MAP()
};

// Helpers of the scroll-bar messages' control argument.
class CScrollBar : public CWnd {};

// The window procedure of every window the subset creates or subclasses.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);

// A class name with AfxWndProc as procedure and these attributes, registered once per distinct set.
LPCTSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

namespace afx_detail {
// Deletes the calling thread's temporary CWnd objects whose windows are gone (the application's idle time).
void DeleteTemporaryWindows();
// The object the next unknown window of this thread binds to (dialogs made by the dialog manager); returns the
// previous one.
CWnd* ExchangeCreating(CWnd* wnd);
// Binds the window being created to the pending object, subclassing it; the pending object, or null.
CWnd* AttachPendingWindow(HWND hwnd);
}  // namespace afx_detail
