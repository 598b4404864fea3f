// The viewer's resources. Its texts and the template of its source-folder question go into the shared bundles
// (German.res, English.res) like every part's; its frame resource and its panel template carry the numbers the
// export tool's frame and main menu carry too, so those stay the viewer's own program resources.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

constexpr WORD kIdrViewerFrame = 128;   // title string, menu, accelerators and icon of the frame
constexpr WORD kIdiViewer = 142;        // the application icon
constexpr WORD kIddViewerPanel = 101;   // the custom-maps panel, 166 x 326 dialog units
constexpr WORD kIddSourceFolder = 302;  // the question for the installation medium

// The panel's controls and commands.
constexpr int kIdcCustomMaps = 1000;
constexpr int kIdcStandardMaps = 1001;
constexpr int kIdcViewerMainMenu = 1002;
constexpr int kIdcCopyToDevice = 1003;
constexpr int kIdcViewerHelp = 1004;
constexpr int kIdcDeleteMap = 1006;
constexpr int kIdcRenameMap = 1007;
constexpr int kIdcCopyToFolder = 1008;
// The source-folder question's third button.
constexpr int kIdcOtherFolder = 3;

// Menu 128's commands.
constexpr WORD kIdAppExit = 0xE141;
constexpr WORD kIdEditUndo = 0xE12B;
constexpr WORD kIdEditCut = 0xE123;
constexpr WORD kIdEditCopy = 0xE122;
constexpr WORD kIdEditPaste = 0xE125;
constexpr WORD kIdAppAbout = 0xE140;
constexpr WORD kIdHelp = 0xE146;

// Texts of the panel's set-up (the message texts are in desktop/dorvane/viewer_texts.h).
constexpr WORD kIdsViewerTitle = 61204;
constexpr WORD kIdsStandardMaps = 61205;
constexpr WORD kIdsCustomMaps = 61206;
constexpr WORD kIdsCopyToDevice = 61242;
constexpr WORD kIdsDeleteMap = 61243;
constexpr WORD kIdsRenameMap = 61244;
constexpr WORD kIdsCopyToFolder = 61288;
constexpr WORD kIdsViewerMainMenu = 1001;
constexpr WORD kIdsFrameTitle = 61350;

// The shared part: the viewer's texts and the source-folder template.
void AddViewerResources(ResourceCatalog& catalog);
// The viewer's program catalog: every shared contribution, the export tool's texts and pictures but not its frame
// and templates, then the viewer's frame resource and panel template.
void AddViewerProgramCatalog(ResourceCatalog& catalog);

// A menu template (RT_MENU) of popups, each with its items; a null text is a separator.
struct MenuItem {
  WORD id;
  const char16_t* text;
};
struct MenuPopup {
  const char16_t* text;
  std::vector<MenuItem> items;
};
std::vector<uint8_t> EncodeMenuResource(const std::vector<MenuPopup>& popups);

}  // namespace desktop_resources
