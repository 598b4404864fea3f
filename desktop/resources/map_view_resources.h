// The map view's and the route corridor's resources: the tool cursors, the route point marker, the corridor's
// fill pattern and the texts of the view's toolbar, load failure and corridor messages and progress window.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

// Pictures.
constexpr WORD kIdbRouteMarker = 151;       // 24 x 24, magenta (255, 0, 255) transparent
constexpr WORD kIdbCorridorPattern = 159;   // 8 x 8 brush pattern: white keeps the map, the stripes tint it
constexpr int kRouteMarkerSize = 24;
constexpr int kCorridorPatternSize = 8;
constexpr uint32_t kCorridorStripePixel = 0x80A0FF;  // 0x00RRGGBB: a light blue

// Cursors (a DIB each, 32 x 32).
constexpr WORD kIdcRoutePointCursor = 131;
constexpr WORD kIdcPanCursor = 146;
constexpr WORD kIdcPanningCursor = 147;
constexpr WORD kIdcBusyCursor = 148;
constexpr int kCursorSize = 32;

// Toolbar tool tips, buttons 1 to 13 in order.
constexpr WORD kIdsToolTipFirst = 61216;
constexpr WORD kIdsMoveUp = 61216;
constexpr WORD kIdsMoveDown = 61217;
constexpr WORD kIdsMoveLeft = 61218;
constexpr WORD kIdsMoveRight = 61219;
constexpr WORD kIdsPanTool = 61220;
constexpr WORD kIdsMarkTool = 61221;
constexpr WORD kIdsZoomTool = 61222;
constexpr WORD kIdsRoutePointTool = 61223;
constexpr WORD kIdsZoomIn = 61224;
constexpr WORD kIdsZoomOut = 61225;
constexpr WORD kIdsZoomToArea = 61226;
constexpr WORD kIdsWholeMap = 61227;
constexpr WORD kIdsPlaceSearch = 61228;

// The map view's load failure: caption, line (format: the folder) and the title 61306 of the shell.
constexpr WORD kIdsLoadFailedLine = 61338;
constexpr WORD kIdsLoadFailedCaption = 61339;

// The route corridor's texts.
constexpr WORD kIdsRouteProgressInfo = 61264;
constexpr WORD kIdsRouteStepInfo = 61265;
constexpr WORD kIdsRouteProgressTitle = 61266;
constexpr WORD kIdsRouteProgressFormat = 61267;
constexpr WORD kIdsRouteFailedCaption = 61340;
constexpr WORD kIdsRouteFailedLeg = 61341;        // format: %d %d, the leg's start and end point numbers
constexpr WORD kIdsRouteFailed = 61342;
constexpr WORD kIdsRouteFailedPoint = 61343;      // format: %d, a point number
constexpr WORD kIdsRouteFailedPointOther = 61344; // format: %d, a point number
constexpr WORD kIdsYes = 61345;
constexpr WORD kIdsNo = 61346;
constexpr WORD kIdsRouteCancelQuestion = 61355;

void AddMapViewResources(ResourceCatalog& catalog);

// The pictures as drawn, top-down 0x00RRGGBB (the tests check them by their rules).
std::vector<uint32_t> DrawCorridorPattern();
std::vector<uint32_t> DrawRouteMarker();
std::vector<uint32_t> DrawCursor(WORD id);

}  // namespace desktop_resources
