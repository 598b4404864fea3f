/*
 * Ties a single MovingMap page to the common controller flow: it is built from the current fix,
 * answers for the slot kMovingMap alone, and takes the arrow keys meant for that slot.
 */
#include "handheld/navigation/moving_map_controller.h"

#include "handheld/mapviews/map_window.h"
#include "handheld/navigation/moving_map_page.h"
#include "handheld/toolkit/wait_cursor.h"

MovingMapController::MovingMapController(const NavControllerSetup& setup)
    : NavController(setup), m_moving_map(std::make_unique<MovingMap>(this, m_server, m_engine, CurrentFix())) {}

MovingMapController::~MovingMapController() {
  DisconnectGpsStatus();
  DisconnectServerSignal();
}

PageWindow* MovingMapController::Page(NavPage slot) {
  return slot == NavPage::kMovingMap ? m_moving_map.get() : nullptr;
}

bool MovingMapController::MapKey(NavPage slot, WPARAM key) {
  if (slot != NavPage::kMovingMap) return false;
  m_moving_map->Map().OnArrowKey(key);
  return true;
}

void MovingMapController::Show() {
  ShowSlot(NavPage::kMovingMap);
  m_moving_map->Show();
}

void MovingMapController::SwitchPage(int32_t command, HWND page_window) {
  if (m_calculating) return;
  WaitCursor cursor;
  // The common switching leaves kMovingMap out of the slots it activates, so the page is activated
  // here first.
  ActivateSlot(NavPage::kMovingMap);
  NavController::SwitchPage(command, page_window);
}
