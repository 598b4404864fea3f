// The control kit's own resources: ids the programs use to reach them, and the kit's contribution to the catalog.
#pragma once

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

// The kit's ids lie in 15000 to 15199, clear of the programs' and the progress window's.
constexpr WORD kIdsStepUp = 15001;    // tool tip of a small up arrow
constexpr WORD kIdsStepDown = 15002;  // tool tip of a small down arrow
constexpr WORD kIdbArrowUp = 15101;   // 9 x 9, magenta (255, 0, 255) transparent
constexpr WORD kIdbArrowDown = 15102;
// The panel background tile: a GIF resource of type "GIF".
inline constexpr char kPanelPictureName[] = "PANEL";
inline constexpr char kGifType[] = "GIF";
constexpr int kPanelTileSize = 32;

void AddKitResources(ResourceCatalog& catalog);

// The pictures as drawn, top-down 0x00RRGGBB (the tests check them by their rules).
std::vector<uint32_t> DrawPanelTile();
std::vector<uint32_t> DrawArrow(bool up);
constexpr int kArrowSize = 9;

}  // namespace desktop_resources
