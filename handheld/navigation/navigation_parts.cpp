/*
 * Fills the table of creation functions through which the main window makes its controllers, pages
 * and logbook. Building the table creates none of them: an entry does its work when called, and
 * the lambdas capture nothing, so server, engine and windows arrive as arguments.
 */
#include "handheld/navigation/navigation_parts.h"

#include <utility>

#include "handheld/navigation/contacts_access.h"
#include "handheld/navigation/map_list_dialog.h"
#include "handheld/navigation/moving_map_controller.h"
#include "handheld/navigation/presettings.h"
#include "handheld/navigation/tour_controller.h"
#include "handheld/navigation/trip_logbook.h"

namespace {

// Leaves `dialogs` null, so the controller runs the program's own modal dialogs rather than a
// test's.
NavControllerSetup SetupOf(const NavigationContext& context) {
  NavControllerSetup setup;
  setup.context = context;
  return setup;
}

}  // namespace

NavigationParts MakeNavigationParts() {
  NavigationParts parts;
  // The main window starts every controller without a city.
  parts.create_navigation_controller = [](const NavigationContext& context) -> std::unique_ptr<MenuController> {
    return std::make_unique<NavigationController>(SetupOf(context), CityRecordPtr());
  };
  parts.create_tour_controller = [](const NavigationContext& context) -> std::unique_ptr<MenuController> {
    return std::make_unique<TourController>(SetupOf(context));
  };
  parts.create_moving_map_controller = [](const NavigationContext& context) -> std::unique_ptr<MenuController> {
    return std::make_unique<MovingMapController>(SetupOf(context));
  };
  parts.show_presettings = ShowPresettings;
  parts.create_dataset_list = CreateMapListDlg;
  // The contacts are connected once at start; the process keeps the connection.
  parts.open_contacts = [] {
    ContactsReference reference = ContactsAccess::Open();
    ContactsAccess::Release(reference);
  };
  // Passes on the getter without calling it here, because the server may not exist yet; whoever
  // calls it must expect null.
  parts.create_logbook = [](std::function<Onboard::IOnboardServerPtr()> server) {
    return CreateDeviceLogbook(std::move(server));
  };
  return parts;
}
