// The moving-map controller: the main menu's moving map on a page of its own, started with the vehicle's position;
// every other request goes the common way (nav_controller.h).
#pragma once

#include <cstdint>

#include "handheld/navigation/nav_controller.h"

class MovingMapController : public NavController {
 public:
  explicit MovingMapController(const NavControllerSetup& setup);
  ~MovingMapController() override;

  void Show() override;
  void SwitchPage(int32_t command, HWND page_window) override;

 protected:
  // Starts the moving-map page once it is shown; nothing by default.
  virtual void StartMovingMap();
};
