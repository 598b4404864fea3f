// The viewer's frame string and panel template (viewer_resources.h).
#include "desktop/resources/viewer_resources.h"

#include <string_view>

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
  // The custom-maps panel's texts; an id another part carries keeps that part's wording (one text per id in a
  // bundle): the progress captions 61264, 61265, 61267 and the cancel question
  // 61355 are the map view's.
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
  };
  for (const auto& text : kTexts) catalog.AddText(text.id, text.german, text.english);
}

void AddViewerProgramCatalog(ResourceCatalog& catalog) {
  for (const auto& [name, contribute] : Contributors()) {
    if (std::string_view(name) != kExportToolContributor) contribute(catalog);
  }
  AddViewerResources(catalog);
}

}  // namespace desktop_resources
