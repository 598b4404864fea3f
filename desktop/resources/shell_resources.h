// The shell dialogs' resources both desktop programs carry: the templates of the message dialog, the estimate wait
// dialog, the device folder dialog and the folder name dialog, and their German and English texts.
#pragma once

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

constexpr WORD kIddDeviceFolder = 135;
constexpr WORD kIddFolderName = 136;
constexpr WORD kIddEstimateWait = 144;
constexpr WORD kIddMessage = 301;

// Controls.
constexpr int kIdcNewFolder = 1004;
constexpr int kIdcFolderTree = 1008;
constexpr int kIdcFolderName = 1009;
constexpr int kIdcWaitCount = 1029;
constexpr int kIdcWaitCancel = 1031;
constexpr int kIdcWaitText = 1084;
constexpr int kIdcWaitUnit = 1085;

// Texts (the ids the programs' string tables share).
constexpr WORD kIdsWaitTitle = 144;
constexpr WORD kIdsWaitText = 1084;
constexpr WORD kIdsWaitUnit = 1085;
constexpr WORD kIdsOk = 61349;
constexpr WORD kIdsCancel = 61256;
constexpr WORD kIdsMemoryCaption = 61278;
constexpr WORD kIdsMemoryNeeded = 61279;
constexpr WORD kIdsNoteCaption = 61281;
constexpr WORD kIdsNoteLine0 = 61282;
constexpr WORD kIdsNoteLine1 = 61283;
constexpr WORD kIdsNewFolder = 61284;
constexpr WORD kIdsNewFolderLine0 = 61285;
constexpr WORD kIdsNewFolderLine1 = 61286;  // format: the parent path
constexpr WORD kIdsProblemTitle = 61306;
constexpr WORD kIdsChooseFolderTitle = 61323;
constexpr WORD kIdsCreateFailedLine = 61333;  // format: the new folder's path
constexpr WORD kIdsCreateFailedCaption = 61334;

void AddShellResources(ResourceCatalog& catalog);

// Registers the catalog's resources of a language as the program's own (tests and tools without bundle files).
void RegisterAsProgramResources(const ResourceCatalog& catalog, Language language);

}  // namespace desktop_resources
