// The route panel's resources (route_resources.h).
#include "desktop/resources/route_resources.h"

#include <cstdlib>

#include "desktop/resources/kit_resources.h"
#include "desktop/resources/loxbridgezed_resources.h"
#include "platform/controls/dialog_template.h"
#include "platform/gdi/pictures.h"

namespace desktop_resources {
namespace {

// Builds the templates of the route panel and its options dialog, draws the panel's button
// pictures pixel by pixel and adds all of it to the catalog with the texts. AddRouteResources
// drives the work: for each picture id DrawRouteButton finds shape and state, asks Glyph about the
// pixels of the tile, and DibResource turns the result into bitmap resource bytes. Nothing is kept
// between calls.
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

// An RT_BITMAP resource is a BMP file without its 14-byte file header, so the encoded file is cut
// there and starts with the info header. If encoding fails or yields no more than that header, the
// result is empty.
std::vector<uint8_t> DibResource(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> file;
  if (!platform::EncodeBmp(pixels.data(), width, height, 24, file) || file.size() <= 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// Positions in the template do not matter: the panel places its controls in pixels when it is first shown.
std::vector<uint8_t> RouteActionTemplate() {
  // WS_CHILD with DS_CONTROL makes this a page inside another window, whose controls take part in
  // the parent dialog's Tab order.
  platform::DialogTemplateBuilder b(WS_CHILD | DS_CONTROL, 0, 0, 187, 300);
  // The order of the items is also their Tab order. The list is owner-drawn but has
  // LBS_HASSTRINGS, so it still stores the row strings itself. The width and name edits are
  // multiline without ES_WANTRETURN, so Enter presses the default button instead of breaking the
  // line; that button is the last item. It, the reset button and the place search button lack
  // WS_VISIBLE and start hidden.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassListBox, u"", kIdcRouteList,
            kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                LBS_NOINTEGRALHEIGHT,
            2, 45, 156, 70)
      .Item(kDialogClassButton, u"", kIdcRouteUp, kButton, 160, 45, 15, 17)
      .Item(kDialogClassButton, u"", kIdcRouteDelete, kButton, 160, 63, 15, 17)
      .Item(kDialogClassButton, u"", kIdcRouteShowPoint, kButton, 160, 80, 15, 17)
      .Item(kDialogClassButton, u"", kIdcRouteDown, kButton, 160, 97, 15, 17)
      .Item(kDialogClassButton, u"ROUTENOPTIONEN", kIdcRouteOptions, kButton, 12, 140, 95, 14)
      .Item(kDialogClassEdit, u"", kIdcRouteWidth, kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL,
            84, 156, 19, 10)
      .Item(kDialogClassButton, u"", kIdcRouteWidthUp, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 103, 156, 5, 5)
      .Item(kDialogClassButton, u"", kIdcRouteWidthDown, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 103, 161, 5, 5)
      .Item(kDialogClassButton, u"KORRIDOR ANZEIGEN", kIdcRouteShowCorridor, kButton, 12, 170, 95, 14)
      .Item(kDialogClassEdit, u"", kIdcRouteName, kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL, 12,
            233, 104, 10)
      .Item(kDialogClassButton, u"KARTE ERZEUGEN", kIdcRouteExport, kButton, 12, 246, 95, 14)
      .Item(kDialogClassButton, u"HAUPTMEN\u00dc", kIdcMainMenu, kButton, 120, 280, 61, 18)
      .Item(kDialogClassButton, u"", kIdcRouteHelp, kButton, 165, 2, 18, 18)
      .Item(kDialogClassButton, u"Nr.", kIdcRouteHeaderFirst, kButton, 2, 36, 10, 9)
      .Item(kDialogClassButton, u"Adresse", kIdcRouteHeaderFirst + 1, kButton, 12, 36, 79, 9)
      .Item(kDialogClassButton, u"Dauer", kIdcRouteHeaderFirst + 2, kButton, 91, 36, 29, 9)
      .Item(kDialogClassButton, u"Radius", kIdcRouteHeaderFirst + 3, kButton, 122, 36, 27, 9)
      .Item(kDialogClassButton, u"Gesamt:", kIdcRouteHeaderFirst + 4, kButton, 2, 116, 78, 14)
      .Item(kDialogClassEdit, u"", kIdcRouteTotals,
            kChild | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_CENTER, 81, 116, 39, 13)
      .Item(kDialogClassButton, u"", kIdcRoutePlaceSearch, WS_CHILD | BS_PUSHBUTTON, 12, 15, 18, 17)
      .Item(kDialogClassButton, u"Reset", kIdcRouteReset, WS_CHILD | BS_PUSHBUTTON, 0, 0, 10, 10)
      .Item(kDialogClassButton, u"KilFocus", kIdcRouteEnter, WS_CHILD | BS_DEFPUSHBUTTON, 0, 0, 10, 10);
  return b.Bytes();
}

std::vector<uint8_t> RouteOptionsTemplate() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 170, 110,
                                    u"Routenoptionen");
  // WS_GROUP on the first radio button and again on the first check box closes the radio group
  // between them. Automatic radio buttons clear the others of their own group, so an item put
  // between the two needs care with this style.
  b.Font(8, u"MS Sans Serif")
      .Item(kDialogClassButton, u"schnelle Route", kIdcOptionsFast,
            kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 12, 10, 140, 10)
      .Item(kDialogClassButton, u"kurze Route", kIdcOptionsShort, kChild | BS_AUTORADIOBUTTON, 12, 22, 140, 10)
      .Item(kDialogClassButton, u"Autobahnen vermeiden", kIdcOptionsMotorways,
            kChild | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 12, 42, 140, 10)
      .Item(kDialogClassButton, u"F\u00e4hren vermeiden", kIdcOptionsFerries, kChild | WS_TABSTOP | BS_AUTOCHECKBOX,
            12, 54, 140, 10)
      .Item(kDialogClassButton, u"Mautstra\u00dfen vermeiden", kIdcOptionsTolls,
            kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 12, 66, 140, 10)
      .Item(kDialogClassButton, u"OK", IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 20, 88, 60, 14)
      .Item(kDialogClassButton, u"ABBRECHEN", IDCANCEL, kButton, 90, 88, 60, 14);
  return b.Bytes();
}

// The glyph of a button at (x, y) of a w x h tile: 0 up, 1 delete, 2 show, 3 down, 4 place search.
bool Glyph(int kind, int x, int y, int w, int h) {
  // Shapes are measured from the tile's centre, (14, 17) for 28 x 34. dx has no sign, which
  // mirrors a shape left to right; dy keeps its sign and grows downwards.
  const int cx = w / 2;
  const int cy = h / 2;
  const int dx = std::abs(x - cx);
  const int dy = y - cy;
  switch (kind) {
    // The tip at dy -5 is one pixel wide, and each row below gains one pixel on both sides, up to
    // dx 9 at dy 4.
    case 0: return dy >= -5 && dy <= 4 && dx <= dy + 5;  // a triangle pointing up
    case 3: return dy >= -4 && dy <= 5 && dx <= 5 - dy;  // and down
    // A diagonal cross: a pixel belongs to it where the distances across and down differ by at
    // most one.
    case 1: return std::abs(dx - std::abs(dy)) <= 1 && dx <= 6;
    case 2: {
      // A ring between radius 3 and 6, compared as squares to stay in integers: offset (3, 0)
      // gives 9 and is painted, (2, 2) gives 8 and stays open.
      const int d2 = (x - cx) * (x - cx) + dy * dy;
      return d2 <= 36 && d2 >= 9;
    }
    default: {
      // The ring's centre lies 3 pixels up and left of the tile's, which leaves room for the
      // handle at the lower right. The handle starts at offset (2, 2), which is (5, 5) from the
      // ring's centre; 50 lies between 30 and 64, so the two parts join.
      const int d2 = (x - cx + 3) * (x - cx + 3) + (dy + 3) * (dy + 3);
      const bool ring = d2 <= 64 && d2 >= 30;
      const bool handle = x - cx >= 2 && x - cx <= 9 && std::abs((x - cx) - dy) <= 1;
      return ring || handle;
    }
  }
}

}  // namespace

