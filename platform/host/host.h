// Choosing and installing the host that shows the windows: the SDL2 host when a display exists, else the headless
// host. Programs call StartHost once at start; tests run headless.
//
// Setting "host": "headless" forces the headless host, "sdl" asks for the SDL2 host (falling back to headless when
// it cannot start). Without the setting, the SDL2 host is used when DISPLAY or WAYLAND_DISPLAY is set.
#pragma once

#include "platform/user/window_host.h"

namespace platform {

enum class HostKind { kHeadless, kSdl };

// Installs the chosen host (once; later calls return the installed kind) and returns which one runs.
HostKind StartHost();
// Removes the installed host and closes its host windows.
void StopHost();
// Whether this build has the SDL2 host at all.
bool SdlHostAvailable();

}  // namespace platform
