// Host selection: headless unless a display exists (or the "host" setting decides), installed once per process.
#include "platform/host/host.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/host/headless_host.h"
#include "platform/kernel/settings.h"

#if TRAVONIX_HAVE_SDL2
#include "platform/host/sdl_host.h"
#endif

namespace platform {
namespace {

// The host is owned here, while SetWindowHost gets only a raw pointer to it, so the object must
// stay alive for as long as it is installed. The mutex guards both other fields.
struct Installed {
  std::mutex mutex;
  std::unique_ptr<WindowHost> host;
  HostKind kind = HostKind::kHeadless;
};

Installed& TheInstalled() {
  static Installed installed;
  return installed;
}

// A variable that is set but empty counts as no display.
bool DisplayPresent() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

bool SdlHostAvailable() { return TRAVONIX_HAVE_SDL2 != 0; }

HostKind StartHost() {
  Installed& installed = TheInstalled();
  std::lock_guard guard(installed.mutex);
  if (installed.host) return installed.kind;
  std::string choice = Setting("host", "");
  // Any other non-empty value, even a misspelt one, selects the headless host without looking at
  // the display.
  bool want_sdl = choice == "sdl" || (choice.empty() && DisplayPresent());
#if TRAVONIX_HAVE_SDL2
  if (want_sdl) {
    if (auto sdl = SdlHost::Create()) {
      installed.host = std::move(sdl);
      installed.kind = HostKind::kSdl;
    }
  }
#else
  (void)want_sdl;
#endif
  // This is also reached when SdlHost::Create returned null.
  if (!installed.host) {
    installed.host = std::make_unique<HeadlessHost>();
    installed.kind = HostKind::kHeadless;
  }
  SetWindowHost(installed.host.get());
  return installed.kind;
}

void StopHost() {
  Installed& installed = TheInstalled();
  std::lock_guard guard(installed.mutex);
  // The pointer is withdrawn before the host is destroyed, so it never dangles. A later StartHost
  // chooses afresh.
  SetWindowHost(nullptr);
  installed.host.reset();
}

}  // namespace platform
