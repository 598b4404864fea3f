/*
 * Runs the navigation page: it joins map, crossing view, distance bar, street names and buttons in
 * one window and feeds them from the server's signals. Position, advice and route receivers run on
 * the GPS dispatch thread; they store texts and scripts under locks and post messages, and the
 * handlers on the UI thread then change the page's own controls. Two worker threads, one repeating
 * the advice and one recalculating around a street block, report back by posted messages too.
 * Messages go to m_post_target, which is set once the controls exist and cleared before the window
 * goes. Stopping cuts the signals first and leaves the page itself to the controller.
 */
#include "handheld/mapviews/nav_screen_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/guidance/speech_output_instance.h"
#include "handheld/mapviews/demo_drive.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/toolkit/gps_simulation_dlg.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/progress_dlg.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/common_dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/threads.h"
#include "platform/user/input.h"
#include "platform/user/user.h"

namespace {

// COLORREF holds its bytes as 0x00BBGGRR, blue highest. 0x7B5218 is therefore red 0x18, green
// 0x52, blue 0x7B, a dark blue, and 0xB4FF is red 0xFF, green 0xB4, blue 0, an orange.
constexpr COLORREF kStreetText = 0xFFFFFF;
constexpr COLORREF kStreetBackground = 0x7B5218;
constexpr COLORREF kDistanceLabelText = 0xFFFFFF;
constexpr COLORREF kDistanceValueText = 0xB4FF;
constexpr COLORREF kDistanceBackground = 0x523110;
constexpr UINT_PTR kReleaseTimer = 1;
constexpr UINT kReleaseDelayMs = 100;
// Counted in UTF-16 units, so a character outside the basic plane takes two of them.
constexpr size_t kMaxStreetUnits = 64;

// Stop dialog answers.
constexpr int32_t kAnswerContinue = 535;
constexpr int32_t kAnswerMenu = 470;
constexpr int32_t kAnswerMap = 430;
constexpr int32_t kAnswerNewDestination = 534;
constexpr int32_t kAnswerNextDestination = 1150;

// Street block texts and limits.
constexpr int32_t kBlockLiftQuestion = 1127;
constexpr int32_t kBlockKilometres = 1126;
constexpr int32_t kBlockMiles = 1246;
constexpr int32_t kBlockTooLongKilometres = 1189;
constexpr int32_t kBlockTooLongMiles = 1247;
constexpr int32_t kBlockLimitMetric = 100000;
// One hundred miles in metres: 100 * 1609.344 = 160934.4, truncated the same way BlockStreet
// truncates its input, so an entry of exactly 100 miles still passes.
constexpr int32_t kBlockLimitMiles = 160934;
// In metres. BlockStreet drops shorter distances without a message.
constexpr int32_t kBlockMinimum = 100;

// Simulation dialogs.
constexpr int32_t kSimulationSpeedText = 558;
constexpr int32_t kSimulationPositionText = 559;

// The Tab key's walk between the two buttons is one state for the whole program.
std::atomic<bool> g_tab_on_stop{false};

bool IsKey(WPARAM key, char16_t upper) { return key == upper || key == static_cast<WPARAM>(upper - u'A' + u'a'); }

}  // namespace

// Cuts at the first "/U" and drops everything from there on, so "Main Street/U12" becomes "Main
// Street". What is left is limited to 64 units. Both receivers pass their names through here
// before comparing them with the stored ones, so a difference in the removed part does not count
// as a new street.
std::u16string CutStreetName(std::u16string_view name) {
  const size_t marker = name.find(u"/U");
  if (marker != std::u16string_view::npos) name = name.substr(0, marker);
  if (name.size() > kMaxStreetUnits) {
    // With a high surrogate at index 63 the result is 63 units long, since its low half at index
    // 64 would be cut off.
    size_t length = kMaxStreetUnits;
    // A high surrogate at the cut would lose its partner.
    if (name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF) --length;
    name = name.substr(0, length);
  }
  return std::u16string(name);
}

// ---- Construction ------------------------------------------------------------------------------------------------

CNMapPage::CNMapPage(IPageController* controller, const Onboard::IOnboardServerPtr& server,
                     const LevelEnginePtr& engine)
    : PageWindow(u"CNMapPage"), m_controller(controller), m_server(server), m_engine(engine) {
  // WritePositionFile compares against this id to decide whether it may read the canvas, so the
  // page has to be constructed on the thread that runs its window.
  m_ui_thread = GetCurrentThreadId();
  m_map_window = CreateMapWindow(server, this, true, false);
  m_map_window->SetEngine(engine);
  m_map_window->SetPositionFileWriter(
      [this](MapWindow& window, const GpsData& fix, bool map_only) { WritePositionFile(window, fix, map_only); });
  m_crossing_view = std::make_unique<SchematicCrossingView>([this] { OnTap(); }, [this] { OnCommand(); });
  if (server) m_crossing_view->SetEngine(EngineInterfacePtr(server->QueryRetrievalEngine()));
  m_distance_bar = std::make_unique<DistanceBar>([this] { OnTap(); });
  // m_simulation stays null unless the setting is nonzero, and a null pointer is what keeps the
  // simulation keys out of OnKey.
  if (server && IniReadInt(u"Perix", u"Simulation", SettingsIniPath(), 0) != 0) {
    m_simulation = server->UseAlternativeGpsReceiver();
  }

  // The handlers are connected here, before the window exists, so that WM_CREATE and the first
  // WM_SIZE already find them.
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &CNMapPage::OnCreateMessage);
  messages.Connect(WM_SIZE, this, &CNMapPage::OnSizeMessage);
  messages.Connect(WM_ACTIVATE, this, &CNMapPage::OnActivateMessage);
  messages.Connect(WM_COMMAND, this, &CNMapPage::OnCommandMessage);
  messages.Connect(WM_KEYDOWN, this, &CNMapPage::OnKeyDownMessage);
  messages.Connect(WM_LBUTTONDOWN, this, &CNMapPage::OnButtonDown);
  messages.Connect(WM_SHOWWINDOW, this, &CNMapPage::OnShowWindowMessage);
  messages.Connect(WM_DESTROY, this, &CNMapPage::OnDestroyMessage);
  messages.Connect(WM_TIMER, this, &CNMapPage::OnTimerMessage);
  messages.Connect(WM_CLOSE, this, &CNMapPage::OnCloseMessage);
  messages.Connect(kRedrawVehicle, this, &CNMapPage::OnRedrawVehicle);
  messages.Connect(kDestinationReached, this, &CNMapPage::OnDestinationReached);
  messages.Connect(kSpeak, this, &CNMapPage::OnSpeak);
  messages.Connect(kFlushAndSpeak, this, &CNMapPage::OnFlushAndSpeak);
  messages.Connect(kBlockDone, this, &CNMapPage::OnBlockDone);
  messages.Connect(kApplyTexts, this, &CNMapPage::OnApplyTexts);
}

