// The viewer's frame string and panel template (viewer_resources.h).
#include "desktop/resources/viewer_resources.h"

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"

namespace desktop_resources {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

std::vector<uint8_t> PanelTemplate() {
  platform::DialogTemplateBuilder b(WS_CHILD | DS_CONTROL, 0, 0, 166, 326);
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassListBox, u"", kIdcCustomMaps,
         kChild | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_SORT, 8, 40, 150, 170);
  b.Item(kDialogClassButton, u"Umbenennen", kIdcRenameMap, kButton, 8, 218, 72, 16);
  b.Item(kDialogClassButton, u"L\u00f6schen", kIdcDeleteMap, kButton, 86, 218, 72, 16);
  b.Item(kDialogClassButton, u"Auf Handheld", kIdcCopyToDevice, kButton, 8, 242, 72, 16);
  b.Item(kDialogClassButton, u"In Ordner", kIdcCopyToFolder, kButton, 86, 242, 72, 16);
  return b.Bytes();
}

}  // namespace

void AddViewerResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_DIALOG, kIddViewerPanel, PanelTemplate());
  catalog.AddText(kIdrViewerFrame, "Loxbridge", "Loxbridge");
}

}  // namespace desktop_resources
