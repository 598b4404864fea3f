// CWnd: handle maps, creation, subclassing, message routing and reflection.
#include "platform/mfc/afx_wnd.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel/debug.h"
#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_frame.h"
#include "platform/mfc/afx_msgmap.h"

namespace {

// Permanent objects, process-wide: a worker thread may look up the window object its creator handed over.
std::mutex g_map_mutex;
// Callers must hold g_map_mutex for as long as they use the returned map or an iterator into it.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static auto* map = new std::unordered_map<HWND, CWnd*>;  // never destroyed: windows may outlive statics
  return *map;
}

// State that belongs to one thread and therefore needs no lock. The temporaries are owned here, so
// a pointer to one is good only until its entry is erased by DeleteTemporaryWindows or by an
// attach of the same handle.
struct ThreadState {
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaries;
  CWnd* creating = nullptr;  // the object whose CreateEx runs on this thread
  MSG current{};             // the message being handled
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

void MapPermanent(HWND hwnd, CWnd* wnd) {
  std::lock_guard lock(g_map_mutex);
  if (wnd != nullptr) {
    PermanentMap()[hwnd] = wnd;
  } else {
    PermanentMap().erase(hwnd);
  }
}

// The child a parent's message is about, for reflection; null when the message names none.
HWND ReflectedChild(HWND parent, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The handle is null for menu and accelerator commands and for a window's own scroll bars,
      // so those are not reflected.
      return reinterpret_cast<HWND>(l_param);
    case WM_NOTIFY:
      return l_param != 0 ? reinterpret_cast<const NMHDR*>(l_param)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l_param);
      return item != nullptr && item->CtlType != ODT_MENU ? item->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(l_param);
      // MEASUREITEMSTRUCT carries no window handle, so the control is looked up by the id in
      // w_param.
      return item != nullptr && item->CtlType != ODT_MENU ? ::GetDlgItem(parent, static_cast<int>(w_param)) : nullptr;
    }
    case WM_DELETEITEM: {
      const auto* item = reinterpret_cast<const DELETEITEMSTRUCT*>(l_param);
      return item != nullptr ? item->hwndItem : nullptr;
    }
    default:
      // The WM_CTLCOLOR... messages form one contiguous range, and each carries the handle of the
      // window to be coloured in l_param.
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return reinterpret_cast<HWND>(l_param);
      return nullptr;
  }
}

}  // namespace

namespace afx_detail {
// Drops this thread's temporary objects whose windows are gone; those of living windows stay, so
// pointers to them remain usable. Clearing the handle first makes the destructor skip its window
// handling.
void DeleteTemporaryWindows() {
  auto& temporaries = State().temporaries;
  for (auto it = temporaries.begin(); it != temporaries.end();) {
    if (!::IsWindow(it->first)) {
      it->second->m_hWnd = nullptr;
      it = temporaries.erase(it);
    } else {
      ++it;
    }
  }
}
// Returns the previous pending object so that the caller can put it back afterwards; creations can
// nest, and each level restores the one outside it.
CWnd* ExchangeCreating(CWnd* wnd) {
  CWnd* previous = State().creating;
  State().creating = wnd;
  return previous;
}

// Binds the pending object to a window that was not made by CreateEx, such as a dialog. Returns
// null when nothing is pending or the window already has an object.
CWnd* AttachPendingWindow(HWND hwnd) {
  CWnd* wnd = State().creating;
  if (wnd == nullptr || CWnd::FromHandlePermanent(hwnd) != nullptr) return nullptr;
  // Cleared before subclassing, so that a window created from here on cannot take the same object.
  State().creating = nullptr;
  return wnd->SubclassWindow(hwnd) ? wnd : nullptr;
}
}  // namespace afx_detail

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Only the permanent object takes its window down with it; a temporary one merely refers to a
  // window that it does not own. By this point the derived parts are destroyed, so overrides in
  // derived classes no longer run for the messages sent during destruction.
  if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
    if (::IsWindow(m_hWnd)) {
      ::DestroyWindow(m_hWnd);
    }
    // Still set when WM_NCDESTROY did not reach this object, for instance after a plain Attach.
    // Without this the map would keep a dangling pointer.
    if (m_hWnd != nullptr) Detach();
  }
}

