// The viewer's frame (main_frame.h).
#include "desktop/dorvane/main_frame.h"

#include <cstdio>
#include <cstring>

#include "desktop/dorvane/custom_maps_action.h"
#include "desktop/shell/map_view.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/kernel/registry.h"
#include "platform/mfc/htmlhelp.h"

namespace {

HINSTANCE g_language_library = nullptr;

// Values are read into a 500-byte buffer with 499 bytes declared; a longer string counts as absent (a cut path
// would name another folder).
constexpr DWORD kStringBuffer = 500;
constexpr int kMapViewWidth = 550;
constexpr int kPanelViewWidth = 250;
constexpr int kViewHeight = 480;

void ReadString(HKEY key, const char* name, std::string& value) {
  char buffer[kStringBuffer] = {};
  DWORD type = 0;
  DWORD size = kStringBuffer - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || std::strlen(buffer) >= kStringBuffer - 1) {
    return;
  }
  value = buffer;
}

bool ReadDword(HKEY key, const char* name, DWORD& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(data)) {
    return false;
  }
  value = data;
  return true;
}

void WriteString(HKEY key, const char* name, const std::string& value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void WriteDword(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

class WaitCursor {
 public:
  WaitCursor() { AfxGetApp()->DoWaitCursor(1); }
  ~WaitCursor() { AfxGetApp()->DoWaitCursor(-1); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The map view with the viewer flag, set before its window is made.
class CViewerMapView : public CMapView {
  DECLARE_DYNCREATE(CViewerMapView)

 public:
  CViewerMapView() { SetViewerMode(true); }
};
IMPLEMENT_DYNCREATE(CViewerMapView, CMapView)

}  // namespace

HINSTANCE ViewerLanguageLibrary() { return g_language_library; }

ViewerLanguage ViewerLanguageOf(int language) {
  switch (language) {
    case -1: return {-1, "Language.dll", "Loxbridge.chm"};
    case 1: return {1, "English.dll", "Loxbridge_ENG.chm"};
    case 2: return {2, "German.dll", "Loxbridge_GER.chm"};
    case 3: return {3, "French.dll", "Loxbridge_FRE.chm"};
    case 4: return {4, "Spanish.dll", "Loxbridge_SPA.chm"};
    case 5: return {5, "Italian.dll", "Loxbridge_ITA.chm"};
    case 6: return {6, "Dutch.dll", "Loxbridge_NLD.chm"};
    default: return {2, "German.dll", "Loxbridge_GER.chm"};
  }
}

bool ParseViewerWindowRect(const char* text, int screen_width, int screen_height, RECT& rect) {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  char rest = 0;
  if (std::sscanf(text, "%d %d %d %d %c", &top, &left, &bottom, &right, &rest) != 4) return false;
  if (right <= left || bottom <= top) return false;
  if (right <= 0 || bottom <= 0 || left >= screen_width || top >= screen_height) return false;
  rect = RECT{left, top, right, bottom};
  return true;
}

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_SETFOCUS()
  ON_WM_GETMINMAXINFO()
  ON_WM_SIZE()
  ON_WM_CLOSE()
  ON_WM_SYSCOMMAND()
  ON_WM_HELPINFO()
  ON_MESSAGE(kSelectLastMap, OnSelectLastMap)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) {
  LoadSettings();
  const ViewerLanguage language = ViewerLanguageOf(m_language);
  m_language = language.language;
  // The library lives as long as the process; without it every text comes from the program's own table.
  g_language_library = ::LoadLibraryA(language.library);
  m_help_file = m_install_dir + "\\" + language.help_file;

  if (!m_splitter.Create(this, nullptr, nullptr, context, true)) return FALSE;
  m_map_view = dynamic_cast<CMapView*>(
      m_splitter.AddView(0, RUNTIME_CLASS(CViewerMapView), kMapViewWidth, kViewHeight, context, m_map_view_index));
  m_panel = dynamic_cast<CCustomMapsAction*>(m_splitter.AddView(1, RUNTIME_CLASS(CCustomMapsAction), kPanelViewWidth,
                                                                kViewHeight, context, m_panel_index));
  if (m_map_view == nullptr || m_panel == nullptr) return FALSE;
  m_splitter.ShowView(0, m_map_view_index);
  m_splitter.ShowView(1, m_panel_index);
  m_map_view->OnInitialUpdate();
  m_panel->OnInitialUpdate();
  m_map_view->SetLanguage(m_language);
  if (CMenu* menu = GetMenu()) {
    menu->DestroyMenu();
    SetMenu(nullptr);
  }

  m_panel->ShowMapSignal.Connect(m_map_view, &CMapView::SetBaseMap);
  m_panel->BusySignal.Connect(m_panel, &CCustomMapsAction::EnableControls);
  // A running copy pumps messages on this thread: closing meanwhile would destroy the panel under it.
  m_panel->BusySignal.Connect(this, &CMainFrame::OnPanelBusy);

  m_panel->ListCustomMaps(m_custom_maps);
  // The last map is shown once the frame is made: a map the view refuses brings its message, and a close while that
  // is up must not meet a frame still in its creation.
  PostMessage(kSelectLastMap, 0, 0);

  if (m_zoomed) {
    ShowWindow(SW_SHOWMAXIMIZED);
  } else {
    MoveWindow(m_window.left, m_window.top, m_window.right - m_window.left, m_window.bottom - m_window.top);
  }
  if (CWnd* main = AfxGetMainWnd()) main->BringWindowToTop();
  return TRUE;
}

LRESULT CMainFrame::OnSelectLastMap(WPARAM, LPARAM) {
  // Nothing of the frame is touched afterwards: a quit during the view's message destroys it.
  if (m_panel != nullptr) m_panel->SelectMapByName(m_last_map);
  return 0;
}

void CMainFrame::LoadSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  std::string window;
  ReadString(key, "WinPosSize", window);
  ParseViewerWindowRect(window.c_str(), ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), m_window);
  ReadString(key, "CustomMaps", m_custom_maps);
  ReadString(key, "LastMap", m_last_map);
  ReadString(key, "InstallDir", m_install_dir);
  ReadString(key, "InstallSource", m_install_source);
  DWORD value = 0;
  if (ReadDword(key, "Zoomed", value)) m_zoomed = value != 0;
  if (ReadDword(key, "Language", value)) m_language = static_cast<int>(value);
  RegCloseKey(key);
}

