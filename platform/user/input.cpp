// Focus, activation, capture, cursor, keyboard state, hot keys, accelerators, metrics, and the routing of host
// input (mouse by hit-testing and capture, keys to the focus window) into the window queues.
#include "platform/user/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/pictures.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/surface.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/kernel/settings.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"
#include "platform/user/window_state.h"

namespace platform {
namespace {

// The input state shared by the whole process. The live keys change when host input arrives and
// the synchronised keys when a message is taken, so the two differ while input waits in a queue.
struct InputState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  // `clip` has a meaning only while this is true.
  bool clip_set = false;
  RECT clip{};
  POINT cursor_pos{};
  HCURSOR cursor = nullptr;
  int show_count = 0;
  std::array<BYTE, 256> key_down{};    // live state: 0x80 while down, 0x01 toggled by each press
  std::array<BYTE, 256> key_sync{};    // the same as of the last input message the program took
  std::array<bool, 256> pressed_since{};  // GetAsyncKeyState low bit
  // The one window waiting for WM_MOUSELEAVE. The request is used up when the message is posted.
  HWND track_leave = nullptr;
  // The last single press, which the next one is compared with to find a double click. Null means
  // that the next press starts afresh.
  HWND last_click_window = nullptr;
  UINT last_click_message = 0;
  uint64_t last_click_time = 0;
  POINT last_click_pos{};
  std::vector<UINT> beeps;
};

// The window and id together name a hot key for removal; the key and modifiers trigger it. The
// window may be null.
struct HotKey {
  HWND hwnd;
  int id;
  UINT modifiers;
  UINT key;
};

struct AcceleratorTable {
  std::vector<ACCEL> entries;
};

// Recursive, because Activate sends WM_KILLFOCUS while holding it, and a handler that calls
// GetFocus locks it again. Where InjectMouseButton needs both mutexes it takes this one before
// UserMutex; keep that order, or two threads can deadlock.
std::recursive_mutex& InputMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

InputState& State() {
  static InputState state;
  return state;
}

std::vector<HotKey>& HotKeys() {
  static std::vector<HotKey> keys;
  return keys;
}

std::unordered_map<HACCEL, AcceleratorTable>& Accelerators() {
  static std::unordered_map<HACCEL, AcceleratorTable> tables;
  return tables;
}

// Cursor handles of the system set: the resource id itself, in a range no GDI handle uses.
HCURSOR SystemCursor(uintptr_t id) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7F000000) + id); }

bool Focusable(HWND hwnd) {
  std::lock_guard guard(UserMutex());
  WindowRecord* w = FindRecord(hwnd);
  if (!w || w->destroying) return false;
  // Walks up to the top-level window, so a disabled ancestor refuses the focus for everything
  // inside it.
  for (WindowRecord* r = w; r; r = r->parent ? FindRecord(r->parent) : nullptr) {
    if (r->style & WS_DISABLED) return false;
    // The top-level window may still be hidden: a dialog procedure sets the focus during WM_INITDIALOG, before
    // the dialog is shown. Hidden children and children of hidden children never take it.
    if (r->parent && !(r->style & WS_VISIBLE)) return false;
  }
  return true;
}

// Reads the live keys, not those of the message being handled. InjectKey calls it under the lock,
// right after updating the key.
UINT CurrentModifiers() {
  UINT modifiers = 0;
  InputState& state = State();
  if (state.key_down[VK_SHIFT] & 0x80) modifiers |= MOD_SHIFT;
  if (state.key_down[VK_CONTROL] & 0x80) modifiers |= MOD_CONTROL;
  if (state.key_down[VK_MENU] & 0x80) modifiers |= MOD_ALT;
  return modifiers;
}

