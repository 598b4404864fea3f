// The viewer's own resources: its frame's title string, and the template of its custom-maps panel. They are the
// viewer's alone (the export tool has a template of the same number), so the viewer registers them as its program
// resources and they stay out of the shared bundles.
#pragma once

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

constexpr WORD kIdrViewerFrame = 128;  // the frame resource: title string, menu and accelerators
constexpr WORD kIddViewerPanel = 101;  // the custom-maps panel, 166 x 326 dialog units

// The panel's controls and commands.
constexpr int kIdcCustomMaps = 1000;
constexpr int kIdcCopyToDevice = 1003;
constexpr int kIdcDeleteMap = 1006;
constexpr int kIdcRenameMap = 1007;
constexpr int kIdcCopyToFolder = 1008;

void AddViewerResources(ResourceCatalog& catalog);
// The viewer's program catalog: every shared contribution but the export tool's own program resources (its frame
// and panels carry the same numbers as the viewer's), then the viewer's.
void AddViewerProgramCatalog(ResourceCatalog& catalog);

}  // namespace desktop_resources