// The lock covers the lookup only; it does not keep the object alive for the caller.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  std::lock_guard lock(g_map_mutex);
  const auto it = PermanentMap().find(hwnd);
  return it != PermanentMap().end() ? it->second : nullptr;
}

// Gives an object for any non-null handle. A temporary one is unknown to AfxWndProc, so it
// receives no messages and serves only for calling methods on the window.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
  auto& slot = State().temporaries[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
  // Keeps the mapping one to one: an object holds one handle, and a window has one permanent
  // object.
  if (hwnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hwnd) != nullptr) return FALSE;
  m_hWnd = hwnd;
  MapPermanent(hwnd, this);
  // Ends the life of this thread's temporary object for the handle, so pointers obtained earlier
  // from FromHandle become invalid. The new map entry is already in place, so the temporary's
  // destructor does not take the window for its own.
  State().temporaries.erase(hwnd);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  // A temporary object has no map entry, and an entry held by another object must stay.
  if (hwnd != nullptr && FromHandlePermanent(hwnd) == this) MapPermanent(hwnd, nullptr);
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  // Called with m_hWnd already valid but before the window procedure is replaced.
  PreSubclassWindow();
  const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
  // Windows of classes from AfxRegisterWndClass already use AfxWndProc. Storing it as m_pfnSuper
  // would make DefWindowProc call back into AfxWndProc without end.
  if (previous != &AfxWndProc) {
    m_pfnSuper = previous;
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  // A missing control gives a null handle, which SubclassWindow refuses.
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  // The old procedure is restored while m_hWnd is still known. If none was saved, the window keeps
  // AfxWndProc, which passes messages to DefWindowProcA once no object is mapped.
  if (m_pfnSuper != nullptr) {
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
  }
  return Detach();
}

