// The export tool's resources (loxbridgezed_resources.h).
#include "desktop/resources/loxbridgezed_resources.h"

#include <cstdlib>

#include "desktop/resources/gif_writer.h"
#include "desktop/resources/kit_resources.h"
#include "desktop/resources/poi_resources.h"
#include "desktop/resources/route_resources.h"
#include "platform/controls/dialog_template.h"
#include "platform/gdi/pictures.h"

namespace desktop_resources {
namespace {

// Adds the export tool's resources to the catalog: dialog templates for three panels, the main
// menu's button pictures, two backgrounds and the German and English texts.
// AddLoxbridgeZedResources builds them in one call and brings in the point-of-interest and route
// resources through their own functions. The pictures are computed pixel by pixel without GDI, so
// the colours here are 0x00RRGGBB values and not COLORREFs. Button pictures become bitmap
// resources through DibResource, backgrounds become GIFs through EncodeGif.
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kPanel = 0x5C7EAB;  // the panels' colour
constexpr uint32_t kDeep = 0x2E4A73;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// DS_CONTROL lets a panel sit inside another window as a child dialog, with the Tab key passing
// through its controls. WS_VISIBLE is left out on purpose of the style, so a panel stays hidden
// until it is shown, while its controls carry the flag through kChild.
constexpr DWORD kPanelStyle = WS_CHILD | DS_CONTROL;

// EncodeBmp receives only a pointer, so the caller must pass exactly the width and height the
// pixels were made for. A failed encoding gives an empty resource.
std::vector<uint8_t> DibResource(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> file;
  if (!platform::EncodeBmp(pixels.data(), width, height, 24, file) || file.size() <= 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// Positions in the main menu's template do not matter: the view places its controls when it is sized.
std::vector<uint8_t> MainMenuTemplate() {
  platform::DialogTemplateBuilder b(kPanelStyle, 0, 0, 380, 260);
  b.Font(8, u"MS Sans Serif");
  const DWORD button = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD edit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  // The order of the items is the order in which the Tab key visits them, so a new control belongs
  // where its turn should come. The buttons with an empty caption are the ones for pictures and
  // small symbols.
  b.Item(kDialogClassButton, u"", kIdcViewer, button, 0, 0, 27, 27)
      .Item(kDialogClassButton, u"", kIdcAreaMode, button, 0, 30, 27, 27)
      .Item(kDialogClassButton, u"", kIdcRouteMode, button, 0, 60, 27, 27)
      .Item(kDialogClassEdit, u"", kIdcCustomMapsEdit, edit, 0, 90, 100, 10)
      .Item(kDialogClassButton, u"Ausw\u00e4hlen", kIdcChooseCustomMaps, button, 110, 90, 49, 14)
      .Item(kDialogClassEdit, u"", kIdcBaseMapEdit, edit, 0, 110, 100, 10)
      .Item(kDialogClassButton, u"Ausw\u00e4hlen", kIdcChooseBaseMap, button, 110, 110, 49, 14)
      .Item(kDialogClassButton, u"BEENDEN", kIdcExit, button, 200, 230, 89, 14)
      .Item(kDialogClassButton, u"", kIdcAbout, button, 300, 0, 14, 14)
      .Item(kDialogClassButton, u"", kIdcMainMenuHelp, button, 320, 0, 14, 14)
      .Item(kDialogClassButton, u"", kIdcPoiMode, button, 0, 130, 27, 27)
      .Item(kDialogClassEdit, u"", kIdcPoiFolderEdit, edit, 0, 160, 100, 10)
      .Item(kDialogClassButton, u"Ausw\u00e4hlen", kIdcChoosePoiFolder, button, 110, 160, 49, 14);
  // The position in this list fixes the control id: ENGLISH, at index 1, gets kIdcLanguageFirst +
  // 1. A new language goes at the end, together with a higher kIdcLanguageCount, so that the
  // existing ids keep their meaning; a count above the number of names would leave null captions.
  const char16_t* const languages[kIdcLanguageCount] = {u"DEUTSCH", u"ENGLISH", u"FRANCAIS",
                                                          u"ITALIANO", u"ESPANOL", u"NEDERLANDS"};
  for (int i = 0; i < kIdcLanguageCount; ++i) {
    // Each button is 40 units wide and starts 42 after the one before, which leaves gaps of 2: the
    // third begins at 84 and ends at 124.
    b.Item(kDialogClassButton, languages[i], static_cast<WORD>(kIdcLanguageFirst + i), button,
           static_cast<short>(i * 42), 240, 40, 13);
  }
  return b.Bytes();
}

std::vector<uint8_t> StdMapsActionTemplate() {
  platform::DialogTemplateBuilder b(kPanelStyle, 0, 0, 187, 237);
  // The button fills the panel's lower right corner: 116 + 71 is the width 187, and 221 + 16 is
  // the height 237. Its id is the same as that of the main menu button in the area panel, so one
  // command id stands for going back from either.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassButton, u"Hauptmen\u00fc", kIdcMainMenu, kChild | WS_TABSTOP | BS_PUSHBUTTON, 116, 221, 71, 16);
  return b.Bytes();
}

std::vector<uint8_t> AreaActionTemplate() {
  platform::DialogTemplateBuilder b(kPanelStyle, 0, 0, 187, 300);
  const DWORD button = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  // The name field is multiline but lacks ES_WANTRETURN, so Enter in it does not start a new line
  // but presses the dialog's default button. That is the last item, kIdcAreaEnter: without
  // WS_VISIBLE and WS_TABSTOP it is neither seen nor reached with Tab, and serves to turn the
  // Enter key into a command of its own.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassButton, u"automatisch berechnen", kIdcAreaAutoEstimate,
            kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 20, 90, 110, 12)
      .Item(kDialogClassButton, u"Berechnen", kIdcAreaEstimate, button, 120, 90, 50, 12)
      .Item(kDialogClassEdit, u"", kIdcAreaName,
            kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL, 12, 150, 130, 13)
      .Item(kDialogClassButton, u"KARTE ERZEUGEN", kIdcAreaExport, button, 12, 170, 119, 18)
      .Item(kDialogClassButton, u"HAUPTMEN\u00dc", kIdcMainMenu, button, 120, 280, 61, 18)
      .Item(kDialogClassButton, u"", kIdcAreaHelp, button, 165, 2, 18, 18)
      .Item(kDialogClassButton, u"KilFocus", kIdcAreaEnter, WS_CHILD | BS_DEFPUSHBUTTON, 0, 0, 10, 10);
  return b.Bytes();
}

// A plain picture for the panels' backgrounds: the panel colour with a thin frame of the deep blue.
std::vector<uint32_t> DrawBackground(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), kPanel);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The frame is two pixels thick on each side: at a width of 760 it takes the columns 0, 1,
      // 758 and 759. The picture thus has two colours, far below the limit of EncodeGif.
      if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) pixels[static_cast<size_t>(y * width + x)] = kDeep;
    }
  }
  return pixels;
}

}  // namespace

