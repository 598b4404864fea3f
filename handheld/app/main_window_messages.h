// Private message numbers of the main window.
#pragma once

#include "platform/user/user_types.h"

// A page or controller closed (wParam: take over the preference page's settings).
constexpr UINT kReturnToMenu = WM_USER + 1;
// The main help, as F1 starts it.
constexpr UINT kShowMainHelp = WM_USER + 4;
// Empty the map engine's page cache.
constexpr UINT kFlushFileCache = 0x3FF;
// The GPS state changed on the dispatch thread: enable or disable the moving-map button (wParam: the state).
constexpr UINT kGpsStateChanged = WM_USER + 0x52;
// Picture problems found while painting are shown from here, once, when the program is idle.
constexpr UINT kShowPictureProblems = WM_USER + 0x53;

// Timers the main window answers.
constexpr UINT_PTR kLogbookTimer = 1;
constexpr UINT_PTR kStopNavigationTimer = 13;