// The order matters throughout. Signals and workers end while all members still exist,
// StopGuidance still needs the server, controller and map window, and the window is destroyed
// before the font and the child objects it uses.
CNMapPage::~CNMapPage() {
  // First nothing may reach the page from another thread any more: the receivers go (an emission in progress
  // finishes first), then the workers end.
  DisconnectAll();
  {
    // The lock is the one the worker takes to hand over its segments. Cancelling first keeps the
    // wait below from lasting for the whole recalculation.
    CountedLockGuard guard(m_block_lock);
    if (m_block_progress) m_block_progress->SetCancel();
  }
  if (m_advice_running.load()) m_advice_thread.WaitForExit(INFINITE);
  if (m_block_running.load()) m_block_thread.WaitForExit(INFINITE);
  m_post_target.store(nullptr);
  m_block_progress.reset();
  StopGuidance();
  // OnDestroyMessage uses m_map_window, so the window has to go before that object is reset
  // further down.
  Record().Destroy();
  if (m_street_font) DeleteObject(m_street_font);
  m_distance_bar.reset();
  m_crossing_view.reset();
  m_map_window.reset();
  m_simulation = SentenceGpsReceiverPtr();
  m_server = Onboard::IOnboardServerPtr();
}

// ---- Server connections ------------------------------------------------------------------------------------------

bool CNMapPage::ConnectToServer() {
  if (!m_server) return false;
  CountedLockGuard guard(m_connection_lock);
  if (!m_position_connected) {
    m_server->position.Connect(&m_position_receiver, &PositionReceiver::OnPosition);
    m_position_connected = true;
  }
  if (m_guidance_connected) return false;
  m_server->advice.Connect(&m_guidance_receiver, &GuidanceReceiver::OnAdvice);
  m_server->route.Connect(&m_guidance_receiver, &GuidanceReceiver::OnRoute);
  m_guidance_connected = true;
  return true;
}

// Ends advice and route signals but not position. The controller is told once per connection: a
// second call finds the flag cleared and does nothing.
void CNMapPage::DisconnectGuidance() {
  if (!m_server) return;
  bool was_connected = false;
  {
    CountedLockGuard guard(m_connection_lock);
    if (m_guidance_connected) {
      m_server->advice.DisconnectReceiver(&m_guidance_receiver);
      m_server->route.DisconnectReceiver(&m_guidance_receiver);
      m_guidance_connected = false;
      was_connected = true;
    }
  }
  // The controller's calls run without the lock: they may reach back into the page.
  if (was_connected && m_controller != nullptr) {
    m_controller->DisconnectServerSignal();
    m_controller->StartOwnerTimer();
  }
}

// Used by the destructor alone. It leaves both connected flags as they are, so the StopGuidance
// that follows still sees a guidance connection and tells the controller about it.
void CNMapPage::DisconnectAll() {
  if (!m_server) return;
  {
    CountedLockGuard guard(m_connection_lock);
    m_server->position.DisconnectReceiver(&m_position_receiver);
    m_server->advice.DisconnectReceiver(&m_guidance_receiver);
    m_server->route.DisconnectReceiver(&m_guidance_receiver);
  }
  // Disconnecting returns at once; an emission that already runs a receiver ends before its emission lock frees.
  { CountedLockGuard wait(m_server->position.EmissionLock()); }
  { CountedLockGuard wait(m_server->advice.EmissionLock()); }
  { CountedLockGuard wait(m_server->route.EmissionLock()); }
}

bool CNMapPage::GuidanceConnected() {
  CountedLockGuard guard(m_connection_lock);
  return m_guidance_connected;
}

bool CNMapPage::PositionConnected() {
  CountedLockGuard guard(m_connection_lock);
  return m_position_connected;
}

// Ends the trip, lifts a street block, then cuts the signals. The destructor calls it again after
// Stop has done so; by then the flags are cleared, so the block and the disconnections are not
// repeated.
void CNMapPage::StopGuidance() {
  WaitCursor wait;
  if (m_controller != nullptr) m_controller->StartStopTrip(GetHwnd(), true, false, false);
  if (m_block_active && m_server) {
    // Distance 0 lifts the block. It runs here directly, without progress dialog or worker, so the
    // caller waits for it under the wait cursor.
    m_server->RecalculateRoute(0, nullptr, false);
    m_map_window->SetBlockedSegments({});
    m_block_active = false;
  }
  if (m_server) {
    CountedLockGuard guard(m_connection_lock);
    if (m_position_connected) {
      m_server->position.DisconnectReceiver(&m_position_receiver);
      m_position_connected = false;
    }
  }
  // Outside the guarded block above, because DisconnectGuidance takes the same lock and then calls
  // the controller without it.
  DisconnectGuidance();
}

