// The moving-map controller: the main menu's moving map on a page of its own, started with the vehicle's position;
// every other request goes the common way (nav_controller.h).
#pragma once

#include <cstdint>
#include <memory>

#include "handheld/navigation/nav_controller.h"

class MovingMap;

class MovingMapController : public NavController {
 public:
  explicit MovingMapController(const NavControllerSetup& setup);
  ~MovingMapController() override;

  void Show() override;
  void SwitchPage(int32_t command, HWND page_window) override;

 protected:
  PageWindow* Page(NavPage slot) override;
  bool MapKey(NavPage slot, WPARAM key) override;

 private:
  std::unique_ptr<MovingMap> m_moving_map;
};
