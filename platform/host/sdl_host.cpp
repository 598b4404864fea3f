// The SDL2 host: host windows for top-level windows (or one device screen), surface presentation, and SDL events
// turned into input.
#include "platform/host/sdl_host.h"

#include <SDL.h>

#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/host/screen_capture.h"
#include "platform/host/script_driver.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/threads.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "platform/user/window_host.h"

namespace platform {

struct SdlHost::State {
  std::mutex mutex;  // guards the pending sets; SDL objects are touched by the polling thread only
  std::set<HWND> changed;
  std::set<HWND> dirty;
  std::set<HWND> destroyed;
  std::unordered_map<HWND, SDL_Window*> windows;
  std::unordered_map<Uint32, HWND> by_id;
  // Device-screen mode: one host window showing the composed screen; `screen_dirty` is guarded by `mutex`.
  bool screen_mode = false;
  SDL_Window* screen = nullptr;
  bool screen_dirty = true;
  DWORD thread_id = 0;  // the thread that started SDL, the only one that may call it
  bool pointer_placed = false;  // the pointer was put at the screen's centre for the running script
};

namespace {

void ApplyWindow(SdlHost::State& state, HWND hwnd) {
  RECT rect;
  bool exists = IsWindow(hwnd) && GetWindowRect(hwnd, &rect);
  bool visible = exists && IsWindowVisible(hwnd);
  auto it = state.windows.find(hwnd);
  if (!visible) {
    if (it != state.windows.end()) SDL_HideWindow(it->second);
    return;
  }
  int width = std::max<int>(rect.right - rect.left, 1);
  int height = std::max<int>(rect.bottom - rect.top, 1);
  WCHAR title[256];
  GetWindowTextW(hwnd, title, 256);
  std::string utf8 = Utf16ToUtf8(title);
  // A window the user may resize gets a resizable host window that keeps the program's minimum size.
  POINT min_size{0, 0};
  const bool sizable = SizableTopLevel(hwnd, &min_size);
  auto keep_minimum = [&](SDL_Window* window) {
    if (sizable) SDL_SetWindowMinimumSize(window, std::max<int>(min_size.x, 1), std::max<int>(min_size.y, 1));
  };
  if (it == state.windows.end()) {
    SDL_Window* window =
        SDL_CreateWindow(utf8.c_str(), rect.left, rect.top, width, height, sizable ? SDL_WINDOW_RESIZABLE : 0);
    if (!window) return;
    keep_minimum(window);
    state.windows[hwnd] = window;
    state.by_id[SDL_GetWindowID(window)] = hwnd;
    state.dirty.insert(hwnd);
    return;
  }
  SDL_Window* window = it->second;
  keep_minimum(window);
  SDL_SetWindowTitle(window, utf8.c_str());
  SDL_SetWindowPosition(window, rect.left, rect.top);
  int current_w = 0;
  int current_h = 0;
  SDL_GetWindowSize(window, &current_w, &current_h);
  if (current_w != width || current_h != height) SDL_SetWindowSize(window, width, height);
  SDL_ShowWindow(window);
  state.dirty.insert(hwnd);
}

void PresentWindow(SdlHost::State& state, HWND hwnd) {
  auto it = state.windows.find(hwnd);
  auto surface = WindowSurface(hwnd);
  if (it == state.windows.end() || !surface) return;
  SDL_Surface* target = SDL_GetWindowSurface(it->second);
  if (!target) return;
  std::lock_guard guard(surface->lock);
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(surface->Pixels(), surface->Width(), surface->Height(), 32,
                                                           surface->Stride() * 4, SDL_PIXELFORMAT_XRGB8888);
  if (!source) return;
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(it->second);
}

// The device screen at scale 1: the host window shows what a headless screenshot saves.
void PresentScreen(SdlHost::State& state) {
  if (!state.screen) {
    ScreenMetrics metrics = CurrentScreenMetrics();
    state.screen = SDL_CreateWindow("Travonix", 0, 0, std::max(metrics.width, 1), std::max(metrics.height, 1), 0);
    if (!state.screen) return;
  }
  SDL_Surface* target = SDL_GetWindowSurface(state.screen);
  if (!target) return;
  auto composed = ComposeScreen();
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(composed->Pixels(), composed->Width(), composed->Height(),
                                                           32, composed->Stride() * 4, SDL_PIXELFORMAT_XRGB8888);
  if (!source) return;
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(state.screen);
}

POINT ScreenPoint(SdlHost::State& state, Uint32 window_id, int x, int y) {
  if (state.screen_mode) return POINT{x, y};
  auto it = state.by_id.find(window_id);
  RECT rect{0, 0, 0, 0};
  if (it != state.by_id.end()) GetWindowRect(it->second, &rect);
  return POINT{rect.left + x, rect.top + y};
}

MouseButton ButtonOf(Uint8 button) {
  if (button == SDL_BUTTON_RIGHT) return MouseButton::kRight;
  if (button == SDL_BUTTON_MIDDLE) return MouseButton::kMiddle;
  return MouseButton::kLeft;
}

}  // namespace

int VirtualKeyFromSdl(int key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD1 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_PLUS:
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    default: return 0;
  }
}

