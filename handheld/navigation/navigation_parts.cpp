#include "handheld/navigation/navigation_parts.h"

#include <utility>

#include "handheld/navigation/contacts_access.h"
#include "handheld/navigation/map_list_dialog.h"
#include "handheld/navigation/moving_map_controller.h"
#include "handheld/navigation/presettings.h"
#include "handheld/navigation/tour_controller.h"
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

NavControllerSetup SetupOf(const NavigationContext& context) {
  NavControllerSetup setup;
  setup.context = context;
  return setup;
}

}  // namespace

std::unique_ptr<MenuController> MakeMenuController(std::unique_ptr<NavController> controller) {
  if (!controller) return nullptr;
  return std::make_unique<MenuAdapter>(std::move(controller));
}

void RegisterNavigationParts() {
  NavigationParts parts;
  // The main window starts every controller without a city.
  parts.create_navigation_controller = [](const NavigationContext& context) {
    return MakeMenuController(std::make_unique<NavigationController>(SetupOf(context), CityRecordPtr()));
  };
  parts.create_tour_controller = [](const NavigationContext& context) {
    return MakeMenuController(std::make_unique<TourController>(SetupOf(context)));
  };
  parts.create_moving_map_controller = [](const NavigationContext& context) {
    return MakeMenuController(std::make_unique<MovingMapController>(SetupOf(context)));
  };
  parts.show_presettings = ShowPresettings;
  parts.create_dataset_list = CreateMapListDlg;
  // The contacts are connected once at start; the process keeps the connection.
  parts.open_contacts = [] {
    ContactsReference reference = ContactsAccess::Open();
    ContactsAccess::Release(reference);
  };
  parts.create_logbook = [](std::function<Onboard::IOnboardServerPtr()> server) {
    return CreateDeviceLogbook(std::move(server));
  };
  InstallNavigationParts(std::move(parts));
}
