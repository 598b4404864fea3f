/*
 * Carries a destination from its choice to running guidance. SwitchPage takes the pages' commands;
 * starting guidance waits for a fix, then CalculateRoute picks the destination, has the server
 * calculate and either shows the route or hands over to OnRouteFailure. NavController holds this
 * flow and reaches pages only through virtual hooks, which NavigationController fills with real
 * pages. After a found route TrafficWatch listens to the server and brings jams back as window
 * messages. The m_calculating flag turns away requests during a calculation, and both signal
 * connections must be cut before the pages go.
 */
#include "handheld/navigation/nav_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/poi_types.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/window_base.h"
#include "handheld/address/house_numbers.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/mapviews/map_window.h"
#include "handheld/mapviews/nav_screen_page.h"
#include "handheld/navigation/address_entry_page.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/map_view_page.h"
#include "handheld/navigation/route_options_page.h"
#include "handheld/navigation/tour_points.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/page_window.h"
#include "handheld/toolkit/progress_dlg.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"
#include "platform/user/user_types.h"

namespace {

constexpr int kRecentMax = kRecentListLength;
constexpr int32_t kStartTextId = 1166;
constexpr int32_t kDestinationTextId = 1167;
// Type code of a destination object for which CalculateRoute adds the spoken pedestrian-zone
// notice.
constexpr uint32_t kPedestrianZoneType = 1005;
// Point objects whose own point shows a destination on the map: the points of interest and the types below them.
constexpr uint32_t kMaxPlacedPointType = 930;
// [Perix] RouteQuality is a percentage; a value outside this range would make the cost multiplier negative or
// drown every other cost, so it is held inside it.
constexpr int kMaxRouteQuality = 1000;
constexpr UINT_PTR kOwnerTimer = 13;
constexpr UINT kOwnerTimerMs = 3000;
// Title of the navigation controller's pages.
constexpr int32_t kNavigationTitle = 420;

// A snapshot of the place picked on the map, so callers can work with it after the destination's
// lock has been released.
struct PickCopy {
  bool set = false;
  bool has_street = false;
  PositionQueryPtr route_point;
  std::u16string city;
  std::u16string street;
};

// All fields are copied under one hold of the lock, so the point, the city and the street belong
// to the same pick.
PickCopy ReadPick(MapDestination& destination) {
  CountedLockGuard guard(destination.lock);
  PickCopy pick;
  pick.set = destination.set != 0;
  pick.has_street = destination.has_street != 0;
  pick.route_point = destination.route_point;
  pick.city.assign(destination.city.begin(), destination.city.end());
  pick.street.assign(destination.street.begin(), destination.street.end());
  return pick;
}

HouseNumber ParseNumber(std::u16string_view text) {
  HouseNumber number;
  server::ParseHouseNumber(text, number);
  return number;
}

// Rejects NaN and infinities, which would otherwise pass as coordinates because comparing NaN with
// a limit raises no error.
bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

void Log(const std::string& line) { OutputDebugStringA(line.c_str()); }

// The no-fix dialog tells the controller its window when it is made (WM_INITDIALOG), under the lock the fix's
// receiver takes: either the receiver finds the window and closes it, or the fix came first and the dialog closes
// itself. Without the shared lock a fix arriving while the window was being made reached neither.
class FixWaitDialog final : public NavWithoutGPSDlg {
 public:
  // Keeps references to the controller's lock and window handle, so the dialog must not outlive
  // the controller.
  FixWaitDialog(std::mutex& lock, HWND& window) : m_lock(lock), m_window(window) {}

 protected:
  BOOL Center(LPARAM l_param) override {
    const BOOL result = NavWithoutGPSDlg::Center(l_param);
    bool fix = false;
    {
      // Storing the window and reading the state form one step against OnGpsState, which takes the
      // same lock before it looks at the window.
      std::lock_guard<std::mutex> guard(m_lock);
      m_window = GetHwnd();
      fix = GpsStatus::Instance().GetState() == 2;
    }
    // Posted, not sent: the close waits in the queue until the initialisation now running has
    // returned.
    if (fix) PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
    return result;
  }

 private:
  std::mutex& m_lock;
  HWND& m_window;
};

}  // namespace

// The set's emptiness travels in the message: the set itself lives only during the emission.
class NavController::TrafficWatch {
 public:
  // The handler is connected before the window exists. The small window belongs to the thread that
  // creates it, so notices posted from the timer thread are handled on this one.
  explicit TrafficWatch(NavController& controller) : m_controller(controller) {
    m_window.Messages().Connect(kTrafficNotice, this, &TrafficWatch::OnNotice);
    m_window.Create(0, 0, RECT{0, 0, 1, 1}, nullptr, nullptr);
  }
  ~TrafficWatch() { Disconnect(); }
  TrafficWatch(const TrafficWatch&) = delete;
  TrafficWatch& operator=(const TrafficWatch&) = delete;

  HandlerList& Links() { return m_links; }

  void Connect(Onboard::IOnboardServer& server) {
    // A second call changes nothing until Disconnect has run, which keeps OnTraffic from being
    // connected twice.
    if (m_server != nullptr) return;
    // Only a plain pointer is kept. The controller's destructor disconnects in its body, while its
    // own server member still exists.
    m_server = &server;
    server.traffic.Connect(this, &TrafficWatch::OnTraffic);
  }
  // Waits for an emission running on the timer thread, so no notice is posted after it returns.
  void Disconnect() {
    if (m_server == nullptr) return;
    CountedLockGuard emission(m_server->traffic.EmissionLock());
    m_server->traffic.DisconnectReceiver(this);
    // Also serves as the mark that OnNotice tests: once it is null, a late notice is dropped.
    m_server = nullptr;
  }

