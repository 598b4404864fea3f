// What the navigation library gives the main window: the creation functions of its controllers and of the trip
// logbook, installed in the toolkit's seam by RegisterNavigationParts (called from main before WinMain; nothing
// registers itself at static initialisation).
#pragma once

#include <memory>

#include "handheld/navigation/nav_controller.h"
#include "handheld/toolkit/navigation_seam.h"

// A controller as the main window holds it: the menu's calls handed to the controller's own operations.
std::unique_ptr<MenuController> MakeMenuController(std::unique_ptr<NavController> controller);

void RegisterNavigationParts();
