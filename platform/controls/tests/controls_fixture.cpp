// Test support of the controls tests.
#include "controls_fixture.h"

#include "platform/controls/tree_view.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/rects.h"

namespace controlstest {
namespace {

// The recording parent appends each message it receives to one log and then offers it to one
// replaceable hook, falling back to the default window procedure. The input helpers turn client
// points into screen points and inject them; most then pump so that the input is handled before
// they return, while Press and Release leave that to the caller. The log and the hook are shared
// by the whole process, so set-up clears both.
ParentHook& Hook() {
  static ParentHook hook;
  return hook;
}

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  Received received{hwnd, message, w_param, l_param, 0, 0};
  if (message == WM_NOTIFY) {
    // lParam points to the sender's structure, which is valid only during this call, so the code
    // and the item are copied now.
    const NMTREEVIEWW* nm = reinterpret_cast<const NMTREEVIEWW*>(l_param);
    received.notify_code = nm->hdr.code;
    received.notify_item = reinterpret_cast<LPARAM>(nm->itemNew.hItem);
  }
  if (message == WM_DRAWITEM) {
    const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l_param);
    received.notify_code = item->itemState;
    received.notify_item = static_cast<LPARAM>(item->itemID);
  }
  // Logged before the hook runs, so messages that the hook itself causes come later in the log.
  Log().push_back(received);
  LRESULT result = 0;
  if (Hook() && Hook()(hwnd, message, w_param, l_param, result)) return result;
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

const char16_t* ParentClass() {
  // The static makes registration happen once per process; registering the same class name again
  // would fail.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"ControlsTestParent";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  return u"ControlsTestParent";
}

POINT ToScreen(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

}  // namespace

std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

std::vector<Received> Of(UINT message) {
  std::vector<Received> result;
  for (const Received& r : Log()) {
    if (r.message == message) result.push_back(r);
  }
  return result;
}

// WM_COMMAND carries the control's id in the low word of wParam and the notification code in the
// high word.
std::vector<WORD> Codes(int id) {
  std::vector<WORD> codes;
  for (const Received& r : Log()) {
    if (r.message == WM_COMMAND && LOWORD(r.w_param) == id) codes.push_back(HIWORD(r.w_param));
  }
  return codes;
}

void SetParentHook(ParentHook hook) { Hook() = std::move(hook); }

void Pump(HWND dialog) {
  MSG msg;
  // The bound ends the loop even if a window keeps posting messages to itself.
  for (int guard = 0; guard < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
    // IsWindow is asked each time because a message may have destroyed the dialog. A message that
    // IsDialogMessageW handled must not be dispatched as well.
    if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Press(HWND hwnd, POINT client) { platform::InjectMouseButton(ToScreen(hwnd, client), platform::MouseButton::kLeft, true); }

void Release(HWND hwnd, POINT client) {
  platform::InjectMouseButton(ToScreen(hwnd, client), platform::MouseButton::kLeft, false);
}

// The screen point is worked out once, so the release lands where the press did even if the press
// moved or closed the window. Pumping in between lets the control take the press first.
void Click(HWND hwnd, POINT client, HWND dialog) {
  const POINT screen = ToScreen(hwnd, client);
  platform::InjectMouseMove(screen);
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, true);
  Pump(dialog);
  platform::InjectMouseButton(screen, platform::MouseButton::kLeft, false);
  Pump(dialog);
}

POINT Centre(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  return POINT{client.right / 2, client.bottom / 2};
}

void Key(int virtual_key, HWND dialog) {
  platform::InjectKey(virtual_key, true);
  Pump(dialog);
  platform::InjectKey(virtual_key, false);
  Pump(dialog);
}

// Pumps after each character, so a control handles and reports them one at a time.
void Type(const std::u16string& text, HWND dialog) {
  for (char16_t c : text) {
    platform::InjectChar(c);
    Pump(dialog);
  }
}

std::u16string Text(HWND hwnd) {
  WCHAR buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

void ControlsTest::SetUp() {
  // The host must be in place before any window is created.
  platform::SetWindowHost(&m_host);
  platform::RegisterSystemControls();
  Log().clear();
  SetParentHook(nullptr);
  m_parent = CreateWindowExW(0, ParentClass(), u"parent", WS_POPUP | WS_VISIBLE, 10, 10, 220, 260, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(m_parent, nullptr);
  SetActiveWindow(m_parent);
  Pump();
  // The second clearing drops the messages of the parent's own creation and activation.
  Log().clear();
}

// The hook goes first: it may refer to locals of the finished test, and destroying the parent
// still sends it messages.
void ControlsTest::TearDown() {
  SetParentHook(nullptr);
  if (IsWindow(m_parent)) DestroyWindow(m_parent);
  Pump();
  platform::SetWindowHost(nullptr);
}

HWND ControlsTest::Child(const char16_t* class_name, DWORD style, int id, int x, int y, int width, int height,
                         const char16_t* text) {
  // For a child window the menu argument carries the control's id.
  HWND hwnd = CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, m_parent,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  EXPECT_NE(hwnd, nullptr) << "creating a child of class " << static_cast<int>(class_name[0]);
  Pump();
  return hwnd;
}

}  // namespace controlstest