// ---- Receivers (GPS dispatch thread) -----------------------------------------------------------------------------

void CNMapPage::OnPositionUpdate(const GpsData* fix_pointer) {
  // Runs on the GPS dispatch thread, so it must not touch the page's controls directly. The fix is
  // used in stages: speed first, then position and redraw, then the street name, and each stage
  // has its own condition for going on.
  if (fix_pointer == nullptr) return;
  const GpsData& fix = *fix_pointer;
  const float quality = fix.fix.hdop;
  int32_t speed = -1;
  // A quality of -1 or below passes on speed -1. Between -1 and 0, say -0.5, the measured speed is
  // still shown but the check further down drops the position. From 0 upwards both are used.
  if (quality > -1.0f) {
    // A negative 16-bit flag selects the speed of the outer record in place of the one in the
    // inner fix.
    speed = static_cast<int16_t>(fix.fix.speed_flag) < 0 ? fix.speed : fix.fix.speed;
  }
  m_crossing_view->SetSpeed(speed);
  m_map_window->SetSpeed(speed);
  if (quality < 0.0f) return;
  {
    CountedLockGuard guard(m_speed_lock);
    m_current_speed = fix.fix.speed;
  }
  m_crossing_view->OnPosition(fix);
  {
    CountedLockGuard guard(m_post_lock);
    // SetPosition stands first in the condition so that the map gets this fix even while a redraw
    // is waiting. m_post_allowed keeps at most one redraw message in the queue: with fixes
    // arriving faster than the UI draws, several of them share one redraw. OnRedrawVehicle opens
    // the gate again.
    if (m_map_window->SetPosition(fix) && m_post_allowed) {
      HWND target = m_post_target.load();
      if (target != nullptr && PostMessageW(target, kRedrawVehicle, 0, 0)) {
        m_post_allowed = false;
        const int32_t pending = ++m_pending_redraws;
        int32_t most = m_most_pending_redraws.load();
        // Raises the recorded maximum without a lock. When the exchange fails, most is reloaded
        // with the current value and the comparison is made again.
        while (pending > most && !m_most_pending_redraws.compare_exchange_weak(most, pending)) {
        }
      }
    }
  }
  // Off the street, or with segment id -1, the last street name stays on the page.
  if (fix.on_street == 0 || fix.segment_id_copy == -1 || !m_server) return;
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return;
  MapObjectHandlePtr object = engine->GetObjectByKey(fix.segment_id_copy);
  if (!object) return;
  const std::u16string name = CutStreetName(object->NameText());
  bool changed = false;
  {
    CountedLockGuard guard(m_street_lock);
    if (name != m_current_street) {
      m_current_street = name;
      m_street_texts_pending = true;
      changed = true;
    }
  }
  // Called after the lock is released, because RequestApplyTexts takes m_street_lock itself.
  if (changed) RequestApplyTexts(false);
}

// Runs on the dispatch thread for each advice. Without a route on the map the advice is ignored,
// which also covers advice still arriving after OnDestinationReached has cleared the route. Values
// for the display are stored first and announced with one request, then the spoken part is
// handled.
void CNMapPage::OnRouteProgress(const guidance::AdvicePtr* advice_pointer) {
  if (advice_pointer == nullptr || !*advice_pointer || !m_map_window->HasRoute()) return;
  const guidance::AdvicePtr& advice = *advice_pointer;
  m_crossing_view->OnAdvice(advice);
  m_map_window->UpdateAdvice(advice);
  if (!advice->HasContent()) return;
  const guidance::AdviceRecord& data = advice->Current();
  // Scales by a hundredth: a progress of 40 sets the bar to 0.4. The result tells whether the bar
  // needs to be shown anew.
  const bool bar_changed = m_distance_bar->SetValue(data.progress * 0.01);
  const std::u16string next = CutStreetName(data.to_street.View());
  {
    CountedLockGuard guard(m_street_lock);
    if (next != m_next_street) {
      m_next_street = next;
      m_street_texts_pending = true;
    }
  }
  m_display.Update(data.remaining_length, static_cast<int32_t>(data.remaining_time));
  {
    CountedLockGuard guard(m_street_lock);
    m_distance_texts_pending = true;
  }
  RequestApplyTexts(bar_changed);
  // The spoken advice's script, not the record's text: its number groups ("#500#") become the number words that
  // have clips ("[500]").
  const guidance::SpokenAdvicePtr spoken = advice->CreateSpokenAdvice();
  std::u16string script = spoken ? spoken->GetScript() : std::u16string();
  bool reached = false;
  // An '@' in the script signals arrival. It and all that follows are cut off: "text@more" speaks
  // "text" and reports the destination, while a lone "@" reports it without speech.
  if (const size_t at = script.find(u'@'); at != std::u16string::npos) {
    script.erase(at);
    reached = true;
  }
  // Posted before kDestinationReached, so the last words are passed to the speech output before
  // the arrival handler clears the route.
  if (!script.empty()) KeepScript(script, kSpeak);
  if (reached) {
    if (HWND target = m_post_target.load(); target != nullptr) PostMessageW(target, kDestinationReached, 0, 0);
  }
}

// A new route silences speech that belongs to the old one. m_keep_speech suppresses that for a
// single call and is then reset; ShowRoute sets it just before calling here by hand.
void CNMapPage::OnNewRoute(const RouteResult* result) {
  if (result == nullptr) return;
  if (!m_keep_speech) {
    CountedLockGuard guard(m_script_lock);
    if (guidance::SpeechOutputPtr speech = SpeechOutputInstance()) speech->Flush();
  }
  m_keep_speech = false;
  GeoPoint destination;
  m_map_window->SetRoute(destination, std::vector<RouteResult>{*result});
  m_crossing_view->SetRoute(*result);
  if (destination.x != 0.0f && destination.y != 0.0f) m_crossing_view->SetDestination(destination.x, destination.y);
}