 private:
  static constexpr UINT kTrafficNotice = WM_USER + 60;

  void OnTraffic(const std::set<uint32_t>* messages) {
    // A null set counts as empty. The notice then carries 0, and OnNotice ignores it.
    const bool jam = messages != nullptr && !messages->empty();
    if (HWND window = m_window.Handle()) PostMessageW(window, kTrafficNotice, jam ? 1 : 0, 0);
  }
  void OnNotice(WPARAM w_param, LPARAM, LRESULT*, bool*) {
    // A notice posted before the disconnect may still arrive: it is no longer for this guidance.
    if (w_param != 0 && m_server != nullptr) m_controller.RecalculateOnTrafficJam();
  }

  NavController& m_controller;
  Onboard::IOnboardServer* m_server = nullptr;
  HandlerList m_links;
  WindowBase m_window;
};

// Translates a result into the message to show and the end of the route to blame. OnRouteFailure
// uses at_start to choose between the start's and the destination's place: kForwardMemory and
// kNoRoute share message 1090, but the first points at the start and the second at the
// destination. Kinds not listed get message 536 at the destination.
RouteFailure RouteFailureOf(RouteResultKind kind) {
  switch (kind) {
    case RouteResultKind::kNoStart:
    case RouteResultKind::kNoDestination:
      return {1086, true};
    case RouteResultKind::kSamePosition:
      return {543, true};
    case RouteResultKind::kForwardMemory:
      return {1090, true};
    case RouteResultKind::kNoRoute:
      return {1090, false};
    case RouteResultKind::kStartVehicle:
      return {1079, true};
    case RouteResultKind::kStartClass24:
    case RouteResultKind::kStartClass26:
      return {1074, true};
    case RouteResultKind::kDestinationVehicle:
      return {1079, false};
    case RouteResultKind::kDestinationClass24:
    case RouteResultKind::kDestinationClass26:
      return {1074, false};
    default:
      return {536, false};
  }
}

// These run the real dialogs; the controller uses them when its setup brings no dialogs of its
// own.
int32_t DeviceNavControllerDialogs::RunWithoutGps(NavWithoutGPSDlg& dialog, HWND owner) { return dialog.Run(owner); }

int32_t DeviceNavControllerDialogs::RunRouteFailure(HWND owner, int32_t message_id, const std::u16string& text,
                                                    bool stepping) {
  DestNotFoundMsgBox dialog(message_id, text, stepping);
  return dialog.Run(owner);
}

// Dialogs passed in the setup are kept by pointer only, so they must live as long as the
// controller.
NavController::NavController(const NavControllerSetup& setup)
    : m_server(setup.context.server),
      m_positions(setup.context.positions),
      m_engine(setup.context.engine),
      m_owner(setup.context.owner),
      m_owner_window(setup.context.main_window),
      m_places(setup.context.server),
      m_dialogs(setup.dialogs != nullptr ? setup.dialogs : &m_device_dialogs) {
  m_beep_before_words = IniReadInt(u"Preferences", u"RadioMuting", SettingsIniPath(), 0) != 0;
  // Each controller reads the choice once, when made: the log shows which one a later notice follows.
  Log(std::string("navigation controller: beep before notices ") + (m_beep_before_words ? "1" : "0"));
}

NavController::~NavController() {
  // Cut before any member goes: a receiver running on the GPS thread finishes first.
  DisconnectGpsStatus();
  // A derived destructor may have cut both connections already; the connected flags make the
  // repeated calls harmless.
  DisconnectServerSignal();
}

// The hooks' defaults do nothing, so a controller overrides only those for which it has pages. A
// null page makes ShowSlot fail, and makes SlotVisible report the slot as not visible.
PageWindow* NavController::Page(NavPage) { return nullptr; }
bool NavController::ReadRouteChoices(NavPage, RouteChoices&) { return false; }
void NavController::ShowRouteOnScreen(const RouteResult&) {}
void NavController::ShowPlaceOnMap(float, float, const GeoMoleculePtr&, int32_t) {}
void NavController::ClearRouteLegs() {}
void NavController::RefreshEntry() {}
void NavController::ActivateEntryChild() {}
bool NavController::MapKey(NavPage, WPARAM) { return false; }
void NavController::ShowLeg(int32_t) {}

bool NavController::ShowSlot(NavPage slot) {
  PageWindow* page = Page(slot);
  if (page == nullptr) return false;
  ShowPage(*page, true);
  return true;
}

// Does nothing for a slot that is absent or hidden.
void NavController::ActivateSlot(NavPage slot) {
  if (!SlotVisible(slot)) return;
  HWND window = SlotWindow(slot);
  // The low word 1 is WA_ACTIVE, and the last parameter names the window losing the activation.
  // Being sent, the message is handled by the page before the window is brought to the foreground.
  SendMessageW(window, WM_ACTIVATE, 0x10001, reinterpret_cast<LPARAM>(GetActiveWindow()));
  SetForegroundWindow(window);
}

// Tolerates a null or already destroyed handle, because SwitchPage passes on its caller's window
// unchecked.
void NavController::HideWindow(HWND window) {
  if (window != nullptr && IsWindow(window)) ShowWindow(window, SW_HIDE);
}

