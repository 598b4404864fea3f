// The common part of the navigation, tour and moving-map controllers: what a page asks of its controller
// (IPageController) and what the main menu asks of it (MenuController, the same operations), the central request
// from a chosen destination to a shown route (route options, the progress dialog, the server's calculation, the
// Recent list, the pedestrian-zone notice), the failure dialog with the place it offers, and the wait for a fix
// before guidance. The variants own the pages; this part reaches them through the page hooks below, so its logic
// runs with any set of pages (none in its tests).
//
// Threads: everything runs on the user-interface thread except the GpsStatus receiver, which runs on the thread
// that updates the GPS state and only posts WM_CLOSE to the waiting dialog under the dialog lock; the UI thread takes
// the same lock while it creates and deletes that dialog. Route calculations run synchronously while the progress
// dialog pumps messages: the calculating flag turns away every request that would start a second one meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "foundation/link.h"
#include "handheld/mapviews/page_controller.h"
#include "handheld/navigation/contact_dialog.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/navigation_seam.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/position_holder.h"

class NavWithoutGPSDlg;
class PageWindow;

// The controllers' page commands (SwitchPage).
enum NavCommand : int32_t {
  kNavActivateVisible = -1,
  kNavEntry = 0,
  kNavEntryAgain = 1,
  kNavOptions = 2,
  kNavCalculateTour = 3,
  kNavStartGuidance = 4,
  kNavAddTourPoint = 5,
  kNavEnterTourPoint = 6,
  kNavShowOnMap = 7,
  kNavRouteList = 9,
  kNavRouteCalculation = 10,
  kNavTourList = 11,
  kNavTourOptions = 12,
  kNavEntryFromContact = 13,
  kNavContact = 14,
};

// The page slots of a controller; a variant without such a page leaves its slot empty.
enum class NavPage {
  kContact,
  kMap,
  kEntry,
  kRouteCalculation,
  kNavigationScreen,
  kOptions,
  kRouteList,
  kMovingMap,
  // The tour controller's own: its list and the route options page before guidance.
  kTourList,
  kTourOptions,
};

// The route choices of a route options page.
struct RouteChoices {
  bool quickest = true;
  float tuning_value = 0;
  bool avoid_highways = false;
  bool avoid_ferries = false;
  bool avoid_toll = false;
};

// The message and the failing end of a route result that is no route.
struct RouteFailure {
  int32_t message_id;
  bool at_start;
};
RouteFailure RouteFailureOf(RouteResultKind kind);

// The answers of the failure dialog.
inline constexpr int32_t kFailureContinue = 1067;
inline constexpr int32_t kFailureBack = 1068;
inline constexpr int32_t kFailureShowMap = 1069;

// The modal dialogs of the controllers; tests replace them.
class NavControllerDialogs {
 public:
  virtual ~NavControllerDialogs() = default;
  // Runs the no-fix dialog over `owner` (it closes itself on WM_CLOSE); its result, 2 when cancelled.
  virtual int32_t RunWithoutGps(NavWithoutGPSDlg& dialog, HWND owner) = 0;
  // The failure dialog: the pressed button's id (kFailure*), anything else for none. `stepping` shows the short form.
  virtual int32_t RunRouteFailure(HWND owner, int32_t message_id, const std::u16string& text, bool stepping) = 0;
};

class DeviceNavControllerDialogs final : public NavControllerDialogs {
 public:
  int32_t RunWithoutGps(NavWithoutGPSDlg& dialog, HWND owner) override;
  int32_t RunRouteFailure(HWND owner, int32_t message_id, const std::u16string& text, bool stepping) override;
};

// What the controller is made with: the main window's context and, for tests, other dialogs.
struct NavControllerSetup {
  NavigationContext context;
  NavControllerDialogs* dialogs = nullptr;  // null: the program's dialogs; else outlives the controller
};

class NavController : public IPageController, public MenuController {
 public:
  explicit NavController(const NavControllerSetup& setup);
  ~NavController() override;
  NavController(const NavController&) = delete;
  NavController& operator=(const NavController&) = delete;