std::vector<uint32_t> DrawRouteButton(WORD id, int* width, int* height) {
  // A rounded tile whose brightness gives the state (normal, hover lighter, pressed darker), with a white glyph.
  const WORD* const sets[5] = {kIdbRouteUp, kIdbRouteDelete, kIdbRouteShow, kIdbRouteDown, kIdbRoutePlaceSearch};
  int kind = -1;
  int state = 0;
  // The row of the match becomes the glyph number and the column the state, so the order of the
  // sets must agree with the cases in Glyph. Id 309 is the second entry of the delete set and
  // gives kind 1, state 1.
  for (int s = 0; s < 5; ++s) {
    for (int i = 0; i < 3; ++i) {
      if (sets[s][i] == id) {
        kind = s;
        state = i;
      }
    }
  }
  // Leaves before the sizes are written, so for an unknown id the caller's width and height keep
  // their values.
  if (kind < 0) return {};
  const int w = kind == 4 ? kPlaceSearchButtonSize : kRouteButtonWidth;
  const int h = kind == 4 ? kPlaceSearchButtonSize : kRouteButtonHeight;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  const uint32_t faces[3] = {0x3D6699, 0x5C8CC8, 0x24406A};
  // Everything starts as magenta, the transparent colour. The loops skip the outermost pixels, so
  // a one-pixel transparent frame remains around the tile.
  std::vector<uint32_t> pixels(static_cast<size_t>(w * h), kMagenta);
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      // Rounds the tile by leaving a 2 x 2 block in each corner magenta: at width 28 these are
      // columns 1 and 2 on the left, 25 and 26 on the right.
      const bool corner = (x < 3 || x >= w - 3) && (y < 3 || y >= h - 3);
      if (corner) continue;
      pixels[static_cast<size_t>(y * w + x)] = Glyph(kind, x, y, w, h) ? kWhite : faces[state];
    }
  }
  return pixels;
}

