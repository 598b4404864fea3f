// The frame both desktop programs build on (desktop_frame.h).
#include "desktop/shell/desktop_frame.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/process.h"
#include "platform/kernel/registry.h"

// Gives the desktop programs their language files, their settings in the current user's registry
// and a main window that remembers its place. An unknown language number falls back to German.
// ReadPlacement fills m_window and m_zoomed, and PlaceWindow applies them, so the reading has to
// come first. If the window starts maximised, OnSysCommand applies the saved rectangle later, at
// the first restore. WritePlacement stores the state again in the form ParseWindowRect reads.
LanguageFiles LanguageFilesOf(int language) {
  switch (language) {
    case 1: return {1, "English.dll", "Loxbridge_ENG.chm"};
    case 2: return {2, "German.dll", "Loxbridge_GER.chm"};
    case 3: return {3, "French.dll", "Loxbridge_FRE.chm"};
    case 4: return {4, "Spanish.dll", "Loxbridge_SPA.chm"};
    case 5: return {5, "Italian.dll", "Loxbridge_ITA.chm"};
    case 6: return {6, "Dutch.dll", "Loxbridge_NLD.chm"};
    case -1: return {-1, "Language.dll", "Loxbridge.chm"};
    default: return {2, "German.dll", "Loxbridge_GER.chm"};
  }
}

// The text holds top, left, bottom, right, not RECT's order: "50 100 650 900" is a window of 800
// by 600 at x 100, y 50. On failure rect keeps its old value.
bool ParseWindowRect(const char* text, int screen_width, int screen_height, RECT& rect) {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  char rest = 0;
  // The trailing %c catches leftover text: a fifth converted item makes the count 5 and the text
  // is refused.
  if (std::sscanf(text, "%d %d %d %d %c", &top, &left, &bottom, &right, &rest) != 4) return false;
  if (right <= left || bottom <= top) return false;
  // Refuses only a rectangle wholly off the screen; one that is partly visible passes.
  if (right <= 0 || bottom <= 0 || left >= screen_width || top >= screen_height) return false;
  rect = RECT{left, top, right, bottom};
  return true;
}

// ---- SettingsKey ----

SettingsKey::SettingsKey(const char* path, bool create) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LONG result = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_ALL_ACCESS, nullptr, &key, &disposition)
                             : RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key);
  // If the key can't be opened or made, m_key stays null: reads then return false and writes do
  // nothing.
  if (result == ERROR_SUCCESS) m_key = key;
}

SettingsKey::~SettingsKey() {
  if (m_key != nullptr) RegCloseKey(m_key);
}

bool SettingsKey::ReadString(const char* name, std::string& value) const {
  if (m_key == nullptr) return false;
  char buffer[kStringBuffer] = {};
  DWORD type = 0;
  // One byte is held back so that the zeroed buffer still ends the string when the registry value
  // has no terminator.
  DWORD size = kStringBuffer - 1;
  if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || std::strlen(buffer) >= kStringBuffer - 1) {
    return false;
  }
  value = buffer;
  return true;
}

bool SettingsKey::ReadString(const char* name, CString& value) const {
  std::string text;
  if (!ReadString(name, text)) return false;
  value = text.c_str();
  return true;
}

bool SettingsKey::ReadDword(const char* name, DWORD& value) const {
  if (m_key == nullptr) return false;
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(data)) {
    return false;
  }
  value = data;
  return true;
}

void SettingsKey::WriteString(const char* name, const char* value) {
  if (m_key == nullptr) return;
  // The size of a REG_SZ value includes its terminating zero, hence the + 1.
  RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>(std::strlen(value) + 1));
}

void SettingsKey::WriteDword(const char* name, DWORD value) {
  if (m_key == nullptr) return;
  RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// ---- CDesktopFrame ----

IMPLEMENT_DYNAMIC(CDesktopFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CDesktopFrame, CFrameWnd)
  ON_WM_CLOSE()
  ON_WM_GETMINMAXINFO()
  ON_WM_SIZE()
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CDesktopFrame::CDesktopFrame() = default;
CDesktopFrame::~CDesktopFrame() = default;

BOOL CDesktopFrame::PreCreateWindow(CREATESTRUCTA& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // Changed after the base call, so that these settings have the last word.
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

void CDesktopFrame::PlaceWindow() {
  if (m_zoomed) {
    ShowWindow(SW_SHOWMAXIMIZED);
  } else {
    MoveWindow(m_window.left, m_window.top, m_window.right - m_window.left, m_window.bottom - m_window.top);
  }
}

void CDesktopFrame::ReadPlacement(const SettingsKey& key) {
  std::string window;
  if (key.ReadString("WinPosSize", window)) {
    ParseWindowRect(window.c_str(), ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), m_window);
  }
  DWORD zoomed = 0;
  if (key.ReadDword("Zoomed", zoomed)) m_zoomed = zoomed != 0;
}

void CDesktopFrame::WritePlacement(SettingsKey& key) {
  // A maximised window leaves "WinPosSize" alone, so the last normal place survives for a later
  // restore.
  if (IsZoomed()) {
    key.WriteDword("Zoomed", 1);
    return;
  }
  // A minimised window's rectangle is not its normal place, so it isn't saved.
  if (!IsIconic()) {
    GetWindowRect(&m_window);
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", static_cast<int>(m_window.top), static_cast<int>(m_window.left),
                  static_cast<int>(m_window.bottom), static_cast<int>(m_window.right));
    key.WriteString("WinPosSize", text);
  }
  key.WriteDword("Zoomed", 0);
}

bool CDesktopFrame::StartProgram(const char* program, DWORD& process_id, DWORD& error) {
  // CreateProcessA takes a writable command line, so the text is copied with its terminator.
  std::vector<char> command_line(program, program + std::strlen(program) + 1);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process = {};
  // Only the standard handles go to the child, and it runs in our working folder.
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                      NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process)) {
    error = GetLastError();
    return false;
  }
  process_id = process.dwProcessId;
  // Closing the handles doesn't end the child; the caller keeps only its process id.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

void CDesktopFrame::OnClose() {
  if (m_busy) return;
  // Saved while the window still exists, because the base class's close destroys it.
  SaveSettings();
  CFrameWnd::OnClose();
}

void CDesktopFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
  CFrameWnd::OnGetMinMaxInfo(info);
  info->ptMinTrackSize.x = kMinWidth;
  info->ptMinTrackSize.y = kMinHeight;
}

void CDesktopFrame::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  // Size messages can arrive before the splitter has been created.
  if (m_splitter.m_hWnd == nullptr) return;
  // The layer's frame leaves its client area to the program: the splitter fills it.
  m_splitter.MoveWindow(0, 0, cx, cy);
  // The second column keeps kPanelWidth and the first takes the rest, or 0 when the window is too
  // narrow.
  m_splitter.SetFirstColumnWidth(cx > kPanelWidth ? cx - kPanelWidth : 0);
  m_splitter.RecalcLayout();
}

void CDesktopFrame::OnSysCommand(UINT id, LPARAM l_param) {
  CFrameWnd::OnSysCommand(id, l_param);
  // A window that started maximised gets its saved normal place on the first restore.
  if ((id & 0xFFF0) == SC_RESTORE && m_zoomed) {
    MoveWindow(m_window.left, m_window.top, m_window.right - m_window.left, m_window.bottom - m_window.top);
    // Cleared so that later restores keep the place the user has given the window.
    m_zoomed = false;
  }
}