HWND NavController::SlotWindow(NavPage slot) {
  PageWindow* page = Page(slot);
  return page != nullptr ? page->GetHwnd() : nullptr;
}

bool NavController::SlotVisible(NavPage slot) {
  HWND window = SlotWindow(slot);
  return window != nullptr && IsWindowVisible(window);
}

// Without a position source the result is a default GpsData, so callers need no null test.
GpsData NavController::CurrentFix() { return m_positions != nullptr ? m_positions->Read() : GpsData(); }

// The flag keeps one connection however often Show is called, and tells DisconnectGpsStatus
// whether there is anything to cut.
void NavController::ConnectGpsStatus() {
  if (m_gps_connected) return;
  GpsStatus::Instance().Connect(this, &NavController::OnGpsState);
  m_gps_connected = true;
}

void NavController::DisconnectGpsStatus() {
  if (!m_gps_connected) return;
  GpsStatus::Instance().DisconnectReceiver(this);
  m_gps_connected = false;
}

// Closes the waiting dialog once a fix arrives. The message is posted because sending it would
// block here with the lock held, while the dialog's thread may be waiting for that same lock in
// Center.
void NavController::OnGpsState(int state) {
  if (state != 2) return;
  std::lock_guard<std::mutex> guard(m_dialog_lock);
  if (m_waiting_window != nullptr) PostMessageW(m_waiting_window, WM_CLOSE, 0, 0);
}

// Resetting the tour index makes the next calculation use the place chosen on the entry page and
// not a stop left from an earlier tour.
void NavController::Show() {
  ShowSlot(NavPage::kEntry);
  ConnectGpsStatus();
  m_entry_current = true;
  m_tour_index = -1;
}

// Ends the session: with the set flag cleared, ChooseDestination no longer takes an old map pick
// before the entry page's record. The record itself is kept.
void NavController::Hide(bool apply) {
  m_picked.ClearSetFlag();
  DisconnectGpsStatus();
  DisconnectServerSignal();
  if (m_owner != nullptr) m_owner->PostBusyState(apply);
  m_tour_index = -1;
}

// The topic follows m_entry_current, which the page switches keep up to date. The leading colons
// below reach the global function; without them the member would call itself.
void NavController::ShowHelp() {
  ::ShowHelp(m_entry_current ? u"CE_Navigation.htm#SelectDestination" : u"CE_Navigation.htm#ImportDestination");
}

// Offers the key to each listed slot that is visible and does not stop at the first taker, so
// several visible maps move together.
bool NavController::OnArrowKey(WPARAM key) {
  bool taken = false;
  for (NavPage slot : {NavPage::kNavigationScreen, NavPage::kMap, NavPage::kRouteCalculation, NavPage::kMovingMap}) {
    if (SlotVisible(slot) && MapKey(slot, key)) taken = true;
  }
  return taken;
}

// State 2 is what this controller treats as a fix, here as in OnGpsState and in the waiting
// dialog.
bool NavController::HasGpsFix() { return GpsStatus::Instance().GetState() == 2; }
bool NavController::HasRecent() { return HasListEntries(u"Recent"); }
bool NavController::HasPersonal() { return HasListEntries(u"Personal"); }
bool NavController::HasMapSpecific(std::u16string_view ini_path) { return HasListEntries(u"MapSpecific", ini_path); }

// The pointer leads to a member that the next call overwrites, so a caller that needs the fix for
// longer must copy it.
const GpsData* NavController::GetGpsData() {
  m_fix = CurrentFix();
  return &m_fix;
}

bool NavController::StartStopTrip(HWND, bool stop, bool with_dialog, bool intermediate) {
  if (m_owner == nullptr) return false;
  m_owner->RecordLogbookEvent(stop ? 1 : 0, with_dialog ? 1 : 0, intermediate ? 1 : 0, false);
  return true;
}

void NavController::ShowRouteLeg(int32_t index) { ShowLeg(index); }
void NavController::RefreshEntryPage(int32_t, int32_t) { RefreshEntry(); }

void NavController::SetWorkerSuspended(int32_t a, int32_t) {
  if (m_owner != nullptr) m_owner->SetWorkerSuspended(a != 0);
}

void NavController::RestartGpsReceiver(int32_t, int32_t) {
  if (m_owner != nullptr) m_owner->RestartGps();
}

// With no callback the ticks reach the main window as WM_TIMER. Calling this again restarts the
// same timer, since window and id are unchanged.
void NavController::StartOwnerTimer() {
  if (m_owner_window != nullptr) SetTimer(m_owner_window, kOwnerTimer, kOwnerTimerMs, nullptr);
}

// Called after each found route, so on a recalculation the early return is the usual way out. The
// watch is made on first use, and its window then belongs to the calling thread.
void NavController::ConnectServerSignal() {
  if (m_server_signal_connected || !m_server) return;
  if (!m_traffic) m_traffic = std::make_unique<TrafficWatch>(*this);
  m_traffic->Connect(*m_server);
  m_server_signal_connected = true;
}

// The watch object and its window stay for the next guidance; only the connection to the server
// ends.
void NavController::DisconnectServerSignal() {
  if (!m_server_signal_connected) return;
  if (m_traffic) m_traffic->Disconnect();
  m_server_signal_connected = false;
  Log("route: guidance disconnected");
}

