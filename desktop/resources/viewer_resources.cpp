// The viewer's resources (viewer_resources.h).
#include "desktop/resources/viewer_resources.h"

#include <cstdlib>
#include <string_view>

#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/codepage.h"
#include "platform/user/resources.h"

namespace desktop_resources {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kFlatButton = kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_FLAT;
constexpr DWORD kList =
    kChild | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT;
constexpr int kIconSize = 32;

// The panel's defaults; the panel places its controls again in pixels and sets their texts from the language.
std::vector<uint8_t> PanelTemplate() {
  platform::DialogTemplateBuilder b(WS_CHILD | DS_CONTROL, 0, 0, 166, 326);
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassListBox, u"", kIdcCustomMaps, kList, 10, 35, 147, 110)
      .Item(kDialogClassButton, u"KARTE \u00dcBERTRAGEN CE", kIdcCopyToDevice, kFlatButton, 15, 240, 60, 21)
      .Item(kDialogClassButton, u"KARTE \u00dcBERTRAGEN PC", kIdcCopyToFolder, kFlatButton, 80, 240, 60, 21)
      .Item(kDialogClassButton, u"KARTE L\u00d6SCHEN", kIdcDeleteMap, kFlatButton, 15, 275, 60, 25)
      .Item(kDialogClassButton, u"KARTE UMBENENNEN", kIdcRenameMap, kFlatButton, 20, 294, 70, 25)
      .Item(kDialogClassButton, u"Hauptmen\u00fc", kIdcViewerMainMenu, kFlatButton, 95, 300, 61, 20)
      .Item(kDialogClassButton, u"", kIdcViewerHelp, kFlatButton, 130, 5, 25, 20)
      .Item(kDialogClassListBox, u"", kIdcStandardMaps, kList, 10, 115, 147, 110);
  return b.Bytes();
}

// The question for the installation medium: OK, the other folder and Cancel (placed again when it opens).
std::vector<uint8_t> SourceFolderTemplate() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 250, 80, u"Dialog");
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassButton, u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 60, 60, 14)
      .Item(kDialogClassButton, u"Abbrechen", IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 180, 60, 60, 14)
      .Item(kDialogClassButton, u"anderes Verzeichnis", kIdcOtherFolder, kChild | WS_TABSTOP | BS_PUSHBUTTON, 95,
            60, 60, 14);
  return b.Bytes();
}

