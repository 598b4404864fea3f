// The shell dialogs' templates and texts (shell_resources.h).
#include "desktop/resources/shell_resources.h"

#include <deque>
#include <mutex>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/controls/tree_view.h"

namespace desktop_resources {
namespace {

// Builds the templates of four small dialogs and supplies their texts in German and English.
// AddShellResources puts both into a catalog, and RegisterAsProgramResources hands a catalog's
// bundle for one language to the platform's resource lookup. The catalog has to be filled before
// it is registered, since later additions do not reach what was already handed over.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefaultButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

std::vector<uint8_t> MessageTemplate() {
  platform::DialogTemplateBuilder b(kDialogStyle, 0, 0, 200, 80, u"Dialog");
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassButton, u"OK", IDOK, kDefaultButton, 30, 60, 50, 14);
  b.Item(kDialogClassButton, u"Cancel", IDCANCEL, kButton, 110, 60, 50, 14);
  return b.Bytes();
}

// WS_VISIBLE shows this window as soon as it is created. Its cancel button has the id
// kIdcWaitCancel, while the dialog manager sends IDCANCEL for Escape, so the two arrive as
// different commands.
std::vector<uint8_t> EstimateWaitTemplate() {
  platform::DialogTemplateBuilder b(kDialogStyle | WS_VISIBLE, 0, 0, 180, 76, u"Bitte warten");
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassStatic, u"", kIdcWaitText, kChild, 7, 13, 166, 23);
  b.Item(kDialogClassEdit, u"", kIdcWaitCount, kChild | ES_READONLY | ES_AUTOHSCROLL, 10, 40, 61, 12);
  b.Item(kDialogClassStatic, u"", kIdcWaitUnit, kChild, 73, 40, 77, 8);
  b.Item(kDialogClassButton, u"Abbrechen", kIdcWaitCancel, kButton, 125, 56, 48, 13);
  return b.Bytes();
}

std::vector<uint8_t> DeviceFolderTemplate() {
  platform::DialogTemplateBuilder b(kDialogStyle, 0, 0, 267, 226, u"Zielordner ausw\u00e4hlen");
  b.Font(8, u"MS Sans Serif");
  // The tree view's window class must be registered before a dialog is made from this template, or
  // its creation fails. TVS_SHOWSELALWAYS keeps the chosen folder marked when the focus moves to a
  // button such as the one for a new folder.
  b.Item(WC_TREEVIEWW, u"", kIdcFolderTree,
         kChild | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 10,
         50, 170, 90);
  b.Item(kDialogClassButton, u"OK", IDOK, kDefaultButton, 70, 165, 50, 14);
  b.Item(kDialogClassButton, u"Neuer Ordner", kIdcNewFolder, kButton, 75, 185, 45, 15);
  b.Item(kDialogClassButton, u"Abbrechen", IDCANCEL, kButton, 65, 210, 50, 14);
  return b.Bytes();
}

std::vector<uint8_t> FolderNameTemplate() {
  platform::DialogTemplateBuilder b(kDialogStyle, 0, 0, 186, 106, u"Dialog");
  b.Font(8, u"MS Sans Serif");
  // ES_AUTOHSCROLL lets the name grow past the visible width; without it typing would stop at the
  // edge of the box.
  b.Item(kDialogClassEdit, u"", kIdcFolderName, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 15, 25, 115, 15);
  b.Item(kDialogClassButton, u"OK", IDOK, kDefaultButton, 15, 45, 50, 14);
  b.Item(kDialogClassButton, u"Abbrechen", IDCANCEL, kButton, 80, 45, 50, 14);
  return b.Bytes();
}

}  // namespace

void AddShellResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_DIALOG, kIddMessage, MessageTemplate());
  catalog.AddResource(RT_DIALOG, kIddEstimateWait, EstimateWaitTemplate());
  catalog.AddResource(RT_DIALOG, kIddDeviceFolder, DeviceFolderTemplate());
  catalog.AddResource(RT_DIALOG, kIddFolderName, FolderNameTemplate());

  catalog.AddText(kIdsWaitTitle, "Bitte warten", "Please wait");
  catalog.AddText(kIdsWaitText,
                  "Der voraussichtlich benötigte Speicherplatz für den gewählten Ausschnitt wird berechnet.",
                  "Estimating the space the chosen section will need.");
  catalog.AddText(kIdsWaitUnit, "Objekte analysiert.", "objects analysed.");
  catalog.AddText(kIdsOk, "Ok", "Ok");
  catalog.AddText(kIdsCancel, "ABBRECHEN", "CANCEL");
  catalog.AddText(kIdsMemoryCaption, "Speicherplatz", "Storage space");
  catalog.AddText(kIdsMemoryNeeded, "Benötigt: ", "Needed: ");
  catalog.AddText(kIdsNoteCaption, "Bitte beachten:", "Please note:");
  // One sentence spread over two ids, one for each line, so both halves must be translated
  // together.
  catalog.AddText(kIdsNoteLine0, "Der Zielordner darf nicht innerhalb", "The target folder must not lie inside");
  catalog.AddText(kIdsNoteLine1, "des \"My Documents\"-Ordners liegen.", "the \"My Documents\" folder.");
  catalog.AddText(kIdsNewFolder, "Neuer Ordner", "New folder");
  catalog.AddText(kIdsNewFolderLine0, "Der neue Ordner wird im Verzeichnis", "The new folder is made in the folder");
  // The %s stands for the parent path and has to stay in both languages, because the same argument
  // is formatted into either text.
  catalog.AddText(kIdsNewFolderLine1, "%s angelegt.", "%s.");
  catalog.AddText(kIdsProblemTitle, "Problem", "Problem");
  catalog.AddText(kIdsChooseFolderTitle, "Verzeichnis auswählen", "Choose a folder");
  catalog.AddText(kIdsCreateFailedLine, "Der Ordner %s konnte nicht erstellt werden.",
                  "The folder %s could not be made.");
  catalog.AddText(kIdsCreateFailedCaption, "Erstellen fehlgeschlagen.", "Making the folder failed.");
}

void RegisterAsProgramResources(const ResourceCatalog& catalog, Language language) {
  // Registered bytes must live as long as the process.
  static std::mutex mutex;
  // A deque does not move its elements when it grows at the end, so pointers registered earlier
  // stay valid. Entries are not removed, and each further call adds its own set.
  static std::deque<std::vector<uint8_t>> kept;
  std::lock_guard lock(mutex);
  // Bundle returns copies, so moving the bytes out of them leaves the catalog intact and usable
  // for another call.
  for (platform::BundleResource& resource : catalog.Bundle(language)) {
    kept.push_back(std::move(resource.bytes));
    // The pointer is taken from the kept element after the move; resource.bytes has given up its
    // contents by now and would end with the loop.
    platform::RegisterResource("", resource.name, resource.type, kept.back().data(), kept.back().size());
  }
}

}  // namespace desktop_resources