// Starts from the server's present options and overwrites the ones this controller decides, so the
// remaining fields keep the server's values. The result is the caller's own record, returned for
// convenience.
RouteOptions& NavController::GetRouteOptions(RouteOptions& record) {
  if (m_server) record = m_server->GetRouteOptions();
  // A default of 25 becomes the factor 0.25; a setting of 5000 is held at 1000 and becomes 10.0.
  const int quality =
      std::clamp(IniReadInt(u"Perix", u"RouteQuality", SettingsIniPath(), 25), 0, kMaxRouteQuality);
  record.route_type = 2;
  record.factor5 = static_cast<float>(quality) * 0.01f;
  record.class_speed[6] = 35;
  record.class_speed[7] = 25;
  record.class_speed[12] = 30;
  // Index 0 stands for an allowed kind of road and 3 for one to avoid. Entries 0 and 8 both follow
  // the highway choice and must change together.
  record.class_factor_index[0] = m_highways_allowed ? 0 : 3;
  record.class_factor_index[8] = m_highways_allowed ? 0 : 3;
  record.factor_index10 = m_ferries_allowed ? 0 : 3;
  record.factor_index20 = m_toll_allowed ? 0 : 3;
  // The quickest route gives distance a weight of 0.1, the other choice 0.8, so length counts
  // eight times as much there.
  record.distance_weight = m_quickest ? 0.1f : 0.8f;
  return record;
}

// Builds the label, then both texts joined by a comma, then the number if valid: "Ulm", "Hauptstr"
// and 5 give the label followed by "Ulm, Hauptstr 5".
std::u16string NavController::DestinationText(const DestinationEntry& entry, bool is_start) {
  std::u16string text = LoadResourceString(is_start ? kStartTextId : kDestinationTextId, 255);
  text += entry.first_text + u", " + entry.second_text;
  if (entry.house_number.IsValid()) {
    const std::string digits = std::to_string(entry.house_number.number);
    // The digits are plain ASCII, so copying them one by one into the wide string is enough.
    text += u' ';
    text.append(digits.begin(), digits.end());
  }
  return text;
}

// A street takes precedence over a city, and the house number is read only with a street. A record
// with neither gives an empty request.
RoutePointRequest NavController::MakeRoutePointRequest(const DestinationRecord& record) {
  RoutePointRequest request;
  if (record.street) {
    if (record.city) request.text = record.city->WideName();
    request.object = record.street;
    request.house_number = ParseNumber(record.house_number_text);
  } else if (record.city) {
    request.text = record.city->WideName();
    // Without an engine the request still carries the city's name but has no object.
    RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
    if (engine) request.object = MakeAddressObject(engine->GetGeoMolecule(static_cast<uint32_t>(record.city->PlaceId()), 0));
  }
  return request;
}

// Tries the sources in a fixed order: tour stop, map pick, the record's point, its street, its
// city. The first that applies wins, and an entry without a route point means that no destination
// was found.
DestinationEntry NavController::ChooseDestination() {
  if (m_tour_index != -1 && !m_tour_points.empty()) {
    if (m_tour_index >= 0 && static_cast<size_t>(m_tour_index) < m_tour_points.size()) {
      return m_tour_points[static_cast<size_t>(m_tour_index)];
    }
    // An index outside the tour does not fall back to the entry page's place; the empty entry
    // leads to kNoDestination when a server is present.
    return {};
  }
  DestinationEntry entry;
  const PickCopy pick = ReadPick(m_picked);
  // Only the point is filled in; OnRouteFailure takes the text for its message from the pick
  // itself.
  if (pick.set) {
    entry.route_point = pick.route_point;
    return entry;
  }
  if (m_record.point) {
    entry.route_point = m_record.point;
    return entry;
  }
  if (!m_server) return entry;
  const RoutePointRequest request = MakeRoutePointRequest(m_record);
  const GeoMoleculePtr object = AddressMolecule(request.object);
  entry.first_text = request.text;
  entry.house_number = request.house_number;
  if (object) entry.second_text = ToEngineText(object->Name());
  // The texts above are set even if no point can be made here, so a failure message can still name
  // the place.
  if (m_record.street) {
    entry.route_point = StreetRoutePoint(*m_server, m_record.street, request.house_number);
  } else if (m_record.city) {
    RouteEnginePtr engine = m_server->QueryRetrievalEngine();
    if (engine) entry.route_point = MakeCityRoutePoint(*m_server, *engine, *m_record.city);
  }
  return entry;
}

// Without a speech output nothing is spoken and nothing is logged, so the log line shows that the
// words were handed over.
void NavController::Speak(std::u16string_view words) {
  guidance::SpeechOutputPtr speech = SpeechOutputInstance();
  if (!speech) return;
  speech->Speak(words);
  Log("speak: " + std::string(words.begin(), words.end()));
}