void CMainFrame::SaveSettings() {
  GetWindowRect(&m_window);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  if (IsZoomed()) {
    WriteDword(key, "Zoomed", 1);
  } else if (IsIconic()) {
    WriteDword(key, "Zoomed", 0);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", static_cast<int>(m_window.top), static_cast<int>(m_window.left),
                  static_cast<int>(m_window.bottom), static_cast<int>(m_window.right));
    WriteString(key, "WinPosSize", text);
    WriteDword(key, "Zoomed", 0);
  }
  WriteString(key, "LastMap", m_panel != nullptr ? m_panel->GetSelectedMapName() : std::string());
  RegCloseKey(key);
}

void CMainFrame::StartExportTool() {
  WaitCursor wait;
  SaveSettings();
  char command_line[sizeof kExportTool];
  std::memcpy(command_line, kExportTool, sizeof kExportTool);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process = {};
  // Only the standard handles go to the child, and it runs in our working folder.
  if (!CreateProcessA(nullptr, command_line, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process)) {
    const std::string line = std::string("dorvane: cannot start ") + kExportTool + " (error " +
                             std::to_string(GetLastError()) + ")\n";
    ::OutputDebugStringA(line.c_str());
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
}

void CMainFrame::WinHelp(DWORD_PTR, UINT) {
  HtmlHelpA(nullptr, (m_help_file + kHelpTopic).c_str(), HH_DISPLAY_TOPIC, 0);
}

void CMainFrame::OnSetFocus(CWnd*) {
  if (m_map_view != nullptr && m_map_view->m_hWnd != nullptr) m_map_view->SetFocus();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
  CFrameWnd::OnGetMinMaxInfo(info);
  info->ptMinTrackSize.x = kMinWidth;
  info->ptMinTrackSize.y = kMinHeight;
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  if (m_splitter.m_hWnd == nullptr) return;
  // The layer's frame leaves its client area to the program: the splitter fills it.
  m_splitter.MoveWindow(0, 0, cx, cy);
  m_splitter.SetFirstColumnWidth(cx > kPanelWidth ? cx - kPanelWidth : 0);
  m_splitter.RecalcLayout();
}

void CMainFrame::OnClose() {
  if (m_busy) return;
  SaveSettings();
  CFrameWnd::OnClose();
}

void CMainFrame::OnSysCommand(UINT id, LPARAM l_param) {
  CFrameWnd::OnSysCommand(id, l_param);
  // A window that started maximised gets its saved normal place on the first restore.
  if (id == SC_RESTORE && m_zoomed) {
    MoveWindow(m_window.left, m_window.top, m_window.right - m_window.left, m_window.bottom - m_window.top);
    m_zoomed = false;
  }
}
