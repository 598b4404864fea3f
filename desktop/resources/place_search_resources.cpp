// The place search dialog's resources (place_search_resources.h).
#include "desktop/resources/place_search_resources.h"

#include <cstdlib>

#include "platform/controls/controls.h"
#include "platform/controls/dialog_template.h"
#include "platform/gdi/pictures.h"

namespace desktop_resources {
namespace {

// Base of the visible controls below. The hidden ones spell out WS_CHILD without it, because
// adding kChild would bring WS_VISIBLE back.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// For the combo boxes that accept typing. CBS_AUTOHSCROLL lets the text run past the edge of the
// edit field. The drop-down kind is not included, so each item adds CBS_DROPDOWN itself.
constexpr DWORD kCombo = kChild | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL;

std::vector<uint8_t> PlaceSearchTemplate() {
  // Positions are set in pixels when the dialog starts; the template's only give the order and the kinds.
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 322, 206, u"Dialog");
  b.Font(8, u"MS Sans Serif");
  b.Item(kDialogClassStatic, u"Land", kIdcSearchCountryLabel, kChild, 16, 10, 100, 8);
  // CBS_DROPDOWNLIST allows picking but no typing. CBS_SORT orders the entries by text, so an
  // entry's index need not match the order in which it was added. The category list further down
  // has no CBS_SORT and keeps its insertion order.
  b.Item(u"ComboBox", u"", kIdcSearchCountry, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 16, 20,
         130, 70);
  b.Item(kDialogClassStatic, u"Ziel", kIdcSearchTownLabel, kChild, 16, 40, 100, 8);
  b.Item(u"ComboBox", u"", kIdcSearchTown, kCombo | CBS_DROPDOWN, 16, 50, 130, 70);
  b.Item(kDialogClassStatic, u"Details:", kIdcSearchDetailsLabel, kChild, 16, 76, 100, 8);
  // WS_GROUP opens the radio group, which runs on in template order until the next control with
  // that style. The later mode buttons carry none, so checking one of them clears the others. A
  // WS_GROUP set on a control in between would split the choice.
  b.Item(kDialogClassButton, u"Stra\u00dfe", kIdcSearchStreetMode, kChild | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP,
         165, 10, 100, 10);
  b.Item(u"ComboBox", u"", kIdcSearchStreet, kCombo | CBS_DROPDOWN, 176, 20, 130, 70);
  b.Item(kDialogClassStatic, u"Nr.", kIdcSearchNumberLabel, WS_CHILD | WS_VISIBLE, 243, 39, 16, 8);
  // The template names the cross picture, so that is what the control starts with. The tick is
  // registered under its own id in AddPlaceSearchResources and is not referenced here.
  b.PictureItem(kIdbNumberNotFound, kIdcSearchNumberPicture, kChild | SS_BITMAP, 260, 37, 9, 9);
  b.Item(kDialogClassEdit, u"", kIdcSearchNumber, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 273, 36, 33, 13);
  // Neither visible nor a tab stop, yet still a member of the radio group opened by the street
  // button.
  b.Item(kDialogClassButton, u"", kIdcSearchCrossStreetMode, WS_CHILD | WS_DISABLED | BS_AUTORADIOBUTTON, 165, 56,
         100, 10);
  b.Item(u"ComboBox", u"", kIdcSearchCrossStreet, WS_CHILD | WS_DISABLED | CBS_DROPDOWN, 176, 66, 130, 70);
  b.Item(kDialogClassButton, u"", kIdcSearchHouseNumberMode, WS_CHILD | WS_DISABLED | BS_AUTORADIOBUTTON, 165, 86,
         100, 10);
  b.Item(kDialogClassButton, u"Sonderziel", kIdcSearchPoiMode, kChild | WS_TABSTOP | BS_AUTORADIOBUTTON, 165, 76,
         100, 10);
  b.Item(kDialogClassStatic, u"Kategorie", kIdcSearchCategoryLabel, kChild, 176, 76, 100, 8);
  b.Item(u"ComboBox", u"", kIdcSearchCategory, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 176, 85, 130, 70);
  b.Item(kDialogClassStatic, u"Name", kIdcSearchNameLabel, kChild, 177, 104, 100, 8);
  b.Item(u"ComboBox", u"", kIdcSearchPoiName, kCombo | CBS_DROPDOWN, 176, 113, 130, 70);
  // BS_OWNERDRAW leaves the painting to the parent, which gets WM_DRAWITEM. The system does not
  // draw the caption given here.
  b.Item(kDialogClassButton, u"ANZEIGEN", kIdcSearchShow, kChild | WS_TABSTOP | BS_OWNERDRAW, 36, 163, 83, 17);
  b.Item(kDialogClassButton, u"ROUTENOUNKT SETZEN", kIdcSearchRoutePoint, kChild | WS_TABSTOP | BS_OWNERDRAW, 125,
         163, 83, 17);
  b.Item(kDialogClassButton, u"SCHLIESSEN", kIdcSearchClose, kChild | WS_TABSTOP | BS_OWNERDRAW, 214, 163, 83, 17);
  return b.Bytes();
}

// Encodes the pixels as a 24-bit BMP and cuts off the 14-byte file header, since a bitmap resource
// starts directly with the info header. The result is empty when encoding fails or nothing follows
// the header. The size test also keeps begin() + 14 inside the buffer.
std::vector<uint8_t> DibResource(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> file;
  if (!platform::EncodeBmp(pixels.data(), width, height, 24, file) || file.size() <= 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

}  // namespace

std::vector<uint32_t> DrawNumberPicture(bool found) {
  // A green tick when the number exists, a red cross when it does not, on white.
  constexpr int n = kNumberPictureSize;
  std::vector<uint32_t> pixels(n * n, 0xFFFFFF);
  auto set = [&](int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < n && y < n) pixels[static_cast<size_t>(y * n + x)] = colour;
  };
  // With n = 15 the columns run from 2 to 12, which leaves a margin of two pixels on either side.
  for (int i = 2; i < n - 2; ++i) {
    if (found) {
      // The short stroke falls from y = 7 at column 2 to y = 10 at column 5, then the long one
      // rises from y = 10 at column 6 to y = 4 at column 12. Each column gets a second pixel
      // below, so the tick is two pixels thick.
      const int y = i < 6 ? 7 + (i - 2) : 10 - (i - 6);
      set(i, y, 0x00A000);
      set(i, y + 1, 0x00A000);
    } else {
      set(i, i, 0xE00000);
      set(n - 1 - i, i, 0xE00000);
    }
  }
  return pixels;
}

void AddPlaceSearchResources(ResourceCatalog& catalog) {
  // Control ids need to be unique only within their dialog, so they may repeat numbers of the main
  // menu's controls. Resource and text ids are shared by all contributions to the catalog.
  catalog.AddResource(RT_DIALOG, kIddPlaceSearch, PlaceSearchTemplate());
  catalog.AddResource(RT_BITMAP, kIdbNumberNotFound,
                      DibResource(DrawNumberPicture(false), kNumberPictureSize, kNumberPictureSize));
  catalog.AddResource(RT_BITMAP, kIdbNumberFound,
                      DibResource(DrawNumberPicture(true), kNumberPictureSize, kNumberPictureSize));

  catalog.AddText(kIdsSearchDetails, "Details:", "Details:");
  // The trailing blank is part of the text, unlike in the town's entry below.
  catalog.AddText(kIdsSearchDistrict, "Stadtteil: ", "District: ");
  catalog.AddText(kIdsSearchTown, "Stadt:", "Town:");
  catalog.AddText(kIdsSearchCounty, "Landkreis", "County");
  catalog.AddText(kIdsSearchState, "Bundesland", "State");
  catalog.AddText(kIdsSearchCountry, "Land", "Country");
  catalog.AddText(kIdsSearchTarget, "Ziel", "Place");
  catalog.AddText(kIdsSearchStreet, "Straße", "Street");
  catalog.AddText(kIdsSearchShow, "ANZEIGEN", "SHOW");
  catalog.AddText(kIdsSearchRoutePoint, "ROUTENOUNKT SETZEN", "SET ROUTE POINT");
  catalog.AddText(kIdsSearchClose, "SCHLIESSEN", "CLOSE");
  catalog.AddText(kIdsSearchPoi, "Sonderziel", "Point of interest");
  catalog.AddText(kIdsSearchCategory, "Kategorie", "Category");
  // German has the same word here as for kIdsSearchTarget, but the English texts differ, so the
  // two ids cannot be merged.
  catalog.AddText(kIdsSearchDestination, "Ziel", "Destination");
  catalog.AddText(kIdsSearchName, "Name", "Name");
  catalog.AddText(kIdsSearchNumber, "Nr.", "No.");
}

}  // namespace desktop_resources