// Hands a script to the UI thread. There is one slot, read when the message is handled, so a newer
// script stored before that replaces this one. The lock is released before posting.
void CNMapPage::KeepScript(const std::u16string& script, UINT message) {
  {
    CountedLockGuard guard(m_script_lock);
    m_word_script = script;
  }
  if (HWND target = m_post_target.load(); target != nullptr) PostMessageW(target, message, 0, 0);
}

// Merges requests: while one kApplyTexts message is on its way, further changes just leave their
// pending flags for it. Without a target window the flags stay set until a later ApplyTextsNow
// picks them up.
void CNMapPage::RequestApplyTexts(bool bar_changed) {
  HWND target = m_post_target.load();
  bool post = false;
  {
    CountedLockGuard guard(m_street_lock);
    if (bar_changed) m_bar_pending = true;
    if (!m_apply_posted && target != nullptr) {
      m_apply_posted = true;
      post = true;
    }
  }
  // A failed post must clear the flag again, or later requests would wait for a message that is
  // not in the queue.
  if (post && !PostMessageW(target, kApplyTexts, 0, 0)) {
    CountedLockGuard guard(m_street_lock);
    m_apply_posted = false;
  }
}

// ---- Showing a route ---------------------------------------------------------------------------------------------

void CNMapPage::ShowRoute(const RouteResult& result) {
  RouteCursorPtr route = RouteHolder::GetRoute(result);
  m_map_window->CreateCanvasObject();
  if (GetHwnd() != nullptr) CreateMapWindowInArea();
  if (route && route->IsValid()) {
    const GeoPoint start = route->Current().start;
    m_map_window->CentreOn(start.x, start.y);
    if (result.destination) {
      const GeoPoint flag = result.destination->GetPosition();
      m_map_window->SetFlagPosition(flag.x, flag.y);
    }
  }
  m_map_window->SetObjectMode(false);
  if (ConnectToServer()) {
    // The route signal of this calculation came before the connection.
    m_keep_speech = true;
    OnNewRoute(&result);
  }
  ApplyPreferences();
  m_display.Update(result.length, result.duration);
  ApplyTextsNow();
}

void CNMapPage::CreateMapWindowInArea() {
  m_map_window->Create(FindArea(kRealArea), GetHwnd());
  // The position file can be configured only after Create, in this order, since its switch is read
  // from the map window's settings here; the corners are then stored so that the dispatch thread
  // has values before the UI thread writes its first file.
  m_position_file.Configure(PositionFilePath(), m_map_window->Settings().write_position_file != 0);
  if (EngineCanvas* canvas = m_map_window->Canvas()) {
    CountedLockGuard guard(m_corners_lock);
    m_corners = MapCornersOf(*canvas, m_map_window->MapRect());
  }
}

void CNMapPage::WritePositionFile(MapWindow& window, const GpsData& fix, bool map_only) {
  // The corners come from the canvas, which only the UI thread reads; the dispatch thread writes the corners the
  // UI thread saw last.
  MapCorners corners;
  if (GetCurrentThreadId() == m_ui_thread) {
    EngineCanvas* canvas = window.Canvas();
    if (canvas == nullptr) return;
    corners = MapCornersOf(*canvas, window.MapRect());
    CountedLockGuard guard(m_corners_lock);
    m_corners = corners;
  } else {
    CountedLockGuard guard(m_corners_lock);
    corners = m_corners;
  }
  // A null fix stands for a write that carries the map corners alone.
  m_position_file.Write(map_only ? nullptr : &fix, corners);
}

// ---- Preferences and what is shown -------------------------------------------------------------------------------

void CNMapPage::ApplyPreferences() {
  const std::u16string file = SettingsIniPath();
  const auto read = [&file](const char16_t* key, int fallback) {
    return IniReadInt(u"Preferences", key, file, fallback);
  };
  m_map_window->SetPoiDisplay(read(u"ShowPoiInNavigMode", 1) != 0, read(u"ShowPoiInMapMode", 1) != 0);
  m_always_north = read(u"AlwaysNorth", 0) != 0;
  m_map_window->SetHeadingUp(!m_always_north);
  m_arrow_mode = read(u"ArrowMode", 0) != 0;
  m_map_window->SetStreetDisplay(read(u"StreetDisp", 0));
  m_metric = read(u"DistanceUnitKilometres", 1) != 0;
  m_map_window->SetMetric(m_metric);
  m_crossing_view->SetMetric(m_metric);
  m_display.SetMetric(m_metric);
  m_display.SetTwelveHour(read(u"TimeFormat12h", 0) != 0);
  m_drive_through = read(u"DriveThrough", 0) != 0;
}

// Map and crossing view share one area, so showing one hides the other. Coming back to the map
// resumes automatic zoom with the last stored speed, copied under its lock because the dispatch
// thread writes it.
void CNMapPage::ShowMapOrView() {
  if (HWND map = m_map_window->GetWindow()) ShowWindow(map, m_arrow_mode ? SW_HIDE : SW_SHOW);
  if (HWND view = m_crossing_view->GetWindow()) ShowWindow(view, m_arrow_mode ? SW_SHOW : SW_HIDE);
  m_distance_bar->Show();
  if (!m_arrow_mode) {
    int32_t speed = 0;
    {
      CountedLockGuard guard(m_speed_lock);
      speed = m_current_speed;
    }
    m_map_window->ResumeAutoZoom(speed);
  }
}

void CNMapPage::ToggleArrowMode() {
  m_arrow_mode = !m_arrow_mode;
  ShowMapOrView();
}

bool CNMapPage::OnTap() {
  ToggleArrowMode();
  return true;
}