SdlHost::SdlHost() : m_state(std::make_unique<State>()) {
  m_state->screen_mode = Setting("host.layout", "") == "screen";
  m_state->thread_id = GetCurrentThreadId();
}

std::unique_ptr<SdlHost> SdlHost::Create() {
  // The window system's own framebuffer, not a GL texture: the pixels arrive as the layer drew them, and no GL
  // driver is loaded for a few software-drawn windows.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  return std::unique_ptr<SdlHost>(new SdlHost());
}

SdlHost::~SdlHost() {
  for (auto& [hwnd, window] : m_state->windows) SDL_DestroyWindow(window);
  if (m_state->screen) SDL_DestroyWindow(m_state->screen);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlHost::TopLevelChanged(HWND hwnd) {
  std::lock_guard guard(m_state->mutex);
  if (m_state->screen_mode) {
    m_state->screen_dirty = true;
    return;
  }
  m_state->changed.insert(hwnd);
}

void SdlHost::TopLevelDestroyed(HWND hwnd) {
  std::lock_guard guard(m_state->mutex);
  if (m_state->screen_mode) {
    m_state->screen_dirty = true;
    return;
  }
  m_state->destroyed.insert(hwnd);
}

void SdlHost::Present(HWND hwnd) {
  {
    std::lock_guard guard(m_state->mutex);
    if (m_state->screen_mode) {
      m_state->screen_dirty = true;
    } else {
      m_state->dirty.insert(hwnd);
    }
  }
  // A device screen painted on the thread that runs SDL is shown at once, so a window drawn while the program
  // works without a message loop (a splash during start-up) appears. Other threads' paints, and the window
  // tools' host windows, wait for the next poll.
  if (m_state->screen_mode && GetCurrentThreadId() == m_state->thread_id) PresentPending();
}

bool SdlHost::ScreenMode() const { return m_state->screen_mode; }

void SdlHost::PresentPending() {
  if (m_state->screen_mode) {
    bool dirty = false;
    {
      std::lock_guard guard(m_state->mutex);
      dirty = std::exchange(m_state->screen_dirty, false);
    }
    if (dirty) PresentScreen(*m_state);
    return;
  }
  std::set<HWND> changed;
  std::set<HWND> dirty;
  std::set<HWND> destroyed;
  {
    std::lock_guard guard(m_state->mutex);
    changed.swap(m_state->changed);
    dirty.swap(m_state->dirty);
    destroyed.swap(m_state->destroyed);
  }
  for (HWND hwnd : destroyed) {
    auto it = m_state->windows.find(hwnd);
    if (it == m_state->windows.end()) continue;
    m_state->by_id.erase(SDL_GetWindowID(it->second));
    SDL_DestroyWindow(it->second);
    m_state->windows.erase(it);
  }
  for (HWND hwnd : changed) ApplyWindow(*m_state, hwnd);
  {
    std::lock_guard guard(m_state->mutex);
    dirty.insert(m_state->dirty.begin(), m_state->dirty.end());
    m_state->dirty.clear();
  }
  for (HWND hwnd : dirty) PresentWindow(*m_state, hwnd);
}

void SdlHost::PollInput() {
  PresentPending();

  // A script is the only user: the pointer rests at the screen's centre, where an X server starts it, so that a
  // window mapped under it is entered alike in every run and the pictures of a real-window run do not depend on
  // where a pointer was left.
  if (ScriptedInputActive() != m_state->pointer_placed) {
    m_state->pointer_placed = !m_state->pointer_placed;
    if (m_state->pointer_placed) {
      const ScreenMetrics metrics = CurrentScreenMetrics();
      SDL_WarpMouseGlobal(metrics.width / 2, metrics.height / 2);
    }
  }

  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // While a script drives the program, the user's own input would interleave with it: dropped.
    const bool user_input = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                            event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL ||
                            event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
    // So is the window system's focus: without a window manager it follows the pointer, which rests at the centre
    // while a script runs, and would activate whatever window lies there behind the script's back. The layer's own
    // activation (a click, a new window, the script's `activate`) decides then, as it does headless.
    const bool host_focus = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    if ((user_input || host_focus) && ScriptedInputActive()) continue;
    switch (event.type) {
      case SDL_MOUSEMOTION:
        InjectMouseMove(ScreenPoint(*m_state, event.motion.windowID, event.motion.x, event.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        InjectMouseButton(ScreenPoint(*m_state, event.button.windowID, event.button.x, event.button.y),
                          ButtonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL: {
        POINT pos;
        GetCursorPos(&pos);
        InjectMouseWheel(pos, event.wheel.y * WHEEL_DELTA);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (int vk = VirtualKeyFromSdl(event.key.keysym.sym)) InjectKey(vk, event.type == SDL_KEYDOWN);
        break;
      case SDL_WINDOWEVENT: {
        if (m_state->screen_mode) {
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            PresentScreen(*m_state);
          } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            // The device has no close box: the window in front is asked, and may refuse (a main window does).
            HWND front = GetActiveWindow();
            if (!front) {
              const auto windows = VisibleTopLevelWindowsBottomUp();
              if (!windows.empty()) front = windows.back();
            }
            if (front) PostMessageW(front, WM_CLOSE, 0, 0);
          }
          break;
        }
        auto it = m_state->by_id.find(event.window.windowID);
        if (it == m_state->by_id.end()) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          PostMessageW(it->second, WM_CLOSE, 0, 0);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          PresentWindow(*m_state, it->second);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          SetActiveWindow(it->second);
        } else if (event.window.event == SDL_WINDOWEVENT_MOVED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // The user moved or resized the host window: the layer's window follows (WM_MOVE / WM_SIZE reach the
          // program). A change the layer made itself arrives here with the rectangle it already has.
          RECT rect{};
          if (!GetWindowRect(it->second, &rect)) break;
          const bool moved = event.window.event == SDL_WINDOWEVENT_MOVED;
          const int x = moved ? event.window.data1 : rect.left;
          const int y = moved ? event.window.data2 : rect.top;
          const int width = moved ? rect.right - rect.left : event.window.data1;
          const int height = moved ? rect.bottom - rect.top : event.window.data2;
          if (x != rect.left || y != rect.top || width != rect.right - rect.left || height != rect.bottom - rect.top) {
            SetWindowPos(it->second, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
          }
        }
        break;
      }
      default: break;
    }
  }
}

}  // namespace platform