  // IPageController; its first five operations are the MenuController's too.
  void Show() override;
  void Hide(bool apply) override;
  void ShowHelp() override;
  bool OnArrowKey(WPARAM key) override;
  bool CalculateRoute(bool add_to_recent, bool stepping) override;
  void SaveDestination(std::u16string_view list, int32_t max_count, const char16_t* label) override;
  bool HasGpsFix() override;
  void SwitchPage(int32_t command, HWND page_window) override;
  bool HasRecent() override;
  bool HasPersonal() override;
  bool HasMapSpecific(std::u16string_view ini_path) override;
  bool CanCalculateTour() override { return false; }
  void SetPageText(std::u16string_view text) override { m_page_text = text; }
  std::u16string GetPageText() override { return m_page_text; }
  bool IsStartFailure() override { return m_failure_at_start; }
  void NoOperation() override {}
  const GpsData* GetGpsData() override;
  bool HasTourPoints() override { return false; }
  void SetTourIndex(int32_t index) override { m_tour_index = index; }
  bool StartStopTrip(HWND window, bool stop, bool with_dialog, bool intermediate) override;
  void ShowRouteLeg(int32_t index) override;
  void RefreshEntryPage(int32_t a, int32_t b) override;
  bool NextTourPoint(bool query_only) override;
  void DisconnectServerSignal() override;
  void SetWorkerSuspended(int32_t a, int32_t b) override;
  void StartOwnerTimer() override;
  void RestartGpsReceiver(int32_t a, int32_t b) override;
  RouteOptions& GetRouteOptions(RouteOptions& record) override;
  std::u16string DestinationText(const DestinationEntry& entry, bool is_start) override;
  void OnRouteFailure(RouteResultKind kind, const DestinationEntry& destination, const DestinationEntry& start,
                      int32_t leg_index, bool stepping) override;
  MapDestination& PickedDestination() override { return m_picked; }

  // The receiver list of the controller's signal connections.
  HandlerList& Links() { return m_links; }

  // Calculates again to the current destination after a jam on the route; the server hands a route it finds to
  // the navigation screen through its route signal.
  void RecalculateOnTrafficJam();

  // Whether the controller receives the server's jam notices (connected once a route is shown).
  bool ServerSignalConnected() const { return m_server_signal_connected; }

  // The GpsStatus receiver (any thread): a fix closes the waiting no-fix dialog.
  void OnGpsState(int state);

  // The destination of the next calculation: the tour point at the tour index, the map's pick, a route point made
  // from the address selection, or its point.
  DestinationEntry ChooseDestination();
  // {city name, street or place object, house number} of an address selection; all empty without street and city.
  RoutePointRequest MakeRoutePointRequest(const DestinationRecord& record);
  // The address selection a route point stands for (its town, its street or else the point, the house number).
  DestinationRecord RecordFromEntry(const DestinationEntry& entry);

  DestinationRecord& Record() { return m_record; }
  std::vector<DestinationEntry>& TourPoints() { return m_tour_points; }
  int32_t TourIndex() const { return m_tour_index; }
  int32_t FailedTourIndex() const { return m_failed_tour_index; }
  bool BackChosen() const { return m_back_chosen; }
  bool EntryCurrent() const { return m_entry_current; }
  bool Calculating() const { return m_calculating; }
  const Onboard::IOnboardServerPtr& Server() const { return m_server; }

 protected:
  // Page hooks of the variants: the page of a slot (null when the variant has none), and what the variants' page
  // types do. The defaults do nothing.
  virtual PageWindow* Page(NavPage slot);
  // The choices of a route options page (kOptions or kTourOptions); false when the variant has no such page.
  virtual bool ReadRouteChoices(NavPage slot, RouteChoices& choices);
  virtual void ShowRouteOnScreen(const RouteResult& result);
  virtual void ShowPlaceOnMap(float x, float y, const GeoMoleculePtr& object, int32_t element_id);
  virtual void ClearRouteLegs();
  virtual void RefreshEntry();
  virtual void ActivateEntryChild();
  virtual bool MapKey(NavPage slot, WPARAM key);
  virtual void ShowLeg(int32_t index);