// Returns true only when a route was found and handed to the navigation screen. With `stepping` a
// failure is merely reported, without offering the choice of pages.
bool NavController::CalculateRoute(bool add_to_recent, bool stepping) {
  if (m_calculating) return false;
  CalculationScope calculating(*this);
  // Chosen once, so the route, the failure report and a tour stop's entry in the recent list all
  // refer to the same destination.
  const DestinationEntry entry = ChooseDestination();
  RouteResult result;
  result.kind = RouteResultKind::kFailed;
  RouteOptions options;
  GetRouteOptions(options);
  // Must come before the calculation. RecalculateOnTrafficJam sets no options itself and relies on
  // what the server holds.
  if (m_server) m_server->SetRouteOptions(options);
  char line[256];
  std::snprintf(line, sizeof line,
                "route: options route type %d factor5 %.2f distance weight %.1f speeds %u/%u/%u class indices %d/%d "
                "ferries %d toll %d",
                options.route_type, static_cast<double>(options.factor5), static_cast<double>(options.distance_weight),
                options.class_speed[6], options.class_speed[7], options.class_speed[12], options.class_factor_index[0],
                options.class_factor_index[8], options.factor_index10, options.factor_index20);
  Log(line);
  {
    // The block ends the progress dialog before a failure dialog or the navigation screen can
    // appear.
    ProgressDlg progress(true, true);
    const GpsData start = CurrentFix();
    if (!m_server) {
      result.kind = RouteResultKind::kFailed;
    } else if (!entry.route_point) {
      result.kind = RouteResultKind::kNoDestination;
    } else {
      result = m_server->CalculateRoute(&start, entry.route_point, false, &progress);
    }
  }
  // The motorway pieces tell a test which roads the options let the route take, the two ends where it runs.
  int motorway_items = 0;
  GeoPoint route_start{};
  GeoPoint route_end{};
  if (result.kind == RouteResultKind::kFound) {
    if (const RouteCursorPtr route = RouteHolder::GetRoute(result)) {
      route_end = route->Destination();
      // Starting from IsValid keeps an empty route from being read; both ends then stay at zero in
      // the log.
      for (bool more = route->IsValid(); more; more = route->Next()) {
        const RouteItem& item = route->Current();
        // The first item's shape gives the start where it has one; otherwise the item's own start
        // point is used.
        if (route->Index() == 0) route_start = item.shape.empty() ? item.start : item.shape.front();
        motorway_items += IsHighwayLink(item);
      }
    }
  }
  std::snprintf(line, sizeof line,
                "route: kind %d length %d duration %d motorway items %d from %.5f,%.5f to %.5f,%.5f",
                static_cast<int>(result.kind), result.length, result.duration, motorway_items,
                static_cast<double>(route_start.x), static_cast<double>(route_start.y),
                static_cast<double>(route_end.x), static_cast<double>(route_end.y));
  Log(line);
  if (result.kind != RouteResultKind::kFound) {
    // The empty start entry says that the route began at the vehicle, and -1 that no tour leg is
    // concerned.
    OnRouteFailure(result.kind, entry, DestinationEntry(), -1, stepping);
    return false;
  }
  if (add_to_recent) {
    const bool tour = m_tour_index >= 0 && static_cast<size_t>(m_tour_index) < m_tour_points.size();
    // A single destination is saved from the entry page's data with its texts; a tour stop already
    // is a complete entry and is stored as it stands.
    if (!tour) {
      SaveDestination(u"Recent", kRecentMax, nullptr);
    } else {
      AddToDestinationList(m_places, u"Recent", kRecentMax, entry, u"");
    }
  }
  // A found route implies a server and a route point, since both were tested before the
  // calculation; they are used here without another test.
  if (RouteEnginePtr engine = m_server->QueryRetrievalEngine()) {
    const int32_t element = entry.route_point->SingleElementId();
    // The id -1 means that the point does not belong to one single map element, so there is no
    // object to look up.
    MapObjectHandlePtr object = element != -1 ? engine->GetObjectByKey(element) : MapObjectHandlePtr();
    if (object && object->TypeCode() == kPedestrianZoneType) {
      Speak(m_beep_before_words ? u"[Beep] [Attention] [DestinationInPedestrianZone]"
                                : u"[Attention] [DestinationInPedestrianZone]");
    }
  }
  // The screen receives the route before it is shown, so it does not come up with the previous
  // one.
  ShowRouteOnScreen(result);
  ShowSlot(NavPage::kNavigationScreen);
  m_entry_current = false;
  // Connected only after a found route: a first attempt that fails leaves no traffic watch behind.
  ConnectServerSignal();
  return true;
}

// Builds an entry with readable texts from the map pick or the record and adds it to the named
// list. Tour stops do not pass through here, as the tour index is not consulted.
void NavController::SaveDestination(std::u16string_view list, int32_t max_count, const char16_t* label) {
  DestinationEntry entry;
  const PickCopy pick = ReadPick(m_picked);
  if (pick.set) {
    // With a pick set, a point in the record supplies position and city name; otherwise both come
    // from the pick. The street's name comes from the pick in either case.
    if (m_record.point) {
      entry.route_point = m_record.point;
      if (m_record.city) entry.first_text = m_record.city->WideName();
    } else {
      entry.route_point = pick.route_point;
      entry.first_text = pick.city;
    }
    if (pick.has_street) entry.second_text = pick.street;
    // Marks entries made from a map pick; those made from a street or city keep the default.
    entry.user_defined = 1;
  } else if (m_record.street) {
    const RoutePointRequest request = MakeRoutePointRequest(m_record);
    const GeoMoleculePtr object = AddressMolecule(request.object);
    entry.first_text = request.text;
    entry.house_number = request.house_number;
    if (object) entry.second_text = ToEngineText(object->Name());
    if (m_server) entry.route_point = StreetRoutePoint(*m_server, m_record.street, request.house_number);
  } else if (m_record.city && m_server) {
    if (RouteEnginePtr engine = m_server->QueryRetrievalEngine()) {
      entry.route_point = MakeCityRoutePoint(*m_server, *engine, *m_record.city);
    }
    entry.first_text = m_record.city->WideName();
    // A city alone has no street, so its name fills both texts.
    entry.second_text = entry.first_text;
  }
  AddToDestinationList(m_places, list, max_count, entry, label != nullptr ? std::u16string_view(label) : u"");
}