// Scan codes of the keys the programs look at in lParam (bits 16-23); others get 0.
int ScanCode(int vk) {
  static const std::unordered_map<int, int> kCodes = {
      {VK_ESCAPE, 1},  {'1', 2},         {'2', 3},         {'3', 4},       {'4', 5},     {'5', 6},
      {'6', 7},        {'7', 8},         {'8', 9},         {'9', 10},      {'0', 11},    {VK_OEM_MINUS, 12},
      {VK_OEM_PLUS, 13}, {VK_BACK, 14},  {VK_TAB, 15},     {'Q', 16},      {'W', 17},    {'E', 18},
      {'R', 19},       {'T', 20},        {'Y', 21},        {'U', 22},      {'I', 23},    {'O', 24},
      {'P', 25},       {VK_RETURN, 28},  {VK_CONTROL, 29}, {'A', 30},      {'S', 31},    {'D', 32},
      {'F', 33},       {'G', 34},        {'H', 35},        {'J', 36},      {'K', 37},    {'L', 38},
      {VK_SHIFT, 42},  {'Z', 44},        {'X', 45},        {'C', 46},      {'V', 47},    {'B', 48},
      {'N', 49},       {'M', 50},        {VK_OEM_COMMA, 51}, {VK_OEM_PERIOD, 52}, {VK_MULTIPLY, 55},
      {VK_MENU, 56},   {VK_SPACE, 57},   {VK_F1, 59},      {VK_F2, 60},    {VK_F3, 61},  {VK_F4, 62},
      {VK_F5, 63},     {VK_F6, 64},      {VK_F7, 65},      {VK_F8, 66},    {VK_F9, 67},  {VK_F10, 68},
      {VK_HOME, 71},   {VK_UP, 72},      {VK_PRIOR, 73},   {VK_SUBTRACT, 74}, {VK_LEFT, 75},
      {VK_RIGHT, 77},  {VK_ADD, 78},     {VK_END, 79},     {VK_DOWN, 80},  {VK_NEXT, 81}, {VK_INSERT, 82},
      {VK_DELETE, 83}, {VK_F11, 87},     {VK_F12, 88}};
  auto it = kCodes.find(vk);
  return it == kCodes.end() ? 0 : it->second;
}

