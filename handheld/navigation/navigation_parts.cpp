#include "handheld/navigation/navigation_parts.h"

#include <utility>

#include "handheld/navigation/trip_logbook.h"

namespace {

class MenuAdapter final : public MenuController {
 public:
  explicit MenuAdapter(std::unique_ptr<NavController> controller) : m_controller(std::move(controller)) {}
  void Show() override { m_controller->Show(); }
  void Hide(bool apply) override { m_controller->Hide(apply); }
  void ShowHelp() override { m_controller->ShowHelp(); }
  bool OnArrowKey(int key) override { return m_controller->OnArrowKey(static_cast<WPARAM>(key)); }
  // The main window asks for its controller's current page again.
  void SwitchPage(int page, int) override { m_controller->SwitchPage(page, nullptr); }

 private:
  std::unique_ptr<NavController> m_controller;
};

}  // namespace

std::unique_ptr<MenuController> MakeMenuController(std::unique_ptr<NavController> controller) {
  if (!controller) return nullptr;
  return std::make_unique<MenuAdapter>(std::move(controller));
}

void RegisterNavigationParts() {
  NavigationParts parts;
  parts.create_logbook = [](std::function<Onboard::IOnboardServerPtr()> server) {
    return CreateDeviceLogbook(std::move(server));
  };
  InstallNavigationParts(std::move(parts));
}
