// Message boxes as real modal dialogs: the caption, an icon mark, the text and the buttons of the MB_ type, the
// MB_DEFBUTTONn default. Installed as the kernel's message-box handler, so MessageBoxA/W called on the UI thread
// while a window host runs show a dialog (answered by the script driver's modal hook in tests); calls from other
// threads keep the sink's non-blocking default answers.
#pragma once

#include <string_view>

#include "platform/controls/control_types.h"

namespace platform {

// Shows the box on the calling thread and returns the id of the button that ended it (IDOK ... IDNO). Esc and
// the close box answer IDCANCEL when the box has a Cancel button, IDOK for a lone OK button, and nothing otherwise.
int ShowMessageBoxDialog(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

// Makes the calling thread the UI thread whose message boxes become dialogs (while a window host is installed)
// and installs the handler; Uninstall restores the default answers.
void InstallMessageBoxDialogs();
void UninstallMessageBoxDialogs();

}  // namespace platform
