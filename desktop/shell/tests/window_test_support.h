// What the shell's window tests set up alike: the headless host with the system controls, the German resources of
// the pieces under test registered as the program's, and every dialog the code shows answered with OK at once.
#pragma once

#include "desktop/resources/shell_resources.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/host/host.h"
#include "platform/kernel/settings.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"

// The headless host with a screen of `width` by `height` pixels, and the system's control classes.
inline void StartHeadlessHost(const char* width, const char* height) {
  platform::SetSetting("host", "headless");
  platform::SetSetting("screen.width", width);
  platform::SetSetting("screen.height", height);
  platform::StartHost();
  platform::RegisterSystemControls();
}

// Registers the resources `Add...` add, once per test program and set: the catalog stays registered for the
// program's life, so a second registration of the same set would only repeat it.
template <void (*... Add)(desktop_resources::ResourceCatalog&)>
void RegisterGermanResourcesOnce() {
  static const bool registered = [] {
    desktop_resources::ResourceCatalog catalog;
    (Add(catalog), ...);
    desktop_resources::RegisterAsProgramResources(catalog, desktop_resources::Language::kGerman);
    return true;
  }();
  (void)registered;
}

// Every message box and dialog the code under test shows ends at once as if OK was pressed.
inline void AnswerEveryDialogWithOk() {
  platform::OnModalLoop([](HWND dialog) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  });
}
