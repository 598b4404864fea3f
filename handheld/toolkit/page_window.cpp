#include "handheld/toolkit/page_window.h"

#include <cstring>
#include <mutex>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/user/user.h"

namespace {

constexpr int32_t kStatusArea = 1;
constexpr DWORD kPageStyle = 0x12000000;  // WS_VISIBLE | WS_CLIPCHILDREN

// The help viewer the last F1 started: terminated by the next F1, so one viewer runs at a time.
std::mutex g_help_lock;
HANDLE g_help_process = nullptr;

}  // namespace

PageWindow::PageWindow(std::u16string_view section)
    : BackgroundScreen(&m_record, section, ScreenDescriptionFile()),
      m_background_brush(CreateSolidBrush(0x78571E)) {
  MessageMap& messages = m_record.Messages();
  messages.Connect(WM_CREATE, this, &PageWindow::OnCreate);
  messages.Connect(WM_SIZE, this, &PageWindow::OnSize);
  messages.Connect(WM_PAINT, this, &PageWindow::OnPaint);
  messages.Connect(WM_ACTIVATE, this, &PageWindow::OnActivate);
  messages.Connect(WM_ERASEBKGND, this, &PageWindow::OnEraseBackground);
  messages.Connect(WM_KEYDOWN, this, &PageWindow::OnKeyDown);
  messages.Connect(WM_CLOSE, this, &PageWindow::OnClose);
}

PageWindow::~PageWindow() {
  // The window goes while the handlers still exist; the record's own destructor finds no window left.
  m_record.Destroy();
  if (m_status_font) DeleteObject(m_status_font);
  DeleteObject(m_background_brush);
}

void PageWindow::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  AddArea(u"Status", kStatusArea);
  m_status_text = LoadResourceString(static_cast<unsigned>(GetTitleId()), 64);
}

void PageWindow::OnSize(WPARAM, LPARAM, LRESULT*, bool*) {
  const RECT& area = FindArea(kStatusArea);
  if (m_status_font) DeleteObject(m_status_font);
  // The negative area height: the character height equals the area's.
  m_status_font = CreateFontW(area.top - area.bottom, 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, u"Arial");
}

void PageWindow::ApplyListPageFonts(int title_id, HWND list, HFONT& list_font) {
  if (HWND title = GetDlgItem(GetHwnd(), title_id)) {
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(m_status_font), TRUE);
  }
  if (!list) return;
  const auto arial = [](LONG weight, BYTE quality) {
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = weight;
    font.lfQuality = quality;
    const char16_t face[] = u"Arial";
    std::memcpy(font.lfFaceName, face, sizeof face);
    return CreateFontIndirectW(&font);
  };
  // A regular face first, then the bold one the page keeps: the list takes the last it was given.
  HFONT regular = arial(FW_NORMAL, DEFAULT_QUALITY);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(regular), FALSE);
  HFONT bold = arial(FW_BOLD, 4);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
  DeleteObject(regular);
  if (list_font) DeleteObject(list_font);
  list_font = bold;
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void PageWindow::OnPaint(WPARAM, LPARAM, LRESULT*, bool*) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(GetHwnd(), &paint);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, m_status_font ? m_status_font : GetStockObject(SYSTEM_FONT));
  const COLORREF old_colour = SetTextColor(dc, m_text_colour);
  RECT area = FindArea(kStatusArea);
  DrawTextW(dc, m_status_text.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER);
  ShowOverlaysAgain();
  SetTextColor(dc, old_colour);
  SelectObject(dc, old_font);
  EndPaint(GetHwnd(), &paint);
}

void PageWindow::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const WORD state = LOWORD(w_param);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    SetShellFullScreen(GetHwnd(), false);
  } else if (state == WA_INACTIVE) {
    SetShellFullScreen(GetHwnd(), true);
  }
}

void PageWindow::OnEraseBackground(WPARAM w_param, LPARAM, LRESULT* result, bool* handled) {
  HDC dc = reinterpret_cast<HDC>(w_param);
  // The plain colour first: a missing background picture leaves it.
  RECT client{0, 0, 0, 0};
  GetClientRect(GetHwnd(), &client);
  FillRect(dc, &client, m_background_brush);
  PaintBackground(dc);
  *result = 1;
  *handled = true;
}

void PageWindow::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param == VK_F1) StartHelpViewer();
}

void PageWindow::OnClose(WPARAM, LPARAM, LRESULT*, bool*) {}

void PageWindow::InvalidateControl(HWND parent, int32_t id) {
  HWND control = GetDlgItem(parent, id);
  if (!control) return;
  RECT rect{0, 0, 0, 0};
  GetWindowRect(control, &rect);
  // Window rectangles are screen coordinates: the parent's client coordinates are what it invalidates.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  InvalidateRect(parent, &rect, TRUE);
}

void PageWindow::MoveFocus(int32_t current_id) {
  if (!GetDlgItem(GetHwnd(), current_id)) return;
  InvalidateControl(GetHwnd(), current_id);
  size_t at = 0;
  while (at < m_focus_list.size() && m_focus_list[at] != current_id) ++at;
  if (at == m_focus_list.size()) return;
  for (size_t next = at + 1; next < m_focus_list.size(); ++next) {
    if (IsControlEnabled(m_focus_list[next])) {
      InvalidateControl(GetHwnd(), m_focus_list[next]);
      SetFocus(GetDlgItem(GetHwnd(), m_focus_list[next]));
      m_focus_id = m_focus_list[next];
      return;
    }
  }
  // Back to the first id that has a control: a page may list ids it did not make (the map page's start button).
  for (int32_t id : m_focus_list) {
    if (HWND control = GetDlgItem(GetHwnd(), id)) {
      m_focus_id = id;
      SetFocus(control);
      return;
    }
  }
}

void ShowPage(PageWindow& page, bool show) {
  HWND window = page.GetHwnd();
  if (window) {
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    return;
  }
  if (!show) return;
  WindowBase& record = page.Record();
  // The record stores its handle while it handles WM_CREATE, inside this call.
  if (!record.Create(0, kPageStyle, RECT{0, 0, CW_USEDEFAULT, CW_USEDEFAULT}, nullptr, nullptr)) return;
  RECT client{0, 0, 0, 0};
  GetClientRect(page.GetHwnd(), &client);
  SendMessageW(page.GetHwnd(), WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
}

void RunPageModal(PageWindow& page) {
  ShowPage(page, true);
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: its own loop must see the quit too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (msg.message == WM_CLOSE && msg.hwnd == page.GetHwnd()) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ShowPage(page, false);
}

void DestroyPageWindow(HWND& window) {
  if (!window) return;
  DestroyWindow(window);
  window = nullptr;
}

void StartHelpViewer() {
  std::lock_guard<std::mutex> guard(g_help_lock);
  if (g_help_process) {
    TerminateProcess(g_help_process, 0);
    CloseHandle(g_help_process);
    g_help_process = nullptr;
  }
  std::u16string path;
  IniReadString(path, u"HelpFile", u"Path", SettingsIniPath(), u"");
  const std::u16string parameters = u"file:" + path;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = u"Open";
  info.lpFile = u"peghelp.exe";
  info.lpParameters = parameters.c_str();
  if (ShellExecuteExW(&info)) g_help_process = info.hProcess;
}