// The results of the Add calls are not looked at here; an id that clashes with another part's
// shows up in the catalog's Errors().
void AddRouteResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_DIALOG, kIddRouteAction, RouteActionTemplate());
  catalog.AddResource(RT_DIALOG, kIddRouteOptions, RouteOptionsTemplate());
  for (const WORD* set : {kIdbRouteUp, kIdbRouteDelete, kIdbRouteShow, kIdbRouteDown, kIdbRoutePlaceSearch}) {
    for (int i = 0; i < 3; ++i) {
      int w = 0;
      int h = 0;
      // The size comes back from the drawing, because the place search button is 34 x 34 and the
      // others are 28 x 34.
      const std::vector<uint32_t> pixels = DrawRouteButton(set[i], &w, &h);
      catalog.AddResource(RT_BITMAP, set[i], DibResource(pixels, w, h));
    }
  }

  catalog.AddText(kIdsRouteHeading, "KORRIDOR", "CORRIDOR");
  // The header texts reuse their controls' ids, here 1064 to 1067, so moving kIdcRouteHeaderFirst
  // moves the text ids too.
  catalog.AddText(kIdcRouteHeaderFirst + 1, "Adresse", "Address");
  catalog.AddText(kIdcRouteHeaderFirst + 2, "Dauer", "Duration");
  catalog.AddText(kIdcRouteHeaderFirst + 3, "Radius", "Radius");
  catalog.AddText(kIdcRouteHeaderFirst + 4, "Gesamt:", "Total:");
  catalog.AddText(kIdcRouteOptions, "ROUTENOPTIONEN", "ROUTE OPTIONS");
  catalog.AddText(kIdsRouteWidthLabel, "Korridorbreite:", "Corridor width:");
  catalog.AddText(kIdcRouteShowCorridor, "KORRIDOR ANZEIGEN", "SHOW CORRIDOR");
  catalog.AddText(kIdsRouteSizeCaption, "Informationen zum Korridor", "About the corridor");
  catalog.AddText(kIdsRouteTooFewPoints, "Eine Route braucht mindestens zwei Routenpunkte.",
                  "A route needs at least two route points.");
  catalog.AddText(kIdsRouteTipUp, "Routenpunkt nach oben", "Move the route point up");
  catalog.AddText(kIdsRouteTipDown, "Routenpunkt nach unten", "Move the route point down");
  catalog.AddText(kIdsRouteTipShow, "Routenpunkt auf der Karte zeigen", "Show the route point on the map");
  catalog.AddText(kIdsRouteTipDelete, "Routenpunkt löschen", "Delete the route point");

  // Unlike the header texts, these have ids apart from their controls: the fast route text is
  // 61259, its radio button 1105.
  catalog.AddText(kIdsOptionsTitle, "Routenoptionen", "Route options");
  catalog.AddText(kIdsOptionsFast, "schnelle Route", "fast route");
  catalog.AddText(kIdsOptionsShort, "kurze Route", "short route");
  catalog.AddText(kIdsOptionsMotorways, "Autobahnen vermeiden", "avoid motorways");
  catalog.AddText(kIdsOptionsFerries, "Fähren vermeiden", "avoid ferries");
  catalog.AddText(kIdsOptionsTolls, "Mautstraßen vermeiden", "avoid toll roads");
}

}  // namespace desktop_resources