// Attach without its checks: AfxWndProc calls it just after finding that the window has no
// permanent object.
void CWnd::AttachCreating(HWND hwnd) {
  m_hWnd = hwnd;
  MapPermanent(hwnd, this);
  State().temporaries.erase(hwnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  if (cs.lpszClass == nullptr) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CWnd::Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  // Windows takes a child's id through the menu parameter. The rectangle becomes position and
  // size, so {10, 20, 110, 70} gives a window of 100 x 50 at (10, 20).
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCTSTR class_name, LPCTSTR window_name, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU id_or_menu, LPVOID param) {
  // This refusal leaves the object as it is, without the PostNcDestroy call that the failure paths
  // below make.
  if (m_hWnd != nullptr) return FALSE;
  CREATESTRUCTA cs{};
  cs.dwExStyle = ex_style;
  cs.lpszClass = class_name;
  cs.lpszName = window_name;
  cs.style = style;
  cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = id_or_menu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  if (!PreCreateWindow(cs)) {
    // A class that deletes itself in PostNcDestroy, as CView does, is gone after this call, so
    // nothing may touch a member afterwards.
    PostNcDestroy();
    return FALSE;
  }
  ThreadState& state = State();
  CWnd* outer = state.creating;
  // AfxWndProc picks the object up from here at WM_NCCREATE, so it is bound before its WM_CREATE
  // arrives.
  state.creating = this;
  HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Still pending if nothing took it during the call, as with a class that has its own window
  // procedure. It must not be handed to the next window created.
  if (state.creating == this) state.creating = outer;
  if (hwnd == nullptr) {
    if (m_hWnd != nullptr) Detach();
    PostNcDestroy();
    return FALSE;
  }
  // A class with its own procedure never called AfxWndProc: subclass it now.
  if (m_hWnd == nullptr) SubclassWindow(hwnd);
  return m_hWnd == hwnd;
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  HWND hwnd = m_hWnd;
  // WM_NCDESTROY reaches OnNcDestroy only if the map names this object and the window's procedure
  // is AfxWndProc. Otherwise the binding is undone here, and PostNcDestroy is not called.
  const bool routed = FromHandlePermanent(hwnd) == this &&
                      reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == &AfxWndProc;
  if (!routed) {
    // Bound without subclassing (or a temporary object): WM_NCDESTROY will not reach the object.
    if (FromHandlePermanent(hwnd) == this) {
      Detach();
    } else {
      m_hWnd = nullptr;
    }
  }
  // A routed window is unbound by its WM_NCDESTROY, after which the object may have deleted itself.
  return ::DestroyWindow(hwnd);
}

void CWnd::OnNcDestroy() {
  // Runs first, while the handle and m_pfnSuper are still set, so that the original procedure can
  // do its own cleanup. PostNcDestroy comes last because it may delete the object.
  Default();
  if (m_pfnSuper != nullptr) {
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
  }
  Detach();
  PostNcDestroy();
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Points at the thread's single slot, whose contents change with each message, so copy it if it is
// needed after the handler returns.
const MSG* CWnd::GetCurrentMessage() { return &State().current; }

LRESULT CWnd::WindowProc(UINT message, WPARAM w_param, LPARAM l_param) {
  LRESULT result = 0;
  // A handler that returns FALSE, like a missing one, leads to default processing, and its result
  // is replaced.
  if (!OnWndMsg(message, w_param, l_param, &result)) result = DefWindowProc(message, w_param, l_param);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM w_param, LPARAM l_param) {
  if (m_pfnSuper != nullptr) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, w_param, l_param);
  return ::DefWindowProcA(m_hWnd, message, w_param, l_param);
}

// Repeats the message as it arrived; changes a handler made to its own arguments have no effect
// here.
LRESULT CWnd::Default() {
  const MSG& msg = State().current;
  return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  LRESULT ignored = 0;
  if (result == nullptr) result = &ignored;
  // Commands and notifications leave early because OnCommand and OnNotify do their own reflection;
  // the common code below would offer them to the control a second time.
  if (message == WM_COMMAND) {
    if (OnCommand(w_param, l_param)) {
      *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    *result = 0;
    return l_param != 0 && OnNotify(w_param, l_param, result);
  }
  // The control's own handling comes first.
  if (HWND child = ReflectedChild(m_hWnd, message, w_param, l_param)) {
    // WM_CTLCOLORDLG names the dialog itself, so without the first test a dialog would reflect the
    // message to itself.
    if (child != m_hWnd && ReflectLastMsg(child, message, w_param, l_param, result)) return TRUE;
  }
  // Handlers for the whole colour range are listed under the single number WM_CTLCOLOR, so
  // WM_CTLCOLOREDIT, for example, is looked up as that.
  const UINT map_message =
      message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC ? WM_CTLCOLOR : message;
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(map_message, 0, 0);
  if (entry == nullptr) return FALSE;
  *result = 0;
  return entry->pfn(this, w_param, l_param, result);
}

BOOL CWnd::OnCommand(WPARAM w_param, LPARAM l_param) {
  const auto control = reinterpret_cast<HWND>(l_param);
  const UINT id = LOWORD(w_param);
  int code = HIWORD(w_param);
  if (control != nullptr) {
    // The control gets the first chance; if it returns FALSE, the command goes on to the parent's
    // command routing.
    if (ReflectLastMsg(control, WM_COMMAND, w_param, l_param, nullptr)) return TRUE;
  } else {
    // Accelerators arrive with 1 in the high word and menus with 0. For w_param 0x00010065 the id
    // is 101 and the code becomes 0, so one map entry serves both.
    code = 0;  // menus and accelerators are one kind of command
  }
  return OnCmdMsg(id, code, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM l_param, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(l_param);
  if (header->hwndFrom != nullptr && ReflectLastMsg(header->hwndFrom, WM_NOTIFY, 0, l_param, result)) return TRUE;
  // If the control declined, the parent's entry is matched on both the notification code and the
  // sender's id.
  const AFX_MSGMAP_ENTRY* entry =
      FindMessageEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  return entry != nullptr && entry->pfn(this, 0, l_param, result);
}

BOOL CWnd::ReflectLastMsg(HWND child, UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  // A temporary object would be a plain CWnd without the control's own message map, so only
  // permanent ones are asked.
  CWnd* wnd = FromHandlePermanent(child);
  if (wnd == nullptr) return FALSE;
  return wnd->OnChildNotify(message, w_param, l_param, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  return ReflectChildNotify(message, w_param, l_param, result);
}

// Runs on the control's object and looks in its map. The result may be null, as OnCommand passes
// it, and then goes to a local. A message outside the reflected kinds returns FALSE.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM w_param, LPARAM l_param, LRESULT* result) {
  LRESULT ignored = 0;
  if (result == nullptr) result = &ignored;
  UINT code = 0;
  UINT map_message = message;
  if (message == WM_COMMAND) {
    code = HIWORD(w_param);
  } else if (message == WM_NOTIFY) {
    code = reinterpret_cast<const NMHDR*>(l_param)->code;
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    map_message = WM_CTLCOLOR;
  } else if (message != WM_HSCROLL && message != WM_VSCROLL && message != WM_DRAWITEM &&
             message != WM_MEASUREITEM && message != WM_DELETEITEM) {
    return FALSE;
  }
  // The offset keeps a message reflected from the parent apart from the same message sent to the
  // control directly. The id is 0 because the control is itself the sender.
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_REFLECT_BASE + map_message, code, 0);
  if (entry == nullptr) return FALSE;
  return entry->pfn(this, w_param, l_param, result);
}

// Offers the message to the target window first and then to each parent, up to and including stop.
// Windows without a permanent object are passed over. If stop is null or not on the path, the walk
// ends at the top window.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
    if (CWnd* wnd = FromHandlePermanent(hwnd)) {
      if (wnd->PreTranslateMessage(msg)) return TRUE;
    }
    if (hwnd == stop) break;
  }
  return FALSE;
}