// Belongs to the UI thread. It copies texts and clears flags in one locked step, then sets the
// windows without the lock: SetWindowTextW sends messages, and the dispatch thread should not wait
// for them. A change arriving after the copy sets its flag again and posts a new request.
void CNMapPage::ApplyTextsNow() {
  std::u16string current, next;
  bool streets = false, bar = false;
  {
    CountedLockGuard guard(m_street_lock);
    current = m_current_street;
    next = m_next_street;
    streets = m_street_texts_pending;
    bar = m_bar_pending;
    m_street_texts_pending = m_distance_texts_pending = m_bar_pending = false;
    m_apply_posted = false;
  }
  if (streets) {
    if (m_current_street_window != nullptr) SetWindowTextW(m_current_street_window, current.c_str());
    if (m_next_street_window != nullptr) SetWindowTextW(m_next_street_window, next.c_str());
  }
  // The distance texts are refreshed on every call, since a tap on them changes the mode without
  // setting a flag. An empty value leaves the previous one standing.
  if (m_dist_label != nullptr) SetWindowTextW(m_dist_label, m_display.GetLabel().c_str());
  const std::u16string value = m_display.GetValueText();
  if (m_dist_data != nullptr && !value.empty()) SetWindowTextW(m_dist_data, value.c_str());
  if (bar) m_distance_bar->Show();
}

// ---- Messages ----------------------------------------------------------------------------------------------------

void CNMapPage::OnCreateMessage(WPARAM, LPARAM, LRESULT*, bool*) {
  AddArea(u"RealArea", kRealArea);
  m_next_street_window = CreateStatic(u"NextStreet", kNextStreetId, kStreetText, kStreetBackground, 0);
  m_current_street_window = CreateStatic(u"CurrentStreet", kCurrentStreetId, kStreetText, kStreetBackground, 0);
  m_dist_label = CreateStatic(u"DistBtnTxt", kDistanceLabelId, kDistanceLabelText, kDistanceBackground, 0);
  m_dist_data = CreateStatic(u"DistData", kDistanceValueId, kDistanceValueText, kDistanceBackground, 0);
  if (m_street_font == nullptr) {
    // A positive height asks for a cell height of 20 units, and weight 700 is bold. The font is
    // made once and belongs to the page, which deletes it in the destructor.
    m_street_font = CreateFontW(20, 0, 0, 0, 700, FALSE, FALSE, FALSE, 0, 0, 0, 4, 0, u"Arial");
  }
  for (HWND street : {m_next_street_window, m_current_street_window}) {
    if (street != nullptr) SendMessageW(street, WM_SETFONT, reinterpret_cast<WPARAM>(m_street_font), FALSE);
  }
  CreateControl(u"Stop", kStopId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  CreateControl(u"BlockStreet", kBlockStreetId, true, false, 0, 0);
  FocusList() = {kStopId, kBlockStreetId};
  SetFocusId(kBlockStreetId);
  // From here on other threads may post to the page, so this follows the creation of the controls.
  // Redraw messages stay shut out until m_post_allowed is set at the end; a fix arriving in
  // between updates the map without a post.
  m_post_target.store(GetHwnd());
  ConnectToServer();
  CountedLockGuard guard(m_post_lock);
  m_post_allowed = true;
}

void CNMapPage::OnSizeMessage(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  // A size of 0 by 0 carries no layout to work with, and must not use up the one-time setup below.
  if (l_param == 0) return;
  // The statics take the control font at each rescale; the street names keep their own.
  for (HWND street : {m_next_street_window, m_current_street_window}) {
    if (street != nullptr && m_street_font != nullptr) {
      SendMessageW(street, WM_SETFONT, reinterpret_cast<WPARAM>(m_street_font), FALSE);
    }
  }
  if (m_sized_once) return;
  // Set before the calls below, so that a WM_SIZE arriving while they run stops at the check and
  // does not create the children twice.
  m_sized_once = true;
  SetFullScreen(GetHwnd(), true);
  FitWindowToWorkArea(GetHwnd());
  const RECT area = FindArea(kRealArea);
  CreateMapWindowInArea();
  m_crossing_view->Create(area, GetHwnd());
  RECT bar = area;
  // A twenty-fifth of the width plus 30 pixels: an area 480 wide gives 480 / 25 = 19, plus 30, a
  // bar of 49.
  bar.right = bar.left + (area.right - area.left) / 25 + 30;
  m_distance_bar->Create(bar, GetHwnd());
  ApplyPreferences();
  ApplyTextsNow();
  ShowMapOrView();
}

void CNMapPage::OnActivateMessage(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const WORD state = LOWORD(w_param);
  if (state != WA_ACTIVE && state != WA_CLICKACTIVE) return;
  SetFullScreen(GetHwnd(), true);
  if (!m_first_activation_done) {
    m_first_activation_done = true;
    ApplyPreferences();
  }
  // Done for activation by other means than a mouse click; WA_CLICKACTIVE leaves the indicator
  // window as it is.
  if (state == WA_ACTIVE) GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
}

void CNMapPage::OnCommandMessage(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  // Focus requests share WM_COMMAND with the buttons and are told apart by the notification code.
  // They must return here, or moving the focus from Stop would also press it.
  if (HIWORD(w_param) == kFocusAdvance) {
    HWND from = reinterpret_cast<HWND>(l_param);
    MoveFocus(from != nullptr ? GetDlgCtrlID(from) : id);
    return;
  }
  if (id == kStopId) {
    Stop(true);
  } else if (id == kBlockStreetId) {
    BlockStreet(true);
  }
}

void CNMapPage::OnKeyDownMessage(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  if (w_param == VK_TAB) {
    // The flag starts as false, so the first Tab goes to Stop and the next to the block button.
    // Tab ends here and does not get to the Tab branch in OnKey.
    const bool to_stop = !g_tab_on_stop.load();
    g_tab_on_stop.store(to_stop);
    const int id = to_stop ? kStopId : kBlockStreetId;
    if (HWND control = GetDlgItem(GetHwnd(), id)) ::SetFocus(control);
    SetFocusId(id);
    return;
  }
  if (w_param == VK_F1) return;  // the page's help
  OnKey(w_param, l_param);
}

void CNMapPage::OnButtonDown(WPARAM, LPARAM l_param, LRESULT*, bool* handled) {
  // The halves are signed 16-bit values: 0xFFFF means -1, not 65535, for a point left of or above
  // the client area.
  const POINT p{static_cast<int16_t>(LOWORD(l_param)), static_cast<int16_t>(HIWORD(l_param))};
  for (HWND window : {m_dist_label, m_dist_data}) {
    if (window == nullptr) continue;
    // A press on the label or the value moves the distance display to its next mode.
    if (PtInRect(&FindControlRect(window), p)) {
      m_display.NextMode();
      ApplyTextsNow();
      *handled = true;
      return;
    }
  }
}

// A nonzero l_param means that Windows sent the message for another reason than a ShowWindow call,
// such as a change of the parent; the canvas then stays. Otherwise the canvas lives as long as the
// page is shown: made on show, destroyed on hide.
void CNMapPage::OnShowWindowMessage(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  if (l_param != 0) return;
  if (w_param != 0) {
    m_map_window->CreateCanvasObject();
    return;
  }
  if (m_deferred_release) {
    // The stop came from a key in the canvas's own window: the canvas goes once that key's handling is over.
    SetTimer(GetHwnd(), kReleaseTimer, kReleaseDelayMs, nullptr);
    m_deferred_release = false;
  } else {
    m_map_window->DestroyCanvas();
  }
}

// Clearing the target first keeps workers and receivers from posting to a window that is going
// away.
void CNMapPage::OnDestroyMessage(WPARAM, LPARAM, LRESULT*, bool*) {
  m_post_target.store(nullptr);
  m_map_window->DestroyCanvas();
}

void CNMapPage::OnTimerMessage(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param != kReleaseTimer) return;
  // Windows timers repeat until killed, and one release is enough.
  KillTimer(GetHwnd(), kReleaseTimer);
  m_map_window->DestroyCanvas();
  m_deferred_release = false;
}