void PutWord(std::vector<uint8_t>& out, WORD value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutText(std::vector<uint8_t>& out, const char16_t* text) {
  for (; text != nullptr && *text != 0; ++text) PutWord(out, static_cast<WORD>(*text));
  PutWord(out, 0);
}

// The frame's icon: a folded map on the panel blue, the corners transparent.
std::vector<uint8_t> IconResource() {
  std::vector<uint32_t> pixels(kIconSize * kIconSize, 0xFF00FF);
  for (int y = 4; y < 28; ++y) {
    for (int x = 3; x < 29; ++x) {
      const int fold = (x - 3) / 9;
      uint32_t colour = fold % 2 == 0 ? 0xDDECDF : 0xB9CFBD;
      if (y == 4 || y == 27 || x == 3 || x == 28) colour = 0x2E4A73;
      if (std::abs(y - 16 - (x - 16) / 3) <= 1) colour = 0xC0392B;  // a road across the folds
      pixels[static_cast<size_t>(y * kIconSize + x)] = colour;
    }
  }
  std::vector<uint8_t> file;
  if (!platform::EncodeBmp(pixels.data(), kIconSize, kIconSize, 24, file) || file.size() <= 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// A group icon naming one image: the icon of the same id.
std::vector<uint8_t> GroupIconResource(WORD icon_id, size_t image_bytes) {
  std::vector<uint8_t> out;
  PutWord(out, 0);  // reserved
  PutWord(out, 1);  // icons
  PutWord(out, 1);  // one image
  out.push_back(kIconSize);
  out.push_back(kIconSize);
  out.push_back(0);  // colours: more than 256
  out.push_back(0);
  PutWord(out, 1);   // planes
  PutWord(out, 24);  // bits per pixel
  const auto size = static_cast<uint32_t>(image_bytes);
  PutWord(out, static_cast<WORD>(size & 0xFFFF));
  PutWord(out, static_cast<WORD>(size >> 16));
  PutWord(out, icon_id);
  return out;
}

void AddIcon(ResourceCatalog& catalog, WORD id) {
  std::vector<uint8_t> image = IconResource();
  catalog.AddResource(RT_GROUP_ICON, id, GroupIconResource(id, image.size()));
  catalog.AddResource(RT_ICON, id, std::move(image));
}

// The frame resource: the title, the menu (the frame removes it: the viewer shows no menu bar), F1 for help and the
// icon, all under one number as the frame's loading expects.
void AddFrameResource(ResourceCatalog& catalog) {
  catalog.AddText(kIdrViewerFrame, "Loxbridge", "Loxbridge");
  catalog.AddResource(RT_MENU, kIdrViewerFrame,
                      EncodeMenuResource({{u"&Datei", {{kIdAppExit, u"&Beenden"}}},
                                          {u"&Bearbeiten",
                                           {{kIdEditUndo, u"&R\u00fcckg\u00e4ngig\tStrg+Z"},
                                            {0, nullptr},
                                            {kIdEditCut, u"&Ausschneiden\tStrg+X"},
                                            {kIdEditCopy, u"&Kopieren\tStrg+C"},
                                            {kIdEditPaste, u"E&inf\u00fcgen\tStrg+V"}}},
                                          {u"&?", {{kIdAppAbout, u"Inf&o \u00fcber Dorvane..."}}}}));
  catalog.AddResource(RT_ACCELERATOR, kIdrViewerFrame,
                      platform::EncodeAcceleratorResource({ACCEL{FVIRTKEY, VK_F1, kIdHelp}}));
  AddIcon(catalog, kIdrViewerFrame);
}

}  // namespace

std::vector<uint8_t> EncodeMenuResource(const std::vector<MenuPopup>& popups) {
  constexpr WORD kPopup = 0x0010;
  constexpr WORD kEnd = 0x0080;
  std::vector<uint8_t> out;
  PutWord(out, 0);  // version
  PutWord(out, 0);  // header size
  for (size_t p = 0; p < popups.size(); ++p) {
    PutWord(out, static_cast<WORD>(kPopup | (p + 1 == popups.size() ? kEnd : 0)));
    PutText(out, popups[p].text);
    const std::vector<MenuItem>& items = popups[p].items;
    for (size_t i = 0; i < items.size(); ++i) {
      PutWord(out, static_cast<WORD>(i + 1 == items.size() ? kEnd : 0));
      PutWord(out, items[i].id);
      PutText(out, items[i].text);
    }
  }
  return out;
}

void AddViewerResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_DIALOG, kIddSourceFolder, SourceFolderTemplate());
  // The custom-maps panel's texts; an id another part carries keeps that part's wording (one text per id in a
  // bundle): the progress captions 61264, 61265, 61267 and the cancel question 61355 are the map view's, the
  // title 61204 and the main-menu button 1001 the export tool's.
  const struct {
    WORD id;
    const char* german;
    const char* english;
  } kTexts[] = {
      {61269, "Neuer Name", "New name"},
      {61270, "Bitte geben Sie einen neuen Namen", "Please enter a new name"},
      {61271, "für \"%s\" ein", "for \"%s\""},
      {61272, "Karte %s konnte nicht umbenannt werden", "The map %s could not be renamed"},
      {61273, "RAPI-Initialisierung fehlgeschlagen", "The handheld does not answer"},
      {61320, "Löschen", "Delete"},
      {61274, "Wollen Sie die Karte \"%s\"", "Do you really want to delete"},
      {61304, "wirklich löschen?", "the map?"},
      {61275, "Erstelle Verzeichnis \"%s\"", "Making the folder \"%s\""},
      {61276, "Fehler bei Übertragung der Karte \"%s\"", "The transfer of the map \"%s\" failed"},
      {61277, "Karte %s erfolgreich übertragen", "Map %s transferred"},
      {61287, "Der Ordner \"%s\"", "The folder \"%s\""},
      {61303, "existiert bereits. Überschreiben?", "exists already. Overwrite?"},
      {61363, "Karte wird kopiert", "Copying the map"},
      {61310, "Frage", "Question"},
      {61306, "Problem", "Problem"},
      {61321, "Überschreiben", "Overwrite"},
      {61322, "Fertig", "Done"},
      {61323, "Verzeichnis auswählen", "Choose a folder"},
      {61332, "Die Karte %s konnte nicht gelöscht werden.", "The map %s could not be deleted."},
      {61345, "Ja", "Yes"},
      {61346, "Nein", "No"},
      {61349, "Ok", "Ok"},
      {61256, "ABBRECHEN", "CANCEL"},
      {61356, "Bitte legen Sie die CD \"%s\" in das Laufwerk \"%s\" ein oder wählen Sie ein anderes Quellverzeichnis.",
       "Please insert the CD \"%s\" into the drive \"%s\" or choose another source folder."},
      {61357, "Installations-CD einlegen", "Insert the installation CD"},
      {61358, "Wählen Sie das Verzeichnis mit \"%s\" aus.", "Choose the folder holding \"%s\"."},
      {61362, "anderes Verzeichnis", "other folder"},
      {kIdsStandardMaps, "STANDARDKARTEN", "STANDARD MAPS"},
      {kIdsCopyToDevice, "KARTE ÜBERTRAGEN", "TRANSFER MAP"},
      {kIdsDeleteMap, "KARTE LÖSCHEN", "DELETE MAP"},
      {kIdsRenameMap, "KARTE UMBENENNEN", "RENAME MAP"},
      {kIdsCopyToFolder, "ÜBERTRAGEN AUF PC", "TRANSFER TO PC"},
  };
  for (const auto& text : kTexts) catalog.AddText(text.id, text.german, text.english);
}

void AddViewerProgramCatalog(ResourceCatalog& catalog) {
  for (const auto& [name, contribute] : Contributors()) {
    if (std::string_view(name) != kExportToolContributor) contribute(catalog);
  }
  // The export tool's texts and pictures the panel shares (the help button's pictures, the panel background, the
  // title), without its frame title and templates, which carry the viewer's numbers.
  ResourceCatalog export_tool;
  AddLoxbridgeZedResources(export_tool);
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    if (id == kIdrMainFrame) continue;
    const std::u16string german = export_tool.Text(Language::kGerman, static_cast<WORD>(id));
    if (german.empty()) continue;
    catalog.AddText(static_cast<WORD>(id), platform::Utf16ToUtf8(german),
                    platform::Utf16ToUtf8(export_tool.Text(Language::kEnglish, static_cast<WORD>(id))));
  }
  for (const platform::BundleResource& resource : export_tool.Bundle(Language::kGerman)) {
    const std::string type = platform::ResourceKey(resource.type);
    if (type == platform::ResourceKey(RT_BITMAP) || type == platform::ResourceKey(platform::ResourceName(kGifType))) {
      catalog.AddResource(resource.type, resource.name, resource.bytes);
    }
  }
  AddFrameResource(catalog);
  AddIcon(catalog, kIdiViewer);
  catalog.AddResource(RT_DIALOG, kIddViewerPanel, PanelTemplate());
}

}  // namespace desktop_resources
