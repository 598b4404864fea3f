// CFrameWnd.
#include "platform/mfc/afx_frame.h"

#include <map>
#include <memory>

#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_msgmap.h"

// Implements the menu wrapper and the top-level frame window. LoadFrame collects title, icon and
// window class, calls Create, and loads the accelerator table once the window exists. Create holds
// the creation context in a member only while CreateEx runs, because OnCreate is called inside it
// and passes the context to OnCreateClient. Afterwards key messages try the accelerator table
// first, and commands the frame does not take go to the application.
BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  const BOOL result = ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  return result;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  // CMenu has no destructor that destroys its menu, so the end of the thread frees the wrappers
  // and leaves the menus alone. The unique_ptr keeps a returned pointer valid while the map grows.
  thread_local std::map<HMENU, std::unique_ptr<CMenu>> menus;
  auto& slot = menus[menu];
  if (!slot) slot = std::make_unique<CMenu>(menu);
  slot->m_hMenu = menu;  // a destroyed menu's wrapper is reused for a new menu of the same handle
  return slot.get();
}

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_COMMAND(ID_HELP, OnHelp)
  ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
  ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::~CFrameWnd() {
  if (m_hAccelTable != nullptr) ::DestroyAcceleratorTable(m_hAccelTable);
  CWinApp* app = AfxGetApp();
  // Clears the application's pointer so that it does not outlive the frame, which deletes itself.
  if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

BOOL CFrameWnd::Create(LPCTSTR class_name, LPCTSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                       LPCTSTR menu_name, DWORD ex_style, CCreateContext* context) {
  (void)menu_name;  // the layer keeps no menu resources: programs build their menus in code
  m_creating_context = context;
  // rectDefault has CW_USEDEFAULT at left and 0 at right, and subtracting would give a meaningless
  // width, so the marker itself is passed on. A rectangle from 10 to 110 gives 100.
  const int width = rect.right == 0 && rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  const int height = rect.bottom == 0 && rect.top == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  const BOOL made = CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, width, height,
                             parent != nullptr ? parent->m_hWnd : nullptr, nullptr, nullptr);
  m_creating_context = nullptr;
  return made;
}

BOOL CFrameWnd::LoadFrame(UINT resource_id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = resource_id;
  CString title;
  title.LoadString(resource_id);
  const int newline = title.Find('\n');
  if (newline >= 0) title = title.Left(newline);
  HINSTANCE resources = AfxFindResourceHandle(MAKEINTRESOURCEA(resource_id), RT_GROUP_ICON);
  HICON icon = ::LoadIconA(resources, MAKEINTRESOURCEA(resource_id));
  LPCTSTR class_name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), icon);
  if (!Create(class_name, title, style & ~FWS_ADDTOTITLE, rectDefault, parent, nullptr, 0, context)) {
    return FALSE;
  }
  HINSTANCE accelerators = AfxFindResourceHandle(MAKEINTRESOURCEA(resource_id), RT_ACCELERATOR);
  // A missing table is no failure: the handle stays null and PreTranslateMessage skips the
  // translation.
  m_hAccelTable = ::LoadAcceleratorsA(accelerators, MAKEINTRESOURCEA(resource_id));
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCTA cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // A FALSE from OnCreateClient becomes -1, which makes the window's creation fail.
  return OnCreateClient(cs, m_creating_context) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTA, CCreateContext*) { return TRUE; }

void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  // Has to be worked out before DestroyWindow, because PostNcDestroy deletes this object during
  // that call; afterwards only the local may be used.
  const bool main = app != nullptr && app->m_pMainWnd == this;
  DestroyWindow();
  if (main) ::PostQuitMessage(0);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (m_hAccelTable != nullptr && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg)) {
    // The key has already become a command, so the message loop must not dispatch it as well.
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, LRESULT* result) {
  if (CWnd::OnCmdMsg(id, code, result)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, result);
}
