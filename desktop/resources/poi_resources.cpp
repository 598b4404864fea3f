// The POI mode's resources (poi_resources.h).
#include "desktop/resources/poi_resources.h"

#include <cstdlib>

#include "desktop/resources/gif_writer.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "platform/controls/dialog_template.h"

namespace desktop_resources {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

std::vector<uint8_t> PoiActionTemplate() {
  // WS_CHILD without a caption makes this a panel inside another window. DS_CONTROL lets the Tab
  // key move between its controls and those of the parent dialog.
  platform::DialogTemplateBuilder b(WS_CHILD | DS_CONTROL, 0, 0, 187, 300);
  const DWORD button = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  // LBS_NOTIFY makes the list box report selection changes and double clicks to its parent. The
  // order of the items is also the tab order.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassListBox, u"", kIdcPoiSets, kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 12, 55, 117, 71)
      .Item(kDialogClassButton, u"KARTE \u00dcBERTRAGEN", kIdcPoiTransfer, button, 12, 128, 89, 14)
      .Item(kDialogClassButton, u"KARTE L\u00d6SCHEN", kIdcPoiDelete, button, 12, 146, 89, 14)
      .Item(kDialogClassButton, u"HAUPTMEN\u00dc", kIdcMainMenu, button, 120, 280, 61, 18)
      .Item(kDialogClassButton, u"", kIdcPoiHelp, button, 165, 2, 18, 18);
  return b.Bytes();
}

// The picture beside the panel: a few streets on the view's deep blue with pins on them.
std::vector<uint32_t> DrawPoisPicture(int width, int height) {
  constexpr uint32_t kGround = 0x103C63;
  constexpr uint32_t kStreet = 0x4F7CA8;
  constexpr uint32_t kPin = 0xE04030;
  constexpr uint32_t kRim = 0xFFFFFF;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), kGround);
  // Does no range check, so every caller must keep x and y inside the picture. The street loops do
  // so by their limits, the pin loops by an explicit test.
  auto at = [&](int x, int y) -> uint32_t& {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Vertical streets are four pixels wide every 80, horizontal ones four wide every 100. The
      // remainder of a negative x - y is negative in C++, so without abs nearly everything below
      // the main diagonal would count as street: x = 0, y = 50 gives -50, which is less than 3.
      // The main diagonal covers differences from -2 to 2 and is five pixels wide. The parallel
      // ones are three wide, as 160 to 162 match but 158 and 159 do not.
      const bool street = (x % 80) < 4 || (y % 100) < 4 || std::abs((x - y) % 160) < 3;
      if (street) at(x, y) = kStreet;
    }
  }
  // Each centre lies on a street crossing: 82 % 80 and 102 % 100 are both 2, the middle of the
  // four-pixel strips. Changing the street spacing means moving the pins too.
  const int pins[][2] = {{82, 102}, {242, 202}, {162, 302}, {322, 102}, {82, 302}};
  for (const auto& pin : pins) {
    for (int y = pin[1] - 14; y <= pin[1] + 14; ++y) {
      for (int x = pin[0] - 14; x <= pin[0] + 14; ++x) {
        // Pins near or beyond the edge are clipped, so a picture smaller than 400 x 400 loses some
        // of them but is never written outside its buffer.
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const int d2 = (x - pin[0]) * (x - pin[0]) + (y - pin[1]) * (y - pin[1]);
        // A disc of radius 10 whose rim starts at radius 8: an offset of 7 gives 49 and the pin
        // colour, an offset of 8 gives 64 and the rim.
        if (d2 <= 100) at(x, y) = d2 >= 64 ? kRim : kPin;
      }
    }
  }
  return pixels;
}

}  // namespace

void AddPoiResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_DIALOG, kIddPoiAction, PoiActionTemplate());
  // Type and name are both strings here, not numbers as for the dialog. The size passed to
  // EncodeGif must equal the one the picture is drawn with.
  catalog.AddResource(platform::ResourceName(kGifType), platform::ResourceName(kPoisViewPictureName),
                      EncodeGif(400, 400, DrawPoisPicture(400, 400)));
  // Ids the viewer carries too keep its wording.
  const struct {
    WORD id;
    const char* german;
    const char* english;
  } kTexts[] = {
      {kIdsPoiHeading, "SONDERZIELE", "POINTS OF INTEREST"},
      {kIdsPoiNoConnection, "RAPI-Initialisierung fehlgeschlagen", "The handheld does not answer"},
      {kIdsPoiDeleteQuestion, "Wollen Sie die Karte \"%s\"", "Do you really want to delete"},
      {kIdsPoiDeleteQuestion2, "wirklich löschen?", "the map?"},
      {kIdsPoiDeleteCaption, "Löschen", "Delete"},
      {kIdsPoiCreateFolder, "Erstelle Verzeichnis \"%s\"", "Making the folder \"%s\""},
      {kIdsPoiTransferFailed, "Fehler bei Übertragung der Karte \"%s\"", "The transfer of the map \"%s\" failed"},
      {kIdsPoiTransferDone, "Karte %s erfolgreich übertragen", "Map %s transferred"},
      {kIdsPoiFolderExists, "Der Ordner \"%s\"", "The folder \"%s\""},
      {kIdsPoiOverwriteQuestion, "existiert bereits. Überschreiben?", "exists already. Overwrite?"},
      {kIdsPoiOverwriteCaption, "Überschreiben", "Overwrite"},
      {kIdsPoiQuestionTitle, "Frage", "Question"},
      {kIdsPoiDoneTitle, "Fertig", "Done"},
      {kIdsPoiDeleteFailed, "Die Karte %s konnte nicht gelöscht werden.", "The map %s could not be deleted."},
      {kIdsPoiDeleteButton, "KARTE LÖSCHEN", "DELETE MAP"},
      {kIdsPoiTransferButton, "KARTE ÜBERTRAGEN", "TRANSFER MAP"},
  };
  // An id that another contribution fills with different wording ends up in the catalog's errors,
  // and make_desktop_pictures then stops before writing a bundle.
  for (const auto& text : kTexts) catalog.AddText(text.id, text.german, text.english);
}

}  // namespace desktop_resources
