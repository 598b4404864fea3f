// The SDL2 host: each visible top-level window is a host window at its place, showing its surface after painting;
// host mouse, keyboard and window events come back as the layer's input (coordinates in screen terms, key codes
// mapped to virtual keys, closing a host window posts WM_CLOSE). All SDL calls happen on the thread that started
// the host (the UI thread, in GetMessage / PeekMessage and when it paints): changes reported from other threads
// are applied at the next poll.
//
// Device-screen mode (setting `host.layout` = `screen`, for a program that is a whole device): one host window of
// `screen.width` x `screen.height` at (0, 0), scale 1, showing platform::ComposeScreen() (what a headless
// screenshot saves), with input in screen coordinates. The window tools keep the per-window mode.
//
// While a script runs (ScriptedInputActive), the host machine's mouse and keyboard events and its focus changes are
// dropped in both modes, and the pointer is put at the centre of the screen once (where an X server such as Xvfb
// starts it), so nothing a pointer does differs between a real-window run and a headless one.
#pragma once

#include <memory>

#include "platform/user/window_host.h"

namespace platform {

class SdlHost : public WindowHost {
 public:
  // Starts SDL video; nullptr when no display can be opened.
  static std::unique_ptr<SdlHost> Create();
  ~SdlHost() override;

  void TopLevelChanged(HWND hwnd) override;
  void TopLevelDestroyed(HWND hwnd) override;
  void Present(HWND hwnd) override;
  void PollInput() override;
  DWORD PollIntervalMs() const override { return 10; }
  bool ScreenMode() const;

  struct State;

 private:
  SdlHost();
  // Applies reported window changes and shows what was painted (SDL's thread only).
  void PresentPending();
  std::unique_ptr<State> m_state;
};

// Virtual key of an SDL key code (SDL_Keycode value); 0 when the key has none.
int VirtualKeyFromSdl(int sdl_keycode);

}  // namespace platform
