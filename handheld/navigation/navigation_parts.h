// What the navigation library gives the main window: the creation functions of its controllers and pages and of
// the trip logbook, which main hands to the program (nothing registers itself at static initialisation).
#pragma once

#include "handheld/navigation/navigation_seam.h"

NavigationParts MakeNavigationParts();