// DoDataExchange moves the data in the direction set by the flag, and a failure is reported back
// through dx.m_bFailed.
BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

// Starts no help program; the request is only written as a line to the debugger output.
void CWnd::WinHelp(DWORD_PTR data, UINT command) {
  char line[64];
  std::snprintf(line, sizeof line, "WinHelp %lu %u", static_cast<unsigned long>(data), command);
  ::OutputDebugStringA(line);
}

// Converts the two corners separately, which works because left, top and right, bottom lie in RECT
// as two consecutive POINTs.
void CWnd::ClientToScreen(LPRECT rect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::ScreenToClient(LPRECT rect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // WM_SETFONT does not hand over ownership, so the font must live as long as the window uses it.
  // A null font selects the system font.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::GetWindowText(CString& text) const {
  const int length = ::GetWindowTextLengthA(m_hWnd);
  // The extra character makes room for the terminator, and ReleaseBuffer then sets the length from
  // the text actually received.
  char* buffer = text.GetBufferSetLength(length + 1);
  ::GetWindowTextA(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer();
}

CFrameWnd* CWnd::GetParentFrame() const {
  // Starts at the parent, so a frame asking for its parent frame does not get itself.
  for (HWND hwnd = ::GetParent(m_hWnd); hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd != nullptr && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(wnd);
  }
  return nullptr;
}

// Climbs as long as the window is a child and stops at the first popup or overlapped window,
// without going on to its owner.
CWnd* CWnd::GetTopLevelParent() const {
  HWND top = m_hWnd;
  while (top != nullptr && (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD) != 0) top = ::GetParent(top);
  return FromHandle(top);
}

void CWnd::CenterWindow(CWnd* alternate_owner) {
  CRect window;
  GetWindowRect(&window);
  HWND over = alternate_owner != nullptr ? alternate_owner->m_hWnd : ::GetParent(m_hWnd);
  CRect area;
  // A hidden owner is no useful reference, so the window is centred on the desktop instead.
  if (over != nullptr && ::IsWindowVisible(over)) {
    ::GetWindowRect(over, &area);
  } else {
    ::GetWindowRect(::GetDesktopWindow(), &area);
  }
  CRect screen;
  ::GetWindowRect(::GetDesktopWindow(), &screen);
  int x = area.left + (area.Width() - window.Width()) / 2;
  int y = area.top + (area.Height() - window.Height()) / 2;
  // The lower bound is applied last, so it wins for a window larger than the screen: on a screen
  // from 0 to 800, a width of 1000 first gives -200 and then 0, keeping the left edge visible.
  x = std::max(screen.left, std::min(x, screen.right - window.Width()));
  y = std::max(screen.top, std::min(y, screen.bottom - window.Height()));
  // SetWindowPos takes parent coordinates for a child, while everything so far was computed in
  // screen coordinates.
  if ((GetStyle() & WS_CHILD) != 0) {
    POINT origin{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &origin);
    x = origin.x, y = origin.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Direct children get the message in any case, deeper ones only with deep set, and a window gets
// it before its own children do.
void CWnd::SendMessageToDescendants(UINT message, WPARAM w_param, LPARAM l_param, BOOL deep) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::SendMessageA(child, message, w_param, l_param);
    if (deep) FromHandle(child)->SendMessageToDescendants(message, w_param, l_param, TRUE);
  }
}

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  return ::ReleaseDC(m_hWnd, dc->m_hDC);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetStyle();
  // Bits are removed before others are added, so a bit named in both ends up set. FALSE means that
  // nothing needed changing. Windows caches frame data, so a change of frame styles shows only if
  // flags include SWP_FRAMECHANGED.
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  if (flags != 0) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  }
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetExStyle();
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
  if (flags != 0) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  }
  return TRUE;
}