// Takes WM_CLOSE without acting on it. The default handling would destroy the window, whereas this
// page ends through Stop and the controller.
void CNMapPage::OnCloseMessage(WPARAM, LPARAM, LRESULT* result, bool* handled) {
  *result = 0;
  *handled = true;
}

void CNMapPage::OnRedrawVehicle(WPARAM, LPARAM, LRESULT*, bool*) {
  --m_pending_redraws;
  m_map_window->RedrawVehicle();
  // Reopened after the drawing, so fixes that arrive while it runs do not queue another message.
  CountedLockGuard guard(m_post_lock);
  m_post_allowed = true;
}

// Clears what belongs to the finished leg, then either goes on to the next tour point or ends
// guidance. Position stays connected in both cases.
void CNMapPage::OnDestinationReached(WPARAM, LPARAM, LRESULT*, bool*) {
  if (HWND bar = m_distance_bar->GetWindow()) ShowWindow(bar, SW_HIDE);
  ClearDemoDrive();
  m_map_window->ClearRoute();
  {
    CountedLockGuard guard(m_street_lock);
    m_next_street.clear();
  }
  if (m_next_street_window != nullptr) SetWindowTextW(m_next_street_window, u"");
  if (HWND dialog = GpsStatus::Instance().GetDialogWindow()) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  // The call with true asks whether there is a next point, as Stop does for its dialog; the call
  // with false goes on to it. A block from the finished leg is then lifted without a question.
  if (m_drive_through && m_controller != nullptr && m_controller->NextTourPoint(true) &&
      m_controller->NextTourPoint(false)) {
    BlockStreet(false);
    return;
  }
  DisconnectGuidance();
}

void CNMapPage::OnSpeak(WPARAM, LPARAM, LRESULT*, bool*) {
  CountedLockGuard guard(m_script_lock);
  OutputDebugStringW((u"speak: " + m_word_script + u"\n").c_str());
  if (guidance::SpeechOutputPtr speech = SpeechOutputInstance()) speech->Speak(m_word_script);
}

// Serves the repeat request: what is being spoken is flushed first, whereas OnSpeak adds its
// script without a flush.
void CNMapPage::OnFlushAndSpeak(WPARAM, LPARAM, LRESULT*, bool*) {
  CountedLockGuard guard(m_script_lock);
  OutputDebugStringW((u"speak: " + m_word_script + u"\n").c_str());
  if (guidance::SpeechOutputPtr speech = SpeechOutputInstance()) {
    speech->Flush();
    speech->Speak(m_word_script);
  }
}

void CNMapPage::OnBlockDone(WPARAM, LPARAM, LRESULT*, bool*) {
  // The worker posts its message shortly before it ends, so it may still be running here.
  if (m_block_running.load()) m_block_thread.WaitForExit(INFINITE);
  std::vector<std::vector<GeoPoint>> blocked;
  {
    CountedLockGuard guard(m_block_lock);
    blocked = m_blocked_segments;
  }
  m_block_progress.reset();
  // Undoes the disabling in StartBlock, and has to come before the page is brought to the
  // foreground to take input again.
  EnableWindow(GetHwnd(), TRUE);
  m_map_window->SetBlockedSegments(blocked);
  SetForegroundWindow(GetHwnd());
}

void CNMapPage::OnApplyTexts(WPARAM, LPARAM, LRESULT*, bool*) { ApplyTextsNow(); }

// ---- Keys, commands and the workers ------------------------------------------------------------------------------

