// The export tool's own resources: its frame title, the templates of the main menu and the panels, the texts of
// the frame and the main menu and the main menu's button pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

// Templates.
constexpr WORD kIddMainMenu = 101;
constexpr WORD kIddStdMapsAction = 102;
constexpr WORD kIddAreaAction = 104;
constexpr WORD kIdrMainFrame = 128;
constexpr WORD kIdiExportTool = 0x142;

// The panels' shared return to the main menu.
constexpr int kIdcMainMenu = 1001;

// Main menu controls.
constexpr int kIdcViewer = 1000;
constexpr int kIdcAreaMode = 1002;
constexpr int kIdcRouteMode = 1003;
constexpr int kIdcCustomMapsEdit = 1004;
constexpr int kIdcBaseMapEdit = 1005;
constexpr int kIdcChooseCustomMaps = 1006;
constexpr int kIdcChooseBaseMap = 1007;
constexpr int kIdcPoiFolderEdit = 1008;
constexpr int kIdcChoosePoiFolder = 1009;
constexpr int kIdcPoiMode = 1010;
constexpr int kIdcAbout = 1072;
constexpr int kIdcMainMenuHelp = 1073;
constexpr int kIdcLanguageFirst = 1074;  // German, English, French, Italian, Spanish, Dutch
constexpr int kIdcLanguageCount = 6;
constexpr int kIdcExit = 1080;

// Area panel controls.
constexpr int kIdcAreaName = 1024;
constexpr int kIdcAreaExport = 1025;
constexpr int kIdcAreaEstimate = 1027;
constexpr int kIdcAreaAutoEstimate = 1030;
constexpr int kIdcAreaEnter = 1032;
constexpr int kIdcAreaHelp = 1081;

// Main menu pictures: normal, hover and pressed of each button, magenta (255, 0, 255) transparent.
constexpr WORD kIdbViewer[3] = {250, 265, 256};
constexpr WORD kIdbAreaMode[3] = {252, 264, 269};
constexpr WORD kIdbRouteMode[3] = {248, 262, 257};
constexpr WORD kIdbAbout[3] = {266, 261, 254};
constexpr WORD kIdbHelp[3] = {202, 230, 216};
constexpr int kModeButtonSize = 54;
constexpr int kSmallButtonSize = 28;
inline constexpr char kMainMenuPictureName[] = "IDR_GIF_BACKGROUND";
inline constexpr char kPanelRightPictureName[] = "IDR_GIF_BACKGROUND_RIGHT";

// Texts of the frame.
constexpr WORD kIdsAppName = 57344;
constexpr WORD kIdsExportFailed = 61305;
constexpr WORD kIdsProblem = 61306;
constexpr WORD kIdsFolderLine = 61287;
constexpr WORD kIdsNotCreated = 61309;
constexpr WORD kIdsMarkFirst = 61308;
constexpr WORD kIdsDoneCaption = 61311;
constexpr WORD kIdsDoneLine1 = 61312;
constexpr WORD kIdsDoneLine2 = 61313;
constexpr WORD kIdsDoneLine4 = 61314;
constexpr WORD kIdsDoneTitle = 61315;
constexpr WORD kIdsNoSpaceLine1 = 61328;
constexpr WORD kIdsNoSpaceLine2 = 61329;
constexpr WORD kIdsNoSpaceLine3 = 61330;
constexpr WORD kIdsNoSpaceLine4 = 61331;
constexpr WORD kIdsExportImpossible = 61327;
constexpr WORD kIdsTooLargeLine1 = 61324;
constexpr WORD kIdsTooLargeLine2 = 61325;
constexpr WORD kIdsTooLargeLine3 = 61326;
constexpr WORD kIdsCopyTitle = 61268;
constexpr WORD kIdsTimeCaption = 61364;
constexpr WORD kIdsElapsed = 61367;
constexpr WORD kIdsEstimatedLess = 61365;
constexpr WORD kIdsEstimatedMore = 61368;
constexpr WORD kIdsSeconds = 61371;
constexpr WORD kIdsMinutes = 61369;
constexpr WORD kIdsHour = 61370;
// The progress window's captions of the export. The route corridor's window holds 61264 to 61267 and 61355 with
// its own texts, so the export's take ids of their own.
constexpr WORD kIdsExportTotal = 61372;
constexpr WORD kIdsExportStep = 61373;
constexpr WORD kIdsExportStepFormat = 61374;  // format: the step and the step count
constexpr WORD kIdsExportCancelQuestion = 61375;
constexpr WORD kIdsTitle = 61350;
constexpr WORD kIdsAboutCaption = 61351;
constexpr WORD kIdsAboutLine1 = 61352;
constexpr WORD kIdsAboutLine2 = 61353;

// Texts of the main menu.
constexpr WORD kIdsNameExists = 61336;
constexpr WORD kIdsFolderHeading = 61317;
constexpr WORD kIdsCustomMapsFolder = 61318;
constexpr WORD kIdsBaseMapFolder = 61319;
constexpr WORD kIdsFolderHint = 61316;
constexpr WORD kIdsDutch = 61290;
// The twelve labels' texts, label by label (3, 4 and 11 are never drawn).
constexpr WORD kIdsMainMenuLabels[12] = {61204, 61360, 61209, 61206, 61209, 61207,
                                         61210, 61211, 61212, 61213, 61214, 61215};

// Area panel texts.
constexpr WORD kIdsAreaTitle = 1082;
constexpr WORD kIdsAreaInfo = 61229;
constexpr WORD kIdsAreaSizePrefix = 61237;
constexpr WORD kIdsAreaEstimatePrefix = 61230;
constexpr WORD kIdsAreaUnknown = 61238;
constexpr WORD kIdsAreaAutoEstimate = 1030;
constexpr WORD kIdsAreaNamePrompt = 1068;
constexpr WORD kIdsAreaEstimate = 1027;
constexpr WORD kIdsCreateMap = 1046;
constexpr WORD kIdsMainMenu = 1001;
constexpr WORD kIdsAreaNameMissing = 61239;

void AddLoxbridgeZedResources(ResourceCatalog& catalog);

// A main menu button picture as drawn (top-down 0x00RRGGBB): `id` names the button and its state.
std::vector<uint32_t> DrawMainMenuButton(WORD id);

}  // namespace desktop_resources