// Entry point for every window bound to an object: it finds the object, records the message for
// Default and GetCurrentMessage, and runs WindowProc.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  ThreadState& state = State();
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // A window made by CreateEx gets WM_NCCREATE first; no other window may take the pending object.
  if (wnd == nullptr && state.creating != nullptr && message == WM_NCCREATE) {
    wnd = state.creating;
    state.creating = nullptr;
    wnd->AttachCreating(hwnd);
  }
  if (wnd == nullptr) return ::DefWindowProcA(hwnd, message, w_param, l_param);
  // Handling a message can send others on the same thread. Restoring the outer one lets Default
  // still work in a handler after such a nested call.
  const MSG outer = state.current;
  state.current = MSG{hwnd, message, w_param, l_param, 0, {0, 0}};
  const LRESULT result = wnd->WindowProc(message, w_param, l_param);
  // Uses only the thread state, since the object may have deleted itself during WM_NCDESTROY.
  state.current = outer;
  return result;
}

// Registers one class for each distinct set of arguments and returns the stored name on later
// calls. The map is never destroyed and its nodes do not move, so the returned pointer stays
// valid.
LPCTSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mutex;
  static auto* names = new std::map<std::vector<uintptr_t>, std::string>;
  // Held through the registration, so two threads asking for the same class cannot both register
  // it.
  std::lock_guard lock(mutex);
  const std::vector<uintptr_t> key = {class_style, reinterpret_cast<uintptr_t>(cursor),
                                      reinterpret_cast<uintptr_t>(background), reinterpret_cast<uintptr_t>(icon)};
  auto it = names->find(key);
  if (it != names->end()) return it->second.c_str();
  char name[96];
  // Style 8, cursor 0x10003, background 6 and no icon give "Afx:8:10003:6:0".
  std::snprintf(name, sizeof name, "Afx:%x:%lx:%lx:%lx", class_style, static_cast<unsigned long>(key[1]),
                static_cast<unsigned long>(key[2]), static_cast<unsigned long>(key[3]));
  WNDCLASSA wc{};
  wc.style = class_style;
  wc.lpfnWndProc = &AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  ::RegisterClassA(&wc);
  return names->emplace(key, name).first->second.c_str();
}