void CNMapPage::OnKey(WPARAM key, LPARAM) {
  // With a simulation, its keys come first. S asks for the replay rate there, and cancelling that
  // dialog lets the key go on to the stop branch below.
  if (m_simulation) {
    bool go_on = false;
    SimulationKey(key, &go_on);
    if (!go_on) return;
  }
  if (IsKey(key, u'S') || key == VK_ESCAPE) {
    // Set before Stop, because Stop can hide the page, which reads the flag, and the controller
    // may delete the page before the call returns.
    m_deferred_release = true;
    Stop(true);
  } else if (IsKey(key, u'N')) {
    m_always_north = !m_always_north;
    m_map_window->SetHeadingUp(!m_always_north);
  } else if (key == u'T' || key == VK_F5) {
    m_map_window->ToggleNightView();
  } else if (IsKey(key, u'R')) {
    m_map_window->ShowWholeRoute();
  } else if (IsKey(key, u'A')) {
    OnCommand();
  } else if (key == VK_LEFT) {
    m_map_window->ScrollLeft();
  } else if (key == VK_RIGHT) {
    m_map_window->ScrollRight();
  } else if (key == VK_UP) {
    m_map_window->ScrollUp();
  } else if (key == VK_DOWN) {
    m_map_window->ScrollDown();
  } else if (key == VK_ADD || key == 0xBB) {
    m_map_window->ZoomIn();
  } else if (key == VK_SUBTRACT || key == 0xBD) {
    m_map_window->ZoomOut();
  } else if (key == VK_TAB) {
    MoveFocus(GetFocusId());
  }
}

// Sets go_on when the key should still get its normal meaning: for keys not used here and for a
// cancelled rate dialog. The caller has to pass it in as false.
void CNMapPage::SimulationKey(WPARAM key, bool* go_on) {
  if (IsKey(key, u'L')) {
    // Zeroed because the file dialog reads the buffer as its initial file name. The size given to
    // it counts characters, including the final null.
    char16_t path[260] = {};
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetHwnd();
    request.lpstrFile = path;
    request.nMaxFile = 260;
    request.Flags = OFN_FILEMUSTEXIST;
    if (GetOpenFileNameW(&request)) m_simulation->OpenFile(path);
  } else if (IsKey(key, u'P')) {
    GpsSimulationDlg dialog(kSimulationPositionText, static_cast<long>(m_simulation->Tell()));
    // A negative entry is refused before the cast, where -1 would become 4294967295.
    if (dialog.DoModal(GetHwnd()) == IDOK && dialog.Value() >= 0) {
      m_simulation->Seek(static_cast<uint32_t>(dialog.Value()));
    }
  } else if (IsKey(key, u'S')) {
    GpsSimulationDlg dialog(kSimulationSpeedText, static_cast<long>(m_simulation->GetReplayRate()));
    if (dialog.DoModal(GetHwnd()) == IDOK) {
      m_simulation->SetReplayRate(static_cast<float>(dialog.Value()));
    } else {
      *go_on = true;
    }
  } else {
    *go_on = true;
  }
}

void CNMapPage::OnDestinationPicked(const MapPick& pick) {
  if (m_controller != nullptr) m_controller->PickedDestination().Take(pick);
}

// Starts the worker that repeats the current advice. Fetching it on a thread of its own keeps the
// UI from waiting for the server.
void CNMapPage::OnCommand() {
  CountedLockGuard guard(m_connection_lock);
  if (!m_guidance_connected || !m_server) return;
  // One request at a time: a press while the previous one runs does nothing.
  bool expected = false;
  if (!m_advice_running.compare_exchange_strong(expected, true)) return;
  // The flag is cleared just before the thread returns, so the previous thread may need a last
  // moment, and it has to end before the object starts another. The wait holds m_connection_lock,
  // so AdviceRepeatThread must not take that lock.
  if (m_advice_thread.ThreadHandle() != nullptr) m_advice_thread.WaitForExit(INFINITE);
  if (!m_advice_thread.Start(&CNMapPage::AdviceRepeatThread, this)) m_advice_running.store(false);
}

// Runs on the advice thread and reaches the UI through KeepScript alone. An empty script is not
// stored, so the last one stays in the slot. Clearing the flag is the last use of the page.
DWORD CNMapPage::AdviceRepeatThread(LPVOID parameter) {
  auto* page = static_cast<CNMapPage*>(parameter);
  guidance::AdvicePtr advice = page->m_server->GetAdvice();
  if (advice && advice->HasContent()) {
    const guidance::SpokenAdvicePtr spoken = advice->CreateSpokenAdvice();
    if (spoken && *spoken->GetScript() != u'\0') page->KeepScript(spoken->GetScript(), kFlushAndSpeak);
  }
  page->m_advice_running.store(false);
  return 0;
}

// Starts a recalculation that blocks the given distance ahead; 0 lifts the block. active_after is
// what m_block_active becomes once the worker has started; if the start fails, it keeps its value
// and the page is enabled again. A call during a running recalculation does nothing.
void CNMapPage::StartBlock(int32_t metres, bool active_after) {
  if (!m_server) return;
  bool expected = false;
  if (!m_block_running.compare_exchange_strong(expected, true)) return;
  WaitCursor wait;
  if (m_block_thread.ThreadHandle() != nullptr) m_block_thread.WaitForExit(INFINITE);
  m_block_distance = metres;
  // The dialog and the page's state belong to the UI thread: made here, closed when the worker reports back.
  m_block_progress = std::make_unique<ProgressDlg>(false, false);
  // The disabled page takes no mouse or key input until OnBlockDone enables it, so no second
  // request comes from its buttons meanwhile.
  EnableWindow(GetHwnd(), FALSE);
  if (!m_block_thread.Start(&CNMapPage::StreetBlockThread, this)) {
    m_block_running.store(false);
    m_block_progress.reset();
    EnableWindow(GetHwnd(), TRUE);
    return;
  }
  m_block_active = active_after;
}