// Uses the live state, so a press must be recorded before its message is built. A left press with
// Shift held then carries MK_LBUTTON and MK_SHIFT.
WPARAM MouseKeyFlags() {
  InputState& state = State();
  WPARAM flags = 0;
  if (state.key_down[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (state.key_down[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (state.key_down[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (state.key_down[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (state.key_down[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

void SetKeyIn(std::array<BYTE, 256>& keys, int vk, bool down) {
  BYTE& key = keys[static_cast<size_t>(vk & 0xFF)];
  if (down) {
    // The toggle bit flips only when the key was up, so auto-repeat does not change it. Two full
    // presses run 0x81, 0x01, 0x80, 0x00.
    if (!(key & 0x80)) key ^= 0x01;
    key |= 0x80;
  } else {
    key &= static_cast<BYTE>(~0x80);
  }
}

void SetKey(int vk, bool down) {
  InputState& state = State();
  SetKeyIn(state.key_down, vk, down);
  // Stays set after the key is released, so GetAsyncKeyState can still report a short press
  // between two calls.
  if (down) state.pressed_since[static_cast<size_t>(vk & 0xFF)] = true;
}

HWND MouseTarget(POINT screen) {
  {
    std::lock_guard guard(InputMutex());
    // The capture comes before hit-testing and also before the test for disabled windows below.
    if (State().capture) return State().capture;
  }
  HWND hit = HitTest(screen, true);
  if (!hit) return nullptr;
  std::lock_guard guard(UserMutex());
  // A click on a disabled window (a modal dialog's owner) goes nowhere.
  for (WindowRecord* w = FindRecord(hit); w; w = w->parent ? FindRecord(w->parent) : nullptr) {
    if (w->style & WS_DISABLED) return nullptr;
  }
  return hit;
}

LPARAM ClientPoint(HWND hwnd, POINT screen) {
  POINT p = screen;
  ScreenToClient(hwnd, &p);
  // The coordinates can be negative when the capturing window lies right of or below the pointer,
  // so readers must take the 16-bit halves as signed.
  return MAKELPARAM(p.x, p.y);
}

}  // namespace

// Finds the target at the time of the call, so a capture taken since the input was posted counts.
// `captured` is filled in even when the result is false, but `client` is then left unchanged.
bool RouteMouse(POINT screen, UINT, HWND& target, LPARAM& client, bool* captured) {
  if (captured) *captured = GetCapture() != nullptr;
  target = MouseTarget(screen);
  if (!target) return false;
  client = ClientPoint(target, screen);
  return true;
}

namespace {

void SendActivate(HWND hwnd, WORD state, HWND other) {
  // The window may have been destroyed by the handler of an earlier message, so it is checked
  // right before sending.
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(state, 0), reinterpret_cast<LPARAM>(other));
}

// Makes the top-level window of `hwnd` active and returns the one active before. Null deactivates.
// Handlers run in between, so callers must expect windows to have changed or gone on return.
HWND Activate(HWND hwnd, WORD how) {
  HWND top = hwnd ? TopLevelWindow(hwnd) : nullptr;
  if (hwnd && !top) return nullptr;
  HWND old = nullptr;
  {
    std::lock_guard guard(InputMutex());
    old = State().active;
    // Already active: no messages are sent and the window order stays as it is.
    if (old == top) return old;
    // Stored before the messages go out, so handlers that call GetActiveWindow see the new window.
    State().active = top;
  }
  if (top) {
    std::lock_guard guard(UserMutex());
    WindowRecord* w = FindRecord(top);
    if (w) {
      // Activation raises the window (with its owned windows) to the top of its band.
      auto& order = TopLevelOrder();
      order.erase(std::remove(order.begin(), order.end(), top), order.end());
      auto it = order.begin();
      // The order runs from front to back with topmost windows first. Activating an ordinary B in
      // [T, A, B], where T is topmost, gives [T, B, A].
      if (!(w->ex_style & WS_EX_TOPMOST)) {
        while (it != order.end()) {
          WindowRecord* o = FindRecord(*it);
          if (!o || !(o->ex_style & WS_EX_TOPMOST)) break;
          ++it;
        }
      }
      order.insert(it, top);
      std::vector<HWND> owned;
      // Collected first, because the moves below change `order` and would invalidate an iterator
      // walking over it.
      for (HWND h : order) {
        WindowRecord* o = FindRecord(h);
        if (o && o->owner == top) owned.push_back(h);
      }
      for (auto oit = owned.rbegin(); oit != owned.rend(); ++oit) {
        order.erase(std::remove(order.begin(), order.end(), *oit), order.end());
        order.insert(std::find(order.begin(), order.end(), top), *oit);
      }
    }
  }
  // The old window hears of its loss before the new one hears of its gain, and neither lock taken
  // above is held any more.
  SendActivate(old, WA_INACTIVE, top);
  {
    std::lock_guard guard(InputMutex());
    // The focus leaves with the activation.
    if (State().focus && old && TopLevelWindow(State().focus) == old && !top) {
      // Reached only when nothing becomes active. When another window does, the focus moves
      // through its WM_ACTIVATE, whose default handling calls SetFocus.
      HWND focus = State().focus;
      State().focus = nullptr;
      if (IsWindow(focus)) SendMessageW(focus, WM_KILLFOCUS, 0, 0);
    }
  }
  SendActivate(top, how, old);
  if (top) {
    if (WindowHost* host = CurrentWindowHost()) host->TopLevelChanged(top);
  }
  return old;
}

}  // namespace

// Brings the keyboard state that GetKeyState reports up to this message, so the program sees the
// keys as they were when the input was made and not as they are now.
void SyncKeyState(const MSG& msg) {
  std::lock_guard guard(InputMutex());
  InputState& state = State();
  UINT message = msg.message;
  // Presses on the frame count like presses in the client area.
  if (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) message = message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
  // The frame messages have the same order as the client ones: WM_NCLBUTTONDOWN, 0x00A1, has
  // become 0x0201, WM_LBUTTONDOWN.
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: SetKeyIn(state.key_sync, static_cast<int>(msg.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: SetKeyIn(state.key_sync, static_cast<int>(msg.wParam), false); break;
    case WM_LBUTTONDOWN:
    // A double-click message replaces the second press, so it must also mark the button as down.
    case WM_LBUTTONDBLCLK: SetKeyIn(state.key_sync, VK_LBUTTON, true); break;
    case WM_LBUTTONUP: SetKeyIn(state.key_sync, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: SetKeyIn(state.key_sync, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: SetKeyIn(state.key_sync, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: SetKeyIn(state.key_sync, VK_MBUTTON, true); break;
    case WM_MBUTTONUP: SetKeyIn(state.key_sync, VK_MBUTTON, false); break;
    default: break;
  }
}

// Drops what the input state holds about a window and its children. The fields are cleared under
// the lock first and the messages sent afterwards, so handlers no longer find the window as focus,
// capture or active window.
void ForgetWindowInput(HWND hwnd) {
  HWND lost_capture = nullptr;
  HWND lost_focus = nullptr;
  bool lost_active = false;
  HWND owner = nullptr;
  {
    std::lock_guard guard(InputMutex());
    InputState& state = State();
    // Focus and capture may sit in a child and go with its parent. The active window is compared
    // directly, since Activate stores only top-level windows.
    auto inside = [&](HWND h) { return h && (h == hwnd || IsChild(hwnd, h)); };
    if (inside(state.capture)) {
      lost_capture = state.capture;
      state.capture = nullptr;
    }
    if (inside(state.focus)) {
      lost_focus = state.focus;
      state.focus = nullptr;
    }
    if (state.active == hwnd) {
      lost_active = true;
      state.active = nullptr;
    }
    if (state.track_leave == hwnd) state.track_leave = nullptr;
    if (state.last_click_window == hwnd) state.last_click_window = nullptr;
  }
  if (lost_capture && IsWindow(lost_capture)) SendMessageW(lost_capture, WM_CAPTURECHANGED, 0, 0);
  if (lost_focus && IsWindow(lost_focus)) SendMessageW(lost_focus, WM_KILLFOCUS, 0, 0);
  // The active window is already null here, so activating the owner below does not send a second
  // WA_INACTIVE to the window that goes.
  if (lost_active) {
    {
      std::lock_guard guard(UserMutex());
      WindowRecord* w = FindRecord(hwnd);
      if (w) owner = w->owner;
    }
    SendActivate(hwnd, WA_INACTIVE, owner);
    // The owner takes the activation back when its owned window goes (a dialog closing).
    if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner)) Activate(owner, WA_ACTIVE);
  }
}

// Stores the new pointer position, then posts a due leave message and the move. Nothing is sent
// directly, so the program reacts when it takes the messages from its queue.
void InjectMouseMove(POINT screen) {
  {
    std::lock_guard guard(InputMutex());
    InputState& state = State();
    if (state.clip_set) {
      // Right and bottom are outside the clip: 10 to 20 allows 10 to 19. The inner maximum keeps
      // the limits in order for an empty rectangle, as std::clamp requires.
      screen.x = std::clamp(screen.x, state.clip.left, std::max(state.clip.left, state.clip.right - 1));
      screen.y = std::clamp(screen.y, state.clip.top, std::max(state.clip.top, state.clip.bottom - 1));
    }
    state.cursor_pos = screen;
  }
  HWND target = MouseTarget(screen);
  HWND leave = nullptr;
  {
    std::lock_guard guard(InputMutex());
    InputState& state = State();
    // While a window holds the capture it remains the target, so it gets no leave message when the
    // pointer moves outside it.
    if (state.track_leave && state.track_leave != target) {
      leave = state.track_leave;
      state.track_leave = nullptr;
    }
  }
  if (leave) PostInput(leave, WM_MOUSELEAVE, 0, 0, false);
  // Posted even over no window: the target is decided when the program takes the move, and a window may hold the
  // capture by then.
  PostMouseInput(target, WM_MOUSEMOVE, MouseKeyFlags(), screen);
}

void InjectMouseButton(POINT screen, MouseButton button, bool down) {
  // The move comes first, so the program learns of the position before the button.
  InjectMouseMove(screen);
  POINT pos{};
  // Read back because the clip rectangle may have moved the point.
  GetCursorPos(&pos);
  int vk = button == MouseButton::kLeft ? VK_LBUTTON : (button == MouseButton::kRight ? VK_RBUTTON : VK_MBUTTON);
  HWND target = MouseTarget(pos);
  {
    std::lock_guard guard(InputMutex());
    // Done before any message is built, so the flags of a press include its own button and those
    // of a release do not.
    SetKey(vk, down);
  }
  // The release is one above the press and the double click two above: 0x0201, 0x0202 and 0x0203
  // for the left button.
  UINT base = button == MouseButton::kLeft ? WM_LBUTTONDOWN
                                           : (button == MouseButton::kRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN);
  if (!target) {
    // Over no window (or a disabled one) the press or release still waits in the queue and is routed when the
    // program takes it: the window that takes the capture in between (a drag loop started by the press before
    // it) must see its button come up wherever the pointer is. Without capture then, it goes nowhere.
    PostMouseInput(nullptr, down ? base : base + 1, MouseKeyFlags(), pos);
    return;
  }
  if (down) {
    // A press in an inactive top-level window asks the clicked window whether to activate and whether the
    // press still counts (a drop-down list takes the click but leaves the activation with its dialog).
    HWND top = TopLevelWindow(target);
    if (top && GetActiveWindow() != top) {
      // The window learns what part of it was pressed (a press on its frame or menu bar activates it too).
      const LRESULT hit = GetCapture() ? HTCLIENT : SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(pos.x, pos.y));
      // The handler may have destroyed the window, so the handle is checked after each message
      // sent.
      if (!IsWindow(target)) return;
      LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                    MAKELPARAM(static_cast<int>(hit), static_cast<int>(base)));
      if (!IsWindow(target)) return;
      if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) Activate(top, WA_CLICKACTIVE);
      // The two EAT answers swallow the press, but only after the activation has been decided.
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return;
    }
    if (!IsWindow(target)) return;
  }
  UINT message = down ? base : base + 1;
  if (down) {
    std::lock_guard guard(InputMutex());
    InputState& state = State();
    uint64_t now = CurrentClock().MonotonicMs();
    bool dblclks = false;
    {
      std::lock_guard user_guard(UserMutex());
      WindowRecord* w = FindRecord(target);
      // Only classes with CS_DBLCLKS get double clicks. Other windows receive every press as a
      // plain one.
      dblclks = w && (w->cls->info.style & CS_DBLCLKS);
    }
    // Half of the metric, 4, allows 2 pixels in each direction from the first press.
    int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    int cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dblclks && state.last_click_window == target && state.last_click_message == base &&
        now - state.last_click_time <= 500 && std::abs(pos.x - state.last_click_pos.x) <= cx &&
        std::abs(pos.y - state.last_click_pos.y) <= cy) {
      message = base + 2;
      // Forgetting the press makes a third one single again: presses at 0, 300 and 600 ms arrive
      // as single, double, single.
      state.last_click_window = nullptr;
    } else {
      state.last_click_window = target;
      state.last_click_message = base;
      state.last_click_time = now;
      state.last_click_pos = pos;
    }
  }
  PostMouseInput(target, message, MouseKeyFlags(), pos);
}

void InjectMouseWheel(POINT screen, int delta) {
  // The wheel goes to the focus window first, and the window under the pointer is only the
  // fallback.
  HWND target = GetFocus();
  if (!target) target = MouseTarget(screen);
  if (!target) return;
  WPARAM w_param = MAKEWPARAM(static_cast<int>(MouseKeyFlags()), delta);
  // Unlike the button messages, this one carries screen coordinates.
  PostInput(target, WM_MOUSEWHEEL, w_param, MAKELPARAM(screen.x, screen.y), false);
}

// Records the key, tries the hot keys on a press, then posts to the focus window or else the
// active one. Codes outside 1 to 255 are ignored.
void InjectKey(int virtual_key, bool down) {
  if (virtual_key <= 0 || virtual_key > 0xFF) return;
  bool was_down = false;
  UINT modifiers = 0;
  {
    std::lock_guard guard(InputMutex());
    // Read before SetKey overwrites it, since it tells a first press from auto-repeat.
    was_down = (State().key_down[static_cast<size_t>(virtual_key)] & 0x80) != 0;
    SetKey(virtual_key, down);
    modifiers = CurrentModifiers();
  }
  if (down) {
    HotKey match{nullptr, 0, 0, 0};
    {
      std::lock_guard guard(InputMutex());
      // A modifier key already counts as held during its own press. Its bit is removed, so a hot
      // key on Control with MOD_SHIFT matches when Shift is held and Control goes down.
      UINT own = virtual_key == VK_SHIFT ? MOD_SHIFT : virtual_key == VK_CONTROL ? MOD_CONTROL
                                                     : virtual_key == VK_MENU    ? MOD_ALT
                                                                                 : 0;
      for (const HotKey& key : HotKeys()) {
        // The modifiers must match exactly: a hot key on F5 alone does not fire while Shift is
        // down.
        if (key.key == static_cast<UINT>(virtual_key) && key.modifiers == (modifiers & ~own)) match = key;
      }
    }
    // A hot key without a window is recognised by its id.
    if (match.hwnd || match.id) {
      PostMessageW(match.hwnd, WM_HOTKEY, static_cast<WPARAM>(match.id),
                   MAKELPARAM(static_cast<int>(match.modifiers), virtual_key));
      // The press goes out only as WM_HOTKEY. The release still takes the ordinary way below.
      return;
    }
  }
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target || !IsWindowEnabled(target)) {
    // No window takes the key: the program's view of the keyboard follows at once.
    std::lock_guard guard(InputMutex());
    SetKeyIn(State().key_sync, virtual_key, down);
    return;
  }
  // A repeat count of 1 and the scan code from bit 16 up: the first press of Q, code 16, gives
  // 0x00100001.
  LPARAM l_param = 1 | (static_cast<LPARAM>(ScanCode(virtual_key)) << 16);
  // Bit 30 says the key was already down. The default procedure relies on it to ignore a repeating
  // Alt.
  if (down && was_down) l_param |= LPARAM{1} << 30;
  // A release has bits 30 and 31 set, so letting go of Q gives 0xC0100001 in the low 32 bits.
  if (!down) l_param |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  // Alt itself, keys pressed with it and F10 are system keys (the menu bar's keyboard access).
  bool alt = (modifiers & MOD_ALT) || virtual_key == VK_MENU || virtual_key == VK_F10;
  // When Alt is released its modifier bit is already clear, which is why the key itself is tested
  // above. Otherwise its release would arrive as an ordinary WM_KEYUP.
  UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  PostInput(target, message, static_cast<WPARAM>(virtual_key), l_param, false);
}

// Posts the character alone: no key state changes and no key messages are made, so a caller that
// wants those uses InjectKey as well.
void InjectChar(WCHAR character) {
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target || !IsWindowEnabled(target)) return;
  PostInput(target, WM_CHAR, character, 1, false);
}

std::vector<UINT> RecordedBeeps() {
  std::lock_guard guard(InputMutex());
  return State().beeps;
}

void ClearRecordedBeeps() {
  std::lock_guard guard(InputMutex());
  State().beeps.clear();
}

SIZE ScreenSize() {
  ScreenMetrics metrics = CurrentScreenMetrics();
  return SIZE{metrics.width, metrics.height};
}

// The screen without a strip at the bottom, whose height comes from the settings. Text that is not
// a number counts as 0, and the height is clamped to the screen: 40 on a screen 768 high leaves
// 728.
RECT WorkArea() {
  SIZE screen = ScreenSize();
  long bottom_gap = std::strtol(Setting("screen.work_bottom", "0").c_str(), nullptr, 10);
  bottom_gap = std::clamp<long>(bottom_gap, 0, screen.cy);
  return RECT{0, 0, screen.cx, static_cast<LONG>(screen.cy - bottom_gap)};
}

}  // namespace platform

using platform::InputMutex;
using platform::State;

// Moves the focus and returns the previous window. Null takes it away from every window, and a
// window that cannot have it gives null and changes nothing.
HWND SetFocus(HWND hwnd) {
  if (hwnd && !platform::Focusable(hwnd)) return nullptr;
  if (hwnd) {
    HWND top = platform::TopLevelWindow(hwnd);
    // Activation comes first, because its WM_ACTIVATE handling may set the focus itself. The code
    // below then moves it on to the requested window.
    if (top && GetActiveWindow() != top) platform::Activate(top, WA_ACTIVE);
  }
  HWND old = nullptr;
  {
    std::lock_guard guard(InputMutex());
    old = State().focus;
    if (old == hwnd) return old;
    // Stored before the messages, so GetFocus already returns the new window inside the
    // WM_KILLFOCUS handler.
    State().focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // That handler may have moved the focus elsewhere or destroyed the window. WM_SETFOCUS is then
  // left out.
  if (hwnd && IsWindow(hwnd) && GetFocus() == hwnd) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() {
  std::lock_guard guard(InputMutex());
  return State().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  return platform::Activate(hwnd, WA_ACTIVE);
}

HWND GetActiveWindow() {
  std::lock_guard guard(InputMutex());
  return State().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  platform::Activate(hwnd, WA_ACTIVE);
  return TRUE;
}

// The foreground window is simply the active one here, with no separate state.
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  HWND old = nullptr;
  {
    std::lock_guard guard(InputMutex());
    old = State().capture;
    // An invalid or null handle ends the capture instead of failing.
    State().capture = IsWindow(hwnd) ? hwnd : nullptr;
    // Taking the capture again sends no WM_CAPTURECHANGED.
    if (old == State().capture) return old;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = nullptr;
  {
    std::lock_guard guard(InputMutex());
    old = State().capture;
    // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
    // release and the calls do not recurse.
    State().capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard guard(InputMutex());
  return State().capture;
}

BOOL ClipCursor(const RECT* rect) {
  std::lock_guard guard(InputMutex());
  platform::InputState& state = State();
  state.clip_set = rect != nullptr;
  if (rect) {
    state.clip = *rect;
    // Pulls the stored position inside at once but posts no move. Later moves are clamped in
    // InjectMouseMove.
    state.cursor_pos.x = std::clamp(state.cursor_pos.x, rect->left, std::max(rect->left, rect->right - 1));
    state.cursor_pos.y = std::clamp(state.cursor_pos.y, rect->top, std::max(rect->top, rect->bottom - 1));
  }
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard guard(InputMutex());
  if (State().clip_set) {
    *rect = State().clip;
  } else {
    SIZE screen = platform::ScreenSize();
    *rect = RECT{0, 0, screen.cx, screen.cy};
  }
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard guard(InputMutex());
  *point = State().cursor_pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Takes the same path as host input, so the clip rectangle applies and the program gets a
  // WM_MOUSEMOVE.
  platform::InjectMouseMove(POINT{x, y});
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* event) {
  if (!event || !IsWindow(event->hwndTrack)) return FALSE;
  std::lock_guard guard(InputMutex());
  // Cancelling wins when both flags are given, and only the tracked window can cancel. A new
  // request replaces that of another window.
  if (event->dwFlags & TME_CANCEL) {
    if (State().track_leave == event->hwndTrack) State().track_leave = nullptr;
  } else if (event->dwFlags & TME_LEAVE) {
    State().track_leave = event->hwndTrack;
  }
  return TRUE;
}

namespace {
// A module's icon or cursor resource (a DIB, see resource_bundle.h) as a bitmap-backed handle; without one, the
// system cursor or icon of that id.
template <class Char, class Find>
HICON LoadIconOrCursor(HINSTANCE instance, const Char* name, LPCWSTR type, Find find) {
  // A module without the resource falls through to the system set, just as a null module does.
  if (instance != nullptr) {
    if (HRSRC resource = find(instance, name, type)) {
      return reinterpret_cast<HICON>(platform::LoadBitmapResource(instance, resource, false));
    }
  }
  // The system set is addressed by number, so a name given as text finds nothing there.
  if (!IS_INTRESOURCE(name)) return nullptr;
  return platform::SystemCursor(reinterpret_cast<uintptr_t>(name));
}

HRSRC FindResourceAW(HINSTANCE instance, LPCSTR name, LPCWSTR type) {
  // Pairs a narrow name with the wide type that LoadIconOrCursor passes. The cast works because
  // RT_CURSOR and RT_ICON are numbers in pointer form, not text.
  return FindResourceA(instance, name, reinterpret_cast<LPCSTR>(type));
}
}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return LoadIconOrCursor(instance, name, RT_CURSOR, FindResourceAW);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return LoadIconOrCursor(instance, name, RT_CURSOR, FindResourceW);
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard guard(InputMutex());
  HCURSOR old = State().cursor;
  State().cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard guard(InputMutex());
  return State().cursor;
}

int ShowCursor(BOOL show) {
  std::lock_guard guard(InputMutex());
  // Keeps the count, which starts at 0 and may go negative, and returns the new value.
  State().show_count += show ? 1 : -1;
  return State().show_count;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadIconOrCursor(instance, name, RT_ICON, FindResourceAW); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return LoadIconOrCursor(instance, name, RT_ICON, FindResourceW); }

SHORT GetKeyState(int virtual_key) {
  std::lock_guard guard(InputMutex());
  BYTE key = State().key_sync[static_cast<size_t>(virtual_key & 0xFF)];
  // Bit 15 makes the result negative while the key is down, which is what Translate tests. Bit 0
  // is the toggle.
  return static_cast<SHORT>(((key & 0x80) ? 0x8000 : 0) | (key & 0x01));
}

SHORT GetAsyncKeyState(int virtual_key) {
  std::lock_guard guard(InputMutex());
  size_t index = static_cast<size_t>(virtual_key & 0xFF);
  bool down = (State().key_down[index] & 0x80) != 0;
  bool pressed = State().pressed_since[index];
  // Reading uses up the press: a key pressed and released since the last call gives 1, and the
  // next call 0.
  State().pressed_since[index] = false;
  return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

BOOL GetKeyboardState(BYTE* state256) {
  if (!state256) return FALSE;
  std::lock_guard guard(InputMutex());
  // Writes 256 bytes, so the buffer must be that large.
  std::copy(State().key_sync.begin(), State().key_sync.end(), state256);
  return TRUE;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key) {
  std::lock_guard guard(InputMutex());
  for (const auto& key : platform::HotKeys()) {
    // A window cannot use an id twice. The second test looks at the key combination whichever
    // window registered it.
    if ((key.hwnd == hwnd && key.id == id) || (key.key == virtual_key && key.modifiers == modifiers)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  // Keeps the low four bits, where the flags from CurrentModifiers lie, so the exact comparison in
  // InjectKey can succeed.
  platform::HotKeys().push_back(platform::HotKey{hwnd, id, modifiers & 0x0F, virtual_key});
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
  std::lock_guard guard(InputMutex());
  size_t removed =
      std::erase_if(platform::HotKeys(), [&](const platform::HotKey& k) { return k.hwnd == hwnd && k.id == id; });
  return removed ? TRUE : FALSE;
}

namespace {

HACCEL CreateTable(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  static uintptr_t next = 0x7E000000;
  std::lock_guard guard(InputMutex());
  HACCEL handle = reinterpret_cast<HACCEL>(next);
  // Handles only count up and are not reused: 0x7E000000, then 0x7E000004. A destroyed table's
  // handle therefore does not come to mean a later one.
  next += 4;
  // The entries are copied, so the caller may free its array.
  platform::Accelerators()[handle].entries.assign(entries, entries + count);
  return handle;
}

int CopyTable(HACCEL table, LPACCEL entries, int count) {
  std::lock_guard guard(InputMutex());
  auto it = platform::Accelerators().find(table);
  if (it == platform::Accelerators().end()) return 0;
  int total = static_cast<int>(it->second.entries.size());
  // Without a buffer the call asks for the number of entries. Otherwise at most `count` are
  // copied: 5 entries and room for 3 give 3.
  if (!entries) return total;
  int n = std::min(total, count);
  std::copy_n(it->second.entries.begin(), std::max(n, 0), entries);
  return n;
}

int Translate(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg || !hwnd || !IsWindow(hwnd)) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !character) return 0;
  std::vector<ACCEL> entries;
  {
    std::lock_guard guard(InputMutex());
    auto it = platform::Accelerators().find(table);
    if (it == platform::Accelerators().end()) return 0;
    // Works on a copy, so the lock is not held while WM_COMMAND runs and its handler may destroy
    // the table.
    entries = it->second.entries;
  }
  BYTE modifiers = 0;
  // GetKeyState gives the keys as of the last message taken, so a modifier released since then
  // still counts.
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= FSHIFT;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= FCONTROL;
  if (GetKeyState(VK_MENU) < 0) modifiers |= FALT;
  for (const ACCEL& entry : entries) {
    bool virt = (entry.fVirt & FVIRTKEY) != 0;
    // A virtual-key entry needs exactly its own modifiers. A character entry ignores them, since
    // the character already reflects them. The first match in table order wins.
    if (virt && key && entry.key == msg->wParam && (entry.fVirt & (FSHIFT | FCONTROL | FALT)) == modifiers) {
    } else if (!virt && character && entry.key == msg->wParam) {
    } else {
      continue;
    }
    // Zero leaves the message untranslated, so the caller can still dispatch it.
    if (!IsWindowEnabled(hwnd)) return 0;
    // The 1 in the high word marks the command as coming from an accelerator. It is sent and not
    // posted, so the command has been handled when the function returns.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}

}  // namespace

// Both forms share one implementation, because an ACCEL contains no strings.
HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) { return CreateTable(entries, count); }
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) { return CreateTable(entries, count); }

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard guard(InputMutex());
  return platform::Accelerators().erase(table) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) { return CopyTable(table, entries, count); }
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) { return CopyTable(table, entries, count); }
int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) { return Translate(hwnd, table, msg); }
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) { return Translate(hwnd, table, msg); }

BOOL MessageBeep(UINT type) {
  std::lock_guard guard(InputMutex());
  // The beep is only recorded. The list grows until ClearRecordedBeeps empties it.
  State().beeps.push_back(type);
  return TRUE;
}

// Screen and work area follow the current settings and the other sizes are fixed. An index without
// a case gives 0, which callers cannot tell from a real size of 0.
int GetSystemMetrics(int index) {
  SIZE screen = platform::ScreenSize();
  RECT work = platform::WorkArea();
  switch (index) {
    case SM_CXSCREEN: return screen.cx;
    case SM_CYSCREEN: return screen.cy;
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return work.right - work.left;
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return work.bottom - work.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

namespace {

BOOL ParametersInfo(UINT action, PVOID data) {
  // Only the work area can be asked for. Other actions, and a null pointer, fail with
  // ERROR_INVALID_PARAMETER.
  if (action == SPI_GETWORKAREA && data) {
    *static_cast<RECT*>(data) = platform::WorkArea();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) { return ParametersInfo(action, data); }
BOOL SystemParametersInfoW(UINT action, UINT, PVOID data, UINT) { return ParametersInfo(action, data); }