  // Shows the page of a slot (its window made on its first show); false when the variant has none.
  bool ShowSlot(NavPage slot);
  // WM_ACTIVATE (0x10001) to the page of a slot and to the foreground, when its window is visible.
  void ActivateSlot(NavPage slot);
  void HideWindow(HWND window);
  bool SlotVisible(NavPage slot);
  HWND SlotWindow(NavPage slot);
  // The options of the route options page taken into the option bytes.
  void TakeRouteChoices(const RouteChoices& choices);
  void ActivateVisiblePage();
  // Guidance after the no-fix wait: false when the user cancelled the wait.
  bool WaitForFix();
  void ShowDestinationOnMap();
  void Speak(std::u16string_view words);
  // The current fix as a whole copy.
  GpsData CurrentFix();
  void ConnectGpsStatus();
  void DisconnectGpsStatus();
  // The receiver of the server's traffic signal, connected while guidance runs.
  void ConnectServerSignal();

  // A request that would start a second calculation is turned away while one runs.
  class CalculationScope {
   public:
    explicit CalculationScope(NavController& controller) : m_controller(controller) { controller.m_calculating = true; }
    ~CalculationScope() { m_controller.m_calculating = false; }
    CalculationScope(const CalculationScope&) = delete;
    CalculationScope& operator=(const CalculationScope&) = delete;

   private:
    NavController& m_controller;
  };

  HandlerList m_links;
  Onboard::IOnboardServerPtr m_server;
  PositionHolder* m_positions;
  LevelEnginePtr m_engine;
  MainWindowOwner* m_owner;
  HWND m_owner_window;
  EnginePlaceSource m_places;

  bool m_entry_current = false;
  int32_t m_tour_index = -1;
  bool m_server_signal_connected = false;
  bool m_highways_allowed = false;
  bool m_ferries_allowed = false;
  bool m_toll_allowed = false;
  bool m_quickest = false;
  float m_tuning_value = 0;
  bool m_options_taken = false;
  bool m_options_from_tour_nav_page = false;
  bool m_beep_before_words = false;
  bool m_calculating = false;
  bool m_gps_connected = false;

  std::mutex m_dialog_lock;
  HWND m_waiting_window = nullptr;  // the open no-fix dialog's window; guarded by m_dialog_lock

  DestinationRecord m_record;
  MapDestination m_picked;
  std::vector<DestinationEntry> m_tour_points;
  std::u16string m_page_text;
  bool m_failure_at_start = false;
  int32_t m_failed_tour_index = -1;
  bool m_back_chosen = false;
  GpsData m_fix;

  DeviceNavControllerDialogs m_device_dialogs;
  NavControllerDialogs* m_dialogs;

  // Receives the traffic signal on the server's timer thread and posts to its hidden window, whose handler runs on
  // the user-interface thread.
  class TrafficWatch;
  std::unique_ptr<TrafficWatch> m_traffic;
};

class CNMapPage;
class MapViewPage;
class NavOptPage;
class NavigMainPage;
class RoutingOptions;

// The controller of the main menu's navigation button: the address entry page, the route options page before
// guidance, the map page that shows a destination, the navigation screen and, in its contact slot, the contacts.
class NavigationController : public NavController, public ContactDialogOwner {
 public:
  // `initial_city` (may be empty) starts the address selection.
  NavigationController(const NavControllerSetup& setup, CityRecordPtr initial_city);
  ~NavigationController() override;

  // NavController and ContactDialogOwner: one page switch for both.
  void SwitchPage(int32_t command, HWND page_window) override { NavController::SwitchPage(command, page_window); }
  // ContactDialogOwner
  void RefreshEntryPage() override { RefreshEntry(); }
  // NavController and ContactDialogOwner: the controller's one pick.
  MapDestination& PickedDestination() override { return NavController::PickedDestination(); }

 protected:
  PageWindow* Page(NavPage slot) override;
  bool ReadRouteChoices(NavPage slot, RouteChoices& choices) override;
  void ShowRouteOnScreen(const RouteResult& result) override;
  void ShowPlaceOnMap(float x, float y, const GeoMoleculePtr& object, int32_t element_id) override;
  void RefreshEntry() override;
  void ActivateEntryChild() override;
  bool MapKey(NavPage slot, WPARAM key) override;

 private:
  std::unique_ptr<NavigMainPage> m_entry;
  std::unique_ptr<CNMapPage> m_screen;
  std::unique_ptr<NavOptPage> m_options;
  std::unique_ptr<MapViewPage> m_map;
  std::unique_ptr<ExtContactDlg> m_contact;
};

// The choices of a route options page as the controllers take them.
RouteChoices ChoicesOf(const RoutingOptions& page);
