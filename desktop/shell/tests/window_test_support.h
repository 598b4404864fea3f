// What the shell's window tests set up alike: the German resources of the pieces under test registered as the
// program's, and every dialog the code shows answered with OK at once.
#pragma once

#include "desktop/resources/shell_resources.h"
#include "platform/controls/control_types.h"
#include "platform/user/messages.h"
#include "platform/user/modal_hook.h"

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

inline void AnswerEveryDialogWithOk() {
  platform::OnModalLoop([](HWND dialog) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
  });
}
