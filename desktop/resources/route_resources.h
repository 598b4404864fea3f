// The export tool's route panel and route options dialog: their templates, texts and button pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

// Templates.
constexpr WORD kIddRouteAction = 105;
constexpr WORD kIddRouteOptions = 275;

// Route panel controls (the name edit 1024, the hidden default button 1032 and the main menu button 1001 are the
// area panel's ids too).
constexpr int kIdcRouteName = 1024;
constexpr int kIdcRouteEnter = 1032;
constexpr int kIdcRouteList = 1037;
constexpr int kIdcRouteUp = 1040;
constexpr int kIdcRouteDown = 1041;
constexpr int kIdcRouteDelete = 1042;
constexpr int kIdcRouteShowPoint = 1043;
constexpr int kIdcRouteReset = 1044;
constexpr int kIdcRouteShowCorridor = 1045;
constexpr int kIdcRouteExport = 1046;
constexpr int kIdcRouteWidth = 1049;
constexpr int kIdcRouteOptions = 1051;
constexpr int kIdcRouteTotals = 1062;
constexpr int kIdcRouteHeaderFirst = 1063;  // 1063 to 1067: number, address, duration, radius, total
constexpr int kIdcRouteHeaderCount = 5;
constexpr int kIdcRouteHelp = 1069;
constexpr int kIdcRoutePlaceSearch = 1070;
constexpr int kIdcRouteWidthUp = 1112;
constexpr int kIdcRouteWidthDown = 1113;

// Route options dialog controls.
constexpr int kIdcOptionsFast = 1105;
constexpr int kIdcOptionsShort = 1106;
constexpr int kIdcOptionsMotorways = 1107;
constexpr int kIdcOptionsTolls = 1108;
constexpr int kIdcOptionsFerries = 1109;

// Pictures: normal, hover and pressed, magenta (255, 0, 255) transparent.
constexpr WORD kIdbRoutePlaceSearch[3] = {235, 207, 221};  // 34 x 34
constexpr WORD kIdbRouteUp[3] = {303, 307, 311};            // 28 x 34 each
constexpr WORD kIdbRouteDelete[3] = {302, 309, 313};
constexpr WORD kIdbRouteShow[3] = {305, 306, 310};
constexpr WORD kIdbRouteDown[3] = {304, 308, 312};
constexpr int kRouteButtonWidth = 28;
constexpr int kRouteButtonHeight = 34;
constexpr int kPlaceSearchButtonSize = 34;

// Route panel texts (the header texts carry their controls' ids).
constexpr WORD kIdsRouteHeading = 1071;
constexpr WORD kIdsRouteWidthLabel = 1054;
constexpr WORD kIdsRouteSizeCaption = 61359;
constexpr WORD kIdsRouteTooFewPoints = 61307;
constexpr WORD kIdsRouteTipUp = 61233;
constexpr WORD kIdsRouteTipDown = 61234;
constexpr WORD kIdsRouteTipShow = 61235;
constexpr WORD kIdsRouteTipDelete = 61236;

// Route options dialog texts.
constexpr WORD kIdsOptionsTitle = 61258;
constexpr WORD kIdsOptionsFast = 61259;
constexpr WORD kIdsOptionsShort = 61260;
constexpr WORD kIdsOptionsMotorways = 61261;
constexpr WORD kIdsOptionsFerries = 61262;
constexpr WORD kIdsOptionsTolls = 61263;

void AddRouteResources(ResourceCatalog& catalog);

// A route panel button picture as drawn (top-down 0x00RRGGBB), `id` naming the button and its state; empty for
// an id that is none of them.
std::vector<uint32_t> DrawRouteButton(WORD id, int* width, int* height);

}  // namespace desktop_resources