// The page speaks of roads to avoid, the controller of roads allowed, hence the negations.
// GetRouteOptions later turns these flags into its class indices.
void NavController::TakeRouteChoices(const RouteChoices& choices) {
  m_quickest = choices.quickest;
  m_tuning_value = choices.tuning_value;
  m_highways_allowed = !choices.avoid_highways;
  m_ferries_allowed = !choices.avoid_ferries;
  m_toll_allowed = !choices.avoid_toll;
}

// The order of the slots decides when more than one page is visible: the first is activated and
// the search ends. If none is visible, the entry page's child gets the activation.
void NavController::ActivateVisiblePage() {
  for (NavPage slot : {NavPage::kEntry, NavPage::kOptions, NavPage::kRouteCalculation, NavPage::kMap,
                       NavPage::kNavigationScreen, NavPage::kRouteList, NavPage::kContact}) {
    if (!SlotVisible(slot)) continue;
    ActivateSlot(slot);
    return;
  }
  ActivateEntryChild();
}

// Runs the no-fix dialog and returns false only for result 2, on which SwitchPage gives up
// starting guidance. For a fix that arrives later to close the dialog, the GPS status must be
// connected, as Show does.
bool NavController::WaitForFix() {
  FixWaitDialog dialog(m_dialog_lock, m_waiting_window);
  const int32_t result = m_dialogs->RunWithoutGps(dialog, GetActiveWindow());
  {
    std::lock_guard<std::mutex> guard(m_dialog_lock);
    // Cleared under the lock, so OnGpsState cannot post to the handle of a dialog that has gone.
    m_waiting_window = nullptr;
  }
  return result != 2;
}

// Commands that end in a break share the tail, which hides the calling page; those that return
// have dealt with that page themselves or leave it as it is.
void NavController::SwitchPage(int32_t command, HWND page_window) {
  if (m_calculating) return;
  // The choices are taken from the options page at each switch until one of the two flags says
  // that they are already settled.
  if (!m_options_taken && !m_options_from_tour_nav_page) {
    RouteChoices choices;
    if (ReadRouteChoices(NavPage::kOptions, choices)) TakeRouteChoices(choices);
  }
  WaitCursor cursor;
  switch (command) {
    case kNavActivateVisible:
      ActivateVisiblePage();
      HideWindow(page_window);
      return;
    case kNavEntry:
    case kNavEntryAgain:
    case kNavEntryFromContact:
      // When the entry page itself asks, nothing happens; otherwise it would be shown and then
      // hidden as the calling page.
      if (page_window != SlotWindow(NavPage::kEntry)) {
        ShowSlot(NavPage::kEntry);
        m_entry_current = true;
        HideWindow(page_window);
      }
      return;
    case kNavOptions:
      ClearRouteLegs();
      ShowSlot(NavPage::kOptions);
      break;
    case kNavStartGuidance:
      if (!HasGpsFix()) {
        // The normal cursor returns while the user faces the dialog. Afterwards the wait cursor is
        // set by hand for the calculation.
        cursor.Restore();
        // Giving up returns before the shared tail, so the calling page stays visible.
        if (!WaitForFix()) return;
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcWait)));
      }
      ClearRouteLegs();
      CalculateRoute(true, false);
      break;
    case kNavShowOnMap:
      ShowDestinationOnMap();
      break;
    case kNavRouteList:
      ShowSlot(NavPage::kRouteList);
      break;
    case kNavRouteCalculation:
      ShowSlot(NavPage::kRouteCalculation);
      break;
    case kNavContact:
      ShowSlot(NavPage::kContact);
      break;
    default:
      return;
  }
  m_entry_current = false;
  HideWindow(page_window);
}

// Shows the map first and then looks for the place, so the page appears even when nothing can be
// marked. Only the record is consulted, in the order point, street, city.
void NavController::ShowDestinationOnMap() {
  ShowSlot(NavPage::kMap);
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  if (!engine) return;
  if (m_record.point) {
    GeoPoint at = m_record.point->GetPosition();
    const int32_t element = m_record.point->SingleElementId();
    MapObjectHandlePtr object = element != -1 ? engine->GetObjectByKey(element) : MapObjectHandlePtr();
    // An object of a placed type with exactly one point is shown at that point. With several
    // points none is clearly the place, so the route point's own position stays.
    if (object && object->TypeCode() >= 1 && object->TypeCode() <= kMaxPlacedPointType && object->PointCount() == 1) {
      object->PointDegrees(0, at.x, at.y);
    }
    ShowPlaceOnMap(at.x, at.y, GeoMoleculePtr(), -1);
  } else if (m_record.street) {
    const HouseNumber number = ParseNumber(m_record.house_number_text);
    const GeoMoleculePtr street = AddressMolecule(m_record.street);
    if (!street) return;
    const uint16_t type = street->TypeCode();
    // A point object is passed as a bare position. Below, a real street goes along as an object,
    // with the house's position if the number exists on it.
    if (type >= 1 && type <= kMaxPlacedPointType) {
      const MoleculePosition at = street->LocateHouseNumber(number);
      ShowPlaceOnMap(at.x, at.y, GeoMoleculePtr(), -1);
    } else if (street->HasHouseNumber(number)) {
      const MoleculePosition at = street->LocateHouseNumber(number);
      ShowPlaceOnMap(at.x, at.y, street, -1);
    } else {
      ShowPlaceOnMap(0, 0, street, -1);
    }
  } else if (m_record.city) {
    MapObjectHandlePtr place = engine->GetObjectByKey(m_record.city->PlaceId());
    // A place without points has no coordinates to read, so the map stays as it is.
    if (!place || place->PointCount() == 0) return;
    float x = 0;
    float y = 0;
    place->PointDegrees(0, x, y);
    ShowPlaceOnMap(x, y, GeoMoleculePtr(), -1);
  }
}

