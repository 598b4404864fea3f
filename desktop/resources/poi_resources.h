// The export tool's POI mode: the panel's template, the picture beside it and the panel's texts.
#pragma once

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

constexpr WORD kIddPoiAction = 277;
inline constexpr char kPoisViewPictureName[] = "IDR_GIF_POISVIEW";

// Controls of the POI panel (its return to the main menu is kIdcMainMenu).
constexpr int kIdcPoiSets = 1000;
constexpr int kIdcPoiTransfer = 1003;
constexpr int kIdcPoiDelete = 1006;
constexpr int kIdcPoiHelp = 1081;

// Texts of the POI panel.
constexpr WORD kIdsPoiHeading = 61299;
constexpr WORD kIdsPoiNoConnection = 61273;
constexpr WORD kIdsPoiDeleteQuestion = 61274;   // format: the set's name
constexpr WORD kIdsPoiDeleteQuestion2 = 61304;
constexpr WORD kIdsPoiDeleteCaption = 61320;
constexpr WORD kIdsPoiCreateFolder = 61275;     // format: the handheld folder
constexpr WORD kIdsPoiTransferFailed = 61276;   // format: the set's name
constexpr WORD kIdsPoiTransferDone = 61277;     // format: the set's name
constexpr WORD kIdsPoiFolderExists = 61287;     // format: the handheld folder
constexpr WORD kIdsPoiOverwriteQuestion = 61303;
constexpr WORD kIdsPoiOverwriteCaption = 61321;
constexpr WORD kIdsPoiQuestionTitle = 61310;
constexpr WORD kIdsPoiDoneTitle = 61322;
constexpr WORD kIdsPoiDeleteFailed = 61332;     // format: the set's name
constexpr WORD kIdsPoiDeleteButton = 61243;
constexpr WORD kIdsPoiTransferButton = 61242;

void AddPoiResources(ResourceCatalog& catalog);

}  // namespace desktop_resources
