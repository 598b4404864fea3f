// The progress window library's dialog templates (progress_resources.h).
#include "desktop/resources/progress_resources.h"

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"

namespace desktop_resources {

// Builds two dialogs as template bytes: a progress window with two bars and a button, and a small
// question with OK and cancel buttons. Each function fills a builder of its own, frame first, then
// font, then items, so the calls share no state.
std::vector<uint8_t> ProgressDialogTemplate() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 0, 0, 220, 200,
                                    u"Fortschritt");
  b.Font(8, u"MS Sans Serif");
  b.Item(PROGRESS_CLASSW, u"", kIdcTotalBar, WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 10, 40, 200, 14);
  b.Item(PROGRESS_CLASSW, u"", kIdcPartialBar, WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, 10, 100, 200, 14);
  b.Item(kDialogClassButton, u"Button1", kIdcProgressCancel, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 80,
         170, 60, 14);
  return b.Bytes();
}

// WS_VISIBLE is left out here, unlike in the progress window, so a dialog made modeless stays
// hidden until it is shown.
std::vector<uint8_t> CancelConfirmTemplate() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 162, 66, u"Dialog");
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassButton, u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 20, 45, 50, 14);
  b.Item(kDialogClassButton, u"Abbrechen", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 92, 45, 50,
         14);
  return b.Bytes();
}

}  // namespace desktop_resources
