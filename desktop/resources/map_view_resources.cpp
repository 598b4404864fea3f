// The map view's and the route corridor's resources (map_view_resources.h).
#include "desktop/resources/map_view_resources.h"

#include <cstdlib>

#include "platform/gdi/pictures.h"
#include "platform/kernel/module.h"

namespace desktop_resources {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kRed = 0xFF0000;

// A bitmap resource: the DIB of a BMP file without its 14-byte file header.
std::vector<uint8_t> DibResource(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> file;
  if (!platform::EncodeBmp(pixels.data(), width, height, 24, file) || file.size() <= 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

}  // namespace

std::vector<uint32_t> DrawCorridorPattern() {
  // Diagonal stripes two pixels wide every four: under the masking paint the map stays readable through the band.
  std::vector<uint32_t> pixels(kCorridorPatternSize * kCorridorPatternSize, kWhite);
  for (int y = 0; y < kCorridorPatternSize; ++y) {
    for (int x = 0; x < kCorridorPatternSize; ++x) {
      if ((x + y) % 4 < 2) pixels[static_cast<size_t>(y * kCorridorPatternSize + x)] = kCorridorStripePixel;
    }
  }
  return pixels;
}

std::vector<uint32_t> DrawRouteMarker() {
  // A red pin with a black rim on a transparent ground: a disc on a short stem whose tip is the point.
  constexpr int n = kRouteMarkerSize;
  std::vector<uint32_t> pixels(n * n, kMagenta);
  const int cx = n / 2;
  const int cy = 8;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      uint32_t& p = pixels[static_cast<size_t>(y * n + x)];
      if (d2 <= 36) p = d2 >= 25 ? kBlack : kRed;
      if (y > cy + 6 && std::abs(x - cx) <= (n - 1 - y) / 4) p = kBlack;
    }
  }
  return pixels;
}

std::vector<uint32_t> DrawCursor(WORD id) {
  // Simple shapes on white: the host shows cursors as state, the pictures only tell the tools apart in saved windows.
  constexpr int n = kCursorSize;
  std::vector<uint32_t> pixels(n * n, kWhite);
  auto set = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < n && y < n) pixels[static_cast<size_t>(y * n + x)] = kBlack;
  };
  switch (id) {
    case kIdcPanCursor:
    case kIdcPanningCursor:  // a cross of four arrows; the panning one filled in the middle
      for (int i = 4; i < n - 4; ++i) {
        set(i, n / 2);
        set(n / 2, i);
      }
      if (id == kIdcPanningCursor) {
        for (int y = n / 2 - 4; y <= n / 2 + 4; ++y) {
          for (int x = n / 2 - 4; x <= n / 2 + 4; ++x) set(x, y);
        }
      }
      break;
    case kIdcBusyCursor:  // an hourglass
      for (int i = 6; i < n - 6; ++i) {
        set(i, 6);
        set(i, n - 7);
        set(i, i);
        set(n - 1 - i, i);
      }
      break;
    default:  // the route point cursor: cross hairs with a gap at the point
      for (int i = 2; i < n - 2; ++i) {
        if (std::abs(i - n / 2) > 3) {
          set(i, n / 2);
          set(n / 2, i);
        }
      }
      break;
  }
  return pixels;
}

void AddMapViewResources(ResourceCatalog& catalog) {
  catalog.AddResource(RT_BITMAP, kIdbCorridorPattern,
                      DibResource(DrawCorridorPattern(), kCorridorPatternSize, kCorridorPatternSize));
  catalog.AddResource(RT_BITMAP, kIdbRouteMarker, DibResource(DrawRouteMarker(), kRouteMarkerSize, kRouteMarkerSize));
  for (WORD cursor : {kIdcRoutePointCursor, kIdcPanCursor, kIdcPanningCursor, kIdcBusyCursor}) {
    catalog.AddResource(RT_CURSOR, cursor, DibResource(DrawCursor(cursor), kCursorSize, kCursorSize));
  }

  catalog.AddText(kIdsMoveUp, "Karte nach oben bewegen", "Move the map up");
  catalog.AddText(kIdsMoveDown, "Karte nach unten bewegen", "Move the map down");
  catalog.AddText(kIdsMoveLeft, "Karte nach links bewegen", "Move the map left");
  catalog.AddText(kIdsMoveRight, "Karte nach rechts bewegen", "Move the map right");
  catalog.AddText(kIdsPanTool, "Karte verschieben", "Pan the map");
  catalog.AddText(kIdsMarkTool, "Gebiet markieren", "Mark an area");
  catalog.AddText(kIdsZoomTool, "Ausschnitt vergrößern", "Zoom to a rectangle");
  catalog.AddText(kIdsRoutePointTool, "Routenpunkte setzen", "Set route points");
  catalog.AddText(kIdsZoomIn, "In die Karte zoomen", "Zoom in");
  catalog.AddText(kIdsZoomOut, "Aus der Karte zoomen", "Zoom out");
  catalog.AddText(kIdsZoomToArea, "Gewähltes Gebiet vergrößern", "Zoom to the marked area");
  catalog.AddText(kIdsWholeMap, "Gesamte Karte anzeigen", "Show the whole map");
  catalog.AddText(kIdsPlaceSearch, "Ort oder Sonderziel suchen", "Find a place or a point of interest");
  catalog.AddText(kIdsLoadFailedLine, "Die Karte %s konnte nicht geladen werden.", "The map %s could not be loaded.");
  catalog.AddText(kIdsLoadFailedCaption, "Laden fehlgeschlagen", "Loading failed");

  catalog.AddText(kIdsRouteProgressInfo, "Route wird berechnet", "Calculating the route");
  catalog.AddText(kIdsRouteStepInfo, "Teilstrecke", "Leg");
  catalog.AddText(kIdsRouteProgressTitle, "Routenberechnung", "Route calculation");
  catalog.AddText(kIdsRouteProgressFormat, "%d%%", "%d%%");
  catalog.AddText(kIdsRouteFailedCaption, "Route nicht gefunden", "No route found");
  catalog.AddText(kIdsRouteFailedLeg, "Zwischen Punkt %d und Punkt %d gibt es keine Route.",
                  "There is no route between point %d and point %d.");
  catalog.AddText(kIdsRouteFailed, "Die Route konnte nicht berechnet werden.", "The route could not be calculated.");
  catalog.AddText(kIdsRouteFailedPoint, "Punkt %d liegt nicht an einer befahrbaren Straße.",
                  "Point %d does not lie on a road that can be driven.");
  catalog.AddText(kIdsRouteFailedPointOther, "Von Punkt %d aus ist keine Route möglich.",
                  "No route is possible from point %d.");
  catalog.AddText(kIdsYes, "Ja", "Yes");
  catalog.AddText(kIdsNo, "Nein", "No");
  catalog.AddText(kIdsRouteCancelQuestion, "Wollen Sie die Routenberechnung abbrechen?",
                  "Do you want to cancel the route calculation?");
}

}  // namespace desktop_resources
