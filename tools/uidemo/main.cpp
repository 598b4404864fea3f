// A small window on whichever host runs: a top-level window with a few painted child windows (a title bar with
// text, a swatch that changes colour when clicked, a shape panel and a tick counter driven by a timer). With a
// display it runs until the window is closed; headless it paints once, saves a PNG and ends.
//
// Usage: uidemo [--out file.png] [--script file]
//   --out     where the headless run saves its screenshot (default uidemo.png in the current folder)
//   --script  script-driver commands to run before the screenshot (see platform/host/script_driver.h)

#include <cstdio>
#include <optional>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/host/host.h"
#include "platform/host/tool_session.h"
#include "platform/user/user.h"
#include "tools/common/command_line.h"

namespace {

// CreateDemo gives these ids to the panels, PanelProc chooses the painting by them, and MainProc
// finds the counter through its id.
constexpr int kTitleId = 1;
constexpr int kSwatchId = 2;
constexpr int kShapesId = 3;
constexpr int kCounterId = 4;
constexpr UINT_PTR kTickTimer = 1;

// Index into kSwatchColours, so it must stay from 0 to 3. PanelProc advances it on a click and
// PaintSwatch reads it.
int g_swatch_colour = 0;
// Counts timer messages since the start; MainProc raises it and PaintCounter shows it.
int g_ticks = 0;

// The click handler in PanelProc wraps at 4, the length of this list; the two must change
// together.
const COLORREF kSwatchColours[] = {RGB(30, 87, 120), RGB(0, 192, 240), RGB(57, 234, 132), RGB(192, 124, 64)};

void PaintTitle(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(RGB(30, 87, 120));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  // Without transparent mode the text would be drawn on a box of the background colour, over the
  // fill.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, u"Window demo", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintSwatch(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(kSwatchColours[g_swatch_colour]);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, u"Click me", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintShapes(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(255, 225, 0));
  // The previous pen and brush are kept because ours must be out of the device context before they
  // are deleted.
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  Ellipse(dc, 10, 10, client.right / 2 - 5, client.bottom - 10);
  // The ellipse takes the left half and the triangle the right, with its tip above the middle of
  // its base. In a client area 140 wide the ellipse ends at 65, the base runs from 80 to 130 and
  // the tip is at 105.
  POINT triangle[] = {{client.right / 2 + 10, client.bottom - 10},
                      {client.right - 10, client.bottom - 10},
                      {(client.right * 3) / 4, 10}};
  Polygon(dc, triangle, 3);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void PaintCounter(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  std::u16string text = u"Ticks: ";
  for (char c : std::to_string(g_ticks)) text.push_back(static_cast<char16_t>(c));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// Shared by the four panels, which differ only in their control id. State changes don't paint
// directly: they invalidate the window, and the next WM_PAINT draws from the globals.
LRESULT PanelProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint must enclose the drawing even for an unknown id, because they
      // validate the update region; otherwise WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      switch (GetDlgCtrlID(hwnd)) {
        case kTitleId: PaintTitle(hwnd, dc); break;
        case kSwatchId: PaintSwatch(hwnd, dc); break;
        case kShapesId: PaintShapes(hwnd, dc); break;
        case kCounterId: PaintCounter(hwnd, dc); break;
        default: break;
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetDlgCtrlID(hwnd) == kSwatchId) {
        g_swatch_colour = (g_swatch_colour + 1) % 4;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    default: return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

// Owns the timer from creation to destruction. The window draws nothing itself: its background
// comes from the class brush and the rest from the child panels.
LRESULT MainProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    // This message arrives inside CreateWindowExW, before CreateDemo has made the panels, so
    // nothing here may rely on them.
    case WM_CREATE: SetTimer(hwnd, kTickTimer, 1000, nullptr); return 0;
    case WM_TIMER:
      ++g_ticks;
      // Only the counter is invalidated, so a tick doesn't repaint the other panels. Erasing the
      // background removes the old digits.
      InvalidateRect(GetDlgItem(hwnd, kCounterId), nullptr, TRUE);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTickTimer);
      // Ends the message loop with exit code 0; without it, closing the window would leave the
      // loop waiting.
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

bool RegisterClasses() {
  WNDCLASSW main_class{};
  main_class.lpfnWndProc = MainProc;
  main_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  main_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcArrow));
  main_class.lpszClassName = u"UiDemoMain";
  WNDCLASSW panel_class{};
  // The panels lay out their content from the client size, so a change of width or height has to
  // repaint the whole panel.
  panel_class.style = CS_HREDRAW | CS_VREDRAW;
  panel_class.lpfnWndProc = PanelProc;
  panel_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  panel_class.lpszClassName = u"UiDemoPanel";
  // Both class names must match those used in CreateDemo, which can succeed only after this has
  // returned true.
  return RegisterClassW(&main_class) && RegisterClassW(&panel_class);
}

HWND CreateDemo() {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // At most 320 by 320, and less on a small screen: a work area of 240 by 300 gives a window of
  // just that size.
  int width = std::min<int>(work.right - work.left, 320);
  int height = std::min<int>(work.bottom - work.top, 320);
  HWND main = CreateWindowExW(0, u"UiDemoMain", u"Window demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
  if (!main) return nullptr;
  RECT client;
  // The panels are placed by the client area, which is smaller than the window by its frame and
  // title bar.
  GetClientRect(main, &client);
  auto child = [&](int id, int x, int y, int w, int h, DWORD extra) {
    // For a child window the menu parameter carries the control id, hence the cast; GetDlgCtrlID
    // and GetDlgItem work with this number.
    CreateWindowExW(0, u"UiDemoPanel", u"", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, main,
                    reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  };
  // With a client width of 320 the swatch runs from 10 to 155 and the shapes from 165 to 310,
  // which leaves gaps of 10. The sizes are set once and don't follow a later resize.
  int w = client.right;
  child(kTitleId, 0, 0, w, 32, 0);
  child(kSwatchId, 10, 42, w / 2 - 15, 80, WS_BORDER);
  child(kShapesId, w / 2 + 5, 42, w / 2 - 15, 80, WS_BORDER);
  child(kCounterId, 10, 132, w - 20, 24, 0);
  return main;
}

}  // namespace

int main(int argc, char** argv) {
  // The screenshot and the script are host (UTF-8) names.
  const tools::Tool tool("uidemo", "usage: uidemo [--out file.png] [--script file]\n       uidemo --help\n",
                         tools::ArgumentText::kUtf8);
  // The defaults stand unless StartWindowDemo replaces them from the command line. When it returns
  // a value, that is the exit code and no window is made.
  platform::ToolOptions options{"uidemo.png", ""};
  if (const std::optional<int> done = tools::StartWindowDemo(tool, argc, argv, options.out, options.script)) {
    return *done;
  }
  platform::HostKind host = platform::StartHost();
  // The order matters: the host is started first, then the classes are registered, and only then
  // can windows be created by class name.
  if (!RegisterClasses() || !CreateDemo()) {
    std::fprintf(stderr, "uidemo: cannot create the window\n");
    return 1;
  }
  return platform::RunToolSession("uidemo", options, host);
}
