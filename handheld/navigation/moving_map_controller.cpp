#include "handheld/navigation/moving_map_controller.h"

#include "handheld/toolkit/wait_cursor.h"

MovingMapController::MovingMapController(const NavControllerSetup& setup) : NavController(setup) {}

MovingMapController::~MovingMapController() {
  DisconnectGpsStatus();
  DisconnectServerSignal();
}

void MovingMapController::StartMovingMap() {}

void MovingMapController::Show() {
  if (ShowSlot(NavPage::kMovingMap)) StartMovingMap();
}

void MovingMapController::SwitchPage(int32_t command, HWND page_window) {
  if (m_calculating) return;
  WaitCursor cursor;
  ActivateSlot(NavPage::kMovingMap);
  NavController::SwitchPage(command, page_window);
}