// Works backwards from a stored route point to what the entry page holds: the element's area leads
// to the city, its name to the street. Each step may fail, and the record then keeps what was
// found so far.
DestinationRecord NavController::RecordFromEntry(const DestinationEntry& entry) {
  DestinationRecord record;
  if (!entry.route_point || !m_server) return record;
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return record;
  const int32_t element = entry.route_point->SingleElementId();
  MapObjectHandlePtr object = element != -1 ? engine->GetObjectByKey(element) : MapObjectHandlePtr();
  const GeoPoint at = entry.route_point->GetPosition();
  if (object) {
    const int32_t area = CityAreaOf(*object);
    const std::u16string city_name = area != -1 ? std::u16string(engine->GetAreaName(area)) : std::u16string();
    if (!city_name.empty()) {
      for (CityIteratorPtr it = engine->FindCities(MapText(city_name), 0); it && it->IsValid(); it->Next()) {
        CityRecordPtr city = it->Current();
        // Only the lengths are compared, so for a three-letter area name a longer hit is passed
        // over. The first hit of equal length ends the search.
        if (city && city->WideName().size() == city_name.size()) {
          record.city = city;
          break;
        }
      }
    }
    const std::u16string name = object->NameText();
    // Keeps the part before a slash: "Hauptstr/B10" becomes "Hauptstr". Without a slash the whole
    // name is taken.
    const std::u16string street_name = name.substr(0, name.find(u'/'));
    GeoMoleculePtr street =
        street_name.empty() ? GeoMoleculePtr() : ResolveDestination(*engine, at.x, at.y, street_name, city_name);
    if (street) record.street = MakeAddressObject(street);
  }
  // The point is stored only when no street was resolved, because ChooseDestination and
  // ShowDestinationOnMap would prefer it to the street.
  if (!record.street) record.point = entry.route_point;
  if (entry.house_number.IsValid()) record.house_number_text = HouseNumberText(entry.house_number);
  if (record.city) {
    // The country is read from the city's map object, so without a city it stays empty.
    if (MapObjectHandlePtr place = engine->GetObjectByKey(record.city->PlaceId())) {
      record.country = engine->GetCountryRecord(place->Country(), static_cast<uint16_t>(m_server->GetLanguage()));
    }
  }
  return record;
}

// Finds the place to blame, then runs the failure dialog and follows the user's choice. The place
// is worked out first because the map choice needs it and the dialog shows its text.
void NavController::OnRouteFailure(RouteResultKind kind, const DestinationEntry& destination,
                                   const DestinationEntry& start, int32_t leg_index, bool stepping) {
  const RouteFailure failure = RouteFailureOf(kind);
  m_failure_at_start = failure.at_start;

  bool have_place = false;
  GeoPoint place{};
  int32_t element = -1;
  std::u16string text;
  // A failure at the start without a start entry concerns the vehicle, so the current fix gives
  // the place.
  if (failure.at_start && !start.route_point) {
    const GpsData fix = CurrentFix();
    // The position matched to the road is preferred; a zero in either coordinate counts as not
    // matched, and the receiver's raw position is used.
    const bool matched = fix.matched.x != 0.0f && fix.matched.y != 0.0f;
    place = matched ? fix.matched : GeoPoint{fix.fix.longitude, fix.fix.latitude};
    have_place = true;
  } else {
    const DestinationEntry& failing = failure.at_start ? start : destination;
    if (failing.route_point) {
      const PickCopy pick = ReadPick(m_picked);
      // A map pick that has a point replaces the failing entry's point, and the text below then
      // comes from the pick too.
      const PositionQueryPtr& point = pick.set && pick.route_point ? pick.route_point : failing.route_point;
      place = point->GetPosition();
      element = point->SingleElementId();
      text = pick.set ? pick.street : failing.second_text;
      have_place = true;
    }
  }
  // A damaged fix or point names no place on the map.
  if (have_place && !Finite(place.x, place.y)) have_place = false;

  // Leg i runs from tour point i to i + 1: if leg 2 fails at its start the index is 2, at its
  // destination 3.
  if (leg_index != -1) m_failed_tour_index = failure.at_start ? leg_index : leg_index + 1;
  // A wait cursor still showing is removed before the dialog asks for an answer.
  if (GetCursor() == LoadCursorW(nullptr, MAKEINTRESOURCEW(kIdcWait))) SetCursor(nullptr);

  // While stepping through a tour the answer is ignored and no page changes.
  if (stepping) {
    m_dialogs->RunRouteFailure(m_owner_window, failure.message_id, text, true);
    return;
  }
  switch (m_dialogs->RunRouteFailure(m_owner_window, failure.message_id, text, false)) {
    case kFailureBack:
      m_back_chosen = true;
      // The entry page works directly on the record's fields, so it must be refreshed after this
      // assignment. If the start has no route point, the destination is loaded.
      if (failure.at_start) m_record = RecordFromEntry(start.route_point ? start : destination);
      RefreshEntry();
      ShowSlot(NavPage::kEntry);
      m_entry_current = true;
      break;
    case kFailureShowMap:
      ShowSlot(NavPage::kMap);
      if (have_place) ShowPlaceOnMap(place.x, place.y, GeoMoleculePtr(), element);
      m_entry_current = false;
      break;
    default:
      break;
  }
}