// Runs on the block thread. It recalculates the route, turns the returned segment ids into lines
// of points and leaves them under m_block_lock for OnBlockDone. Segments without an object or
// without shape points are left out, so there may be fewer lines than ids.
DWORD CNMapPage::StreetBlockThread(LPVOID parameter) {
  auto* page = static_cast<CNMapPage*>(parameter);
  const std::vector<int32_t> ids =
      page->m_server->RecalculateRoute(page->m_block_distance, page->m_block_progress.get(), true);
  std::vector<std::vector<GeoPoint>> blocked;
  if (RouteEnginePtr engine = page->m_server->QueryRetrievalEngine()) {
    std::vector<std::pair<float, float>> points;
    for (int32_t id : ids) {
      // Clears the top four bits before the lookup: 0x30000012 becomes key 0x12.
      MapObjectHandlePtr object = engine->GetObjectByKey(id & 0x0FFFFFFF);
      if (!object || !object->ShapePoints(points)) continue;
      std::vector<GeoPoint> line;
      line.reserve(points.size());
      for (const auto& [x, y] : points) line.push_back(GeoPoint{x, y});
      blocked.push_back(std::move(line));
    }
  }
  {
    CountedLockGuard guard(page->m_block_lock);
    page->m_blocked_segments = std::move(blocked);
  }
  // The segments are stored before this post, so the handler finds them complete. The progress
  // dialog is no longer used from here on and may be deleted by the handler.
  if (HWND target = page->m_post_target.load(); target != nullptr) PostMessageW(target, kBlockDone, 0, 0);
  page->m_block_running.store(false);
  return 0;
}

// With a block active it lifts that block, after a question if asking is true. Without one it asks
// for a distance and sets a new block. With asking false it therefore lifts and does not set,
// which suits the callers that move on to the next tour point.
void CNMapPage::BlockStreet(bool asking) {
  if (m_block_active) {
    if (asking && YesNoDlg(kBlockLiftQuestion).DoModal(GetHwnd()) != 1) return;
    StartBlock(0, false);
    return;
  }
  if (!asking) return;
  StreetBlockDlg dialog(m_metric ? kBlockKilometres : kBlockMiles, 5.0f);
  if (dialog.DoModal(GetHwnd()) != IDOK) return;
  const double value = dialog.Value();
  // NaN and infinity have to be stopped here, since converting them to an integer is undefined.
  if (!std::isfinite(value)) return;
  // Thousandths of the entered unit, cut to a whole number. In miles, 5 gives 5000 and then 5000 *
  // 1.609344 = 8046.72, so 8046 metres. The clamp keeps the largest result near 1.61e9, which
  // still fits into int32_t.
  const double kilometres_metres = std::trunc(std::clamp(value, -1.0e6, 1.0e6) * 1000.0);
  const int32_t metres =
      static_cast<int32_t>(m_metric ? kilometres_metres : std::trunc(kilometres_metres * 1.609344));
  const int32_t limit = m_metric ? kBlockLimitMetric : kBlockLimitMiles;
  if (metres > limit) {
    MsgBox(m_metric ? kBlockTooLongKilometres : kBlockTooLongMiles).DoModal(GetHwnd());
    return;
  }
  if (metres >= kBlockMinimum) StartBlock(metres, true);
}

// ---- Stopping ----------------------------------------------------------------------------------------------------

void CNMapPage::ClearDemoDrive() {
  // The exchange reads and clears the flag in one step, so the GPS receiver is restarted once per
  // demo drive however often this is called.
  if (DemoDriveRunning().exchange(false) && m_controller != nullptr) m_controller->RestartGpsReceiver(0, 0);
}

// Carries out the answer of the stop dialog. Without asking it acts as if the menu had been
// chosen. Continue and map leave everything running, next destination keeps the page open, and the
// remaining answers end guidance.
void CNMapPage::Stop(bool asking) {
  int32_t answer = kAnswerMenu;
  if (asking) {
    const bool next = m_controller != nullptr && m_controller->NextTourPoint(true);
    answer = StopNavigDlg(next).Run(GetHwnd());
  }
  const auto flush = [] {
    if (guidance::SpeechOutputPtr speech = SpeechOutputInstance()) speech->Flush();
  };
  switch (answer) {
    case kAnswerContinue:
    case kAnswerMap:
      return;
    case kAnswerNewDestination:
      ClearDemoDrive();
      ShowPage(*this, false);
      flush();
      StopGuidance();
      if (m_controller != nullptr) m_controller->Show();
      SetShellFullScreen(GetHwnd(), true);
      return;
    case kAnswerNextDestination:
      // Without a further tour point, guidance ends and the route goes, but the page stays. With
      // one, ConnectToServer restores guidance that an arrival may have ended, and an old block is
      // lifted.
      if (m_controller == nullptr || !m_controller->NextTourPoint(false)) {
        DisconnectGuidance();
        m_map_window->ClearRoute();
      } else {
        ConnectToServer();
        BlockStreet(false);
      }
      return;
    // Also takes any answer not listed above, so an unexpected dialog result ends navigation and
    // goes back to the menu.
    default:
      ClearDemoDrive();
      flush();
      StopGuidance();
      SetShellFullScreen(GetHwnd(), true);
      // Last: the controller may delete the page.
      if (m_controller != nullptr) m_controller->Hide(false);
      return;
  }
}

// Returns a copy made under the lock, because the dispatch thread may replace the string at any
// time.
std::u16string CNMapPage::CurrentStreet() {
  CountedLockGuard guard(m_street_lock);
  return m_current_street;
}

std::u16string CNMapPage::NextStreet() {
  CountedLockGuard guard(m_street_lock);
  return m_next_street;
}

// Counts the lines of the last finished recalculation. StopGuidance clears the map's segments but
// not this list.
size_t CNMapPage::BlockedSegmentCount() {
  CountedLockGuard guard(m_block_lock);
  return m_blocked_segments.size();
}