std::vector<uint32_t> DrawMainMenuButton(WORD id) {
  // A round tile: the state shows in its brightness (normal, hover lighter, pressed darker) and the button in its
  // mark (a bar for each mode button, a dot for the small ones).
  int state = 0;
  int kind = 0;
  const WORD* const sets[5] = {kIdbViewer, kIdbAreaMode, kIdbRouteMode, kIdbAbout, kIdbHelp};
  // The place of an id in its set is the state: 0 normal, 1 hover, 2 pressed. The place of the set
  // is the kind: 0 to 2 are the large mode buttons, 3 and 4 the small ones, and the tests on
  // `kind` below rely on this order. An id found in no set is drawn as the normal viewer button.
  for (int s = 0; s < 5; ++s) {
    for (int i = 0; i < 3; ++i) {
      if (sets[s][i] == id) {
        kind = s;
        state = i;
      }
    }
  }
  const int n = kind >= 3 ? kSmallButtonSize : kModeButtonSize;
  const uint32_t faces[3] = {0x3D6699, 0x5C8CC8, 0x24406A};
  // Pixels outside the disc keep this magenta, the key colour that the kit's arrows also use for
  // transparency.
  std::vector<uint32_t> pixels(static_cast<size_t>(n * n), kMagenta);
  const int c = n / 2;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Comparing squared distances from the centre avoids a square root, so each radius below is
      // squared as well.
      const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
      uint32_t& p = pixels[static_cast<size_t>(y * n + x)];
      // The disc ends one pixel short of c, and its outer band is a white ring. With c = 20,
      // squared distances up to 361 lie in the disc, those from 289 on are white, and smaller ones
      // take the colour of the state.
      if (d2 <= (c - 1) * (c - 1)) p = d2 >= (c - 3) * (c - 3) ? kWhite : faces[state];
      // The bar of a mode button is five rows high and moves with the kind: its middle row is c -
      // 8 for the viewer, c for the area and c + 8 for the route. The small buttons get a dot of
      // radius 3. The mark is painted last, so it covers the face.
      const bool mark = kind >= 3 ? d2 <= 9 : (std::abs(y - c - (kind - 1) * 8) <= 2 && std::abs(x - c) <= c / 2);
      if (mark) p = kWhite;
    }
  }
  return pixels;
}

void AddLoxbridgeZedResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_DIALOG, kIddMainMenu, MainMenuTemplate());
  catalog.AddResource(RT_DIALOG, kIddStdMapsAction, StdMapsActionTemplate());
  catalog.AddResource(RT_DIALOG, kIddAreaAction, AreaActionTemplate());
  // The point-of-interest resources enter the catalog through this call and not through
  // Contributors.
  AddPoiResources(catalog);
  for (const WORD* set : {kIdbViewer, kIdbAreaMode, kIdbRouteMode, kIdbAbout, kIdbHelp}) {
    for (int i = 0; i < 3; ++i) {
      // This choice of size must match the one in DrawMainMenuButton, because DibResource
      // describes the pixels with the n passed here. A new small button needs a change in both
      // places.
      const int n = set == kIdbAbout || set == kIdbHelp ? kSmallButtonSize : kModeButtonSize;
      catalog.AddResource(RT_BITMAP, set[i], DibResource(DrawMainMenuButton(set[i]), n, n));
    }
  }
  // The size stands in both calls and must be the same: EncodeGif returns an empty picture when
  // the number of pixels differs from width times height.
  catalog.AddResource(platform::ResourceName(kGifType), platform::ResourceName(kMainMenuPictureName),
                      EncodeGif(760, 523, DrawBackground(760, 523)));
  catalog.AddResource(platform::ResourceName(kGifType), platform::ResourceName(kPanelRightPictureName),
                      EncodeGif(352, 600, DrawBackground(352, 600)));

  // In each AddText call the German text comes first and the English one second.
  catalog.AddText(kIdrMainFrame, "LoxbridgeZed", "LoxbridgeZed");
  catalog.AddText(kIdsAppName, "LoxbridgeZed", "LoxbridgeZed");
  catalog.AddText(kIdsTitle, "LoxbridgeZed 2.0", "LoxbridgeZed 2.0");
  catalog.AddText(kIdsAboutCaption, "Über LoxbridgeZed", "About LoxbridgeZed");
  catalog.AddText(kIdsAboutLine1, "Schneidet Karten aus der Basiskarte für den Handheld.",
                  "Cuts maps for the handheld out of the base map.");
  catalog.AddText(kIdsAboutLine2, "Eigene Karten, Routen mit Korridor und Sonderziele.",
                  "Custom maps, routes with a corridor and points of interest.");
  catalog.AddText(kIdsExportFailed, "Export fehlgeschlagen.", "Export failed.");
  // This text and the next form one sentence over two lines. The placeholders must be of the same
  // kind and order in both languages, because the same arguments fill whichever text is chosen.
  catalog.AddText(kIdsFolderLine, "Der Ordner \"%s\"", "The folder \"%s\"");
  catalog.AddText(kIdsNotCreated, "konnte nicht erstellt werden.", "could not be created.");
  catalog.AddText(kIdsMarkFirst, "Bitte markieren Sie erst ein Gebiet.", "Please mark an area first.");
  catalog.AddText(kIdsDoneCaption, "Der Export der Karte ist abgeschlossen.", "The map has been exported.");
  catalog.AddText(kIdsDoneLine1, "Sie können jetzt die neue Karte auf den Pocket PC",
                  "You can now transfer the new map to the Pocket PC");
  catalog.AddText(kIdsDoneLine2, "übertragen oder weitere Karten exportieren", "or export further maps");
  catalog.AddText(kIdsDoneLine4, "Wollen Sie die Karte jetzt auf den Pocket PC übertragen?",
                  "Do you want to transfer the map to the Pocket PC now?");
  catalog.AddText(kIdsDoneTitle, "Wie wollen Sie fortfahren?", "How do you want to go on?");
  catalog.AddText(kIdsNoSpaceLine1, "Es ist nicht genug temporärer Speicherplatz", "There is not enough temporary space");
  catalog.AddText(kIdsNoSpaceLine2, "in %s verfügbar.", "available in %s.");
  catalog.AddText(kIdsNoSpaceLine3, "Für den Export des gewählten Ausschnitts werden ca %.0f MB",
                  "Exporting the chosen area needs about %.0f MB");
  catalog.AddText(kIdsNoSpaceLine4, "freier Speicher benötigt.", "of free space.");
  catalog.AddText(kIdsExportImpossible, "Export nicht möglich.", "Export not possible.");
  catalog.AddText(kIdsTooLargeLine1, "Der zum Export ausgewählte Bereich  ist zu groß.",
                  "The area chosen for the export is too large.");
  catalog.AddText(kIdsTooLargeLine2, "Berechnete Größe: %.1f MB.", "Calculated size: %.1f MB.");
  catalog.AddText(kIdsTooLargeLine3, "Maximale erlaubte Größe: %1.fMB.", "Largest size allowed: %1.fMB.");
  catalog.AddText(kIdsCopyTitle, "Karte wird kopiert", "Copying the map");
  catalog.AddText(kIdsTimeCaption, "Exportdauer", "Export time");
  // The blank at the end of this and the next two texts separates them from the time that follows,
  // so it must survive a translation.
  catalog.AddText(kIdsElapsed, "Vergangen: ", "Elapsed: ");
  catalog.AddText(kIdsEstimatedLess, "Geschätzt: Weniger als ", "Estimated: less than ");
  catalog.AddText(kIdsEstimatedMore, "Geschätzt: Mehr als ", "Estimated: more than ");
  catalog.AddText(kIdsSeconds, "Sekunden", "seconds");
  catalog.AddText(kIdsMinutes, "Minuten", "minutes");
  catalog.AddText(kIdsHour, "Stunde", "hour");
  catalog.AddText(kIdsExportTotal, "Gesamt", "Total");
  catalog.AddText(kIdsExportStep, "Teilschritt", "Step");
  // The part's number comes before the total in both languages; a wording that swapped them would
  // show the numbers the wrong way round.
  catalog.AddText(kIdsExportStepFormat, "Abschnitt %d von %d", "Part %d of %d");
  catalog.AddText(kIdsExportCancelQuestion, "Wollen Sie wirklich abbrechen?", "Do you really want to cancel?");

  catalog.AddText(kIdsNameExists, "Unter diesem Namen gibt es schon eine Karte.", "A map of this name exists already.");
  catalog.AddText(kIdsFolderHeading, "Ordner ungültig", "Folder not usable");
  catalog.AddText(kIdsCustomMapsFolder, "Der Ordner für eigene Karten fehlt oder ist schreibgeschützt:",
                  "The folder for custom maps is missing or read-only:");
  catalog.AddText(kIdsBaseMapFolder, "Der Ordner enthält keine Basiskarte:", "The folder holds no base map:");
  catalog.AddText(kIdsFolderHint, "Bitte wählen Sie einen anderen Ordner.", "Please choose another folder.");
  // Language names are written in their own language, so both entries are equal.
  catalog.AddText(kIdsDutch, "NEDERLANDS", "NEDERLANDS");
  // These two lists and kIdsMainMenuLabels run in parallel: index 7 pairs "GEBIET AUSWÄHLEN" with
  // "SELECT AN AREA" under the eighth id. A label added or moved in one must be added or moved in
  // all three, and the 12 in the loop must follow. Indices 2 and 4 hold the same words under
  // separate ids, so either can change alone.
  const char* const german_labels[12] = {"HAUPTMENÜ", "KARTEN VERWALTEN", "Eigene Karten ansehen und übertragen",
                                         "EIGENE KARTEN", "Eigene Karten ansehen und übertragen",
                                         "NEUE KARTE ERSTELLEN", "Wählen Sie, wie die Karte ausgeschnitten wird:",
                                         "GEBIET AUSWÄHLEN", "ROUTE MIT KORRIDOR", "ORDNER FÜR EIGENE KARTEN",
                                         "ORDNER DER BASISKARTE", "ORDNER DER SONDERZIELE"};
  const char* const english_labels[12] = {"MAIN MENU", "MANAGE MAPS", "View and transfer custom maps",
                                          "CUSTOM MAPS", "View and transfer custom maps", "CREATE A NEW MAP",
                                          "Choose how the map is cut out:", "SELECT AN AREA", "ROUTE WITH CORRIDOR",
                                          "FOLDER OF CUSTOM MAPS", "FOLDER OF THE BASE MAP",
                                          "FOLDER OF POINTS OF INTEREST"};
  for (int i = 0; i < 12; ++i) catalog.AddText(kIdsMainMenuLabels[i], german_labels[i], english_labels[i]);

  catalog.AddText(kIdsAreaTitle, "GEBIET", "AREA");
  catalog.AddText(kIdsAreaInfo, "Informationen zum gewählten Gebiet", "About the marked area");
  catalog.AddText(kIdsAreaSizePrefix, "Kartengröße:", "Map size:");
  catalog.AddText(kIdsAreaEstimatePrefix, "Max. Datenmenge:", "Largest amount of data:");
  catalog.AddText(kIdsAreaUnknown, "unbekannt", "unknown");
  // This caption and those of the estimate, create and main menu buttons also stand in German in
  // AreaActionTemplate. The template has room for one language, so the catalog holds the pair;
  // change a German wording in both places.
  catalog.AddText(kIdsAreaAutoEstimate, "automatisch berechnen", "estimate automatically");
  catalog.AddText(kIdsAreaNamePrompt, "Geben Sie einen Namen für die Karte ein:", "Enter a name for the map:");
  catalog.AddText(kIdsAreaEstimate, "Berechnen", "Estimate");
  catalog.AddText(kIdsCreateMap, "KARTE ERZEUGEN", "CREATE MAP");
  catalog.AddText(kIdsMainMenu, "HAUPTMENÜ", "MAIN MENU");
  catalog.AddText(kIdsAreaNameMissing, "Bitte geben Sie einen Namen für die Karte ein!", "Please enter a name for the map!");
  // The route resources likewise come in here, so whoever adds the export tool's resources gets
  // them too.
  AddRouteResources(catalog);
}

}  // namespace desktop_resources