// With `query_only` it just tells whether another stop follows and changes nothing. Otherwise it
// moves on and calculates: with three stops, index 1 becomes 2, and the next call finds no more
// and ends the tour.
bool NavController::NextTourPoint(bool query_only) {
  const bool valid = m_tour_index >= 0 && static_cast<size_t>(m_tour_index) < m_tour_points.size();
  if (query_only) return valid && static_cast<size_t>(m_tour_index) + 1 < m_tour_points.size();
  if (m_calculating || !valid) return false;
  if (static_cast<size_t>(m_tour_index) + 1 >= m_tour_points.size()) {
    m_tour_index = -1;
    return false;
  }
  // Advanced before the calculation, because ChooseDestination reads the index to find the stop.
  ++m_tour_index;
  // From now on SwitchPage no longer overwrites the route choices from the options page.
  m_options_from_tour_nav_page = true;
  return CalculateRoute(true, true);
}

// Reached through the watch's window message. A notice that arrives during a calculation is
// dropped, not kept for later.
void NavController::RecalculateOnTrafficJam() {
  if (m_calculating || !m_server) return;
  CalculationScope calculating(*this);
  ProgressDlg progress(false, true);
  Speak(m_beep_before_words ? u"[Beep] [TrafficJamCollideWithRoute]" : u"[TrafficJamCollideWithRoute]");
  Log("route: traffic jam on the route");
  const DestinationEntry entry = ChooseDestination();
  // Without a destination there is nothing to calculate; the announcement has been made by then.
  if (!entry.route_point) return;
  const GpsData start = CurrentFix();
  m_server->CalculateRoute(&start, entry.route_point, false, &progress);
}

RouteChoices ChoicesOf(const RoutingOptions& page) {
  RouteChoices choices;
  choices.quickest = page.Quickest();
  choices.tuning_value = page.TuningValue();
  choices.avoid_highways = page.AvoidHighways();
  choices.avoid_ferries = page.AvoidFerries();
  choices.avoid_toll = page.AvoidToll();
  return choices;
}

// The entry page receives the addresses of the record's fields and edits them in place, so what
// the user enters is at once what ChooseDestination reads. The record belongs to the base class
// and therefore outlives the pages.
NavigationController::NavigationController(const NavControllerSetup& setup, CityRecordPtr initial_city)
    : NavController(setup) {
  m_record.city = std::move(initial_city);
  m_entry = std::make_unique<NavigMainPage>(m_server, &m_record.city, &m_record.second, &m_record.street,
                                            &m_record.house_number_text, &m_record.point, &m_record.country, this);
  m_screen = std::make_unique<CNMapPage>(this, m_server, m_engine);
  m_options = std::make_unique<NavOptPage>(true, false, false, false, false);
  m_options->SetOwner(this);
  m_map = std::make_unique<MapViewPage>(m_server, u"NavShowPage", this, m_engine, true, kNavigationTitle, false);
  m_contact = std::make_unique<ExtContactDlg>(m_server, this, &m_record, kNavigationTitle);
}

NavigationController::~NavigationController() {
  // The receivers go before the pages they would reach.
  DisconnectGpsStatus();
  DisconnectServerSignal();
}

// The route list, the route calculation and the moving map have no page here; their slots yield
// null, and ShowSlot returns false for them.
PageWindow* NavigationController::Page(NavPage slot) {
  switch (slot) {
    case NavPage::kEntry:
      return m_entry.get();
    case NavPage::kNavigationScreen:
      return m_screen.get();
    case NavPage::kOptions:
      return m_options.get();
    case NavPage::kMap:
      return m_map.get();
    case NavPage::kContact:
      return m_contact.get();
    default:
      return nullptr;
  }
}

// On false the caller's choices are untouched, and SwitchPage keeps those taken before.
bool NavigationController::ReadRouteChoices(NavPage slot, RouteChoices& choices) {
  if (slot != NavPage::kOptions || !m_options) return false;
  choices = ChoicesOf(*m_options);
  return true;
}

void NavigationController::ShowRouteOnScreen(const RouteResult& result) { m_screen->ShowRoute(result); }

// The map page is made in the constructor and kept for the controller's lifetime, so it is used
// without a null test, as the other pages are in the hooks around it.
void NavigationController::ShowPlaceOnMap(float x, float y, const GeoMoleculePtr& object, int32_t element_id) {
  m_map->ShowPlace(x, y, object, element_id);
}

void NavigationController::RefreshEntry() { m_entry->Refresh(); }
void NavigationController::ActivateEntryChild() { m_entry->ActivateChild(); }

// Only the two pages with a map take the key; false tells OnArrowKey that the slot made no use of
// it.
bool NavigationController::MapKey(NavPage slot, WPARAM key) {
  switch (slot) {
    case NavPage::kNavigationScreen:
      m_screen->Map().OnArrowKey(key);
      return true;
    case NavPage::kMap:
      m_map->Map().OnArrowKey(key);
      return true;
    default:
      return false;
  }
}
