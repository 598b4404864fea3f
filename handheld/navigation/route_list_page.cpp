/*
 * Lists the legs of a calculated tour with a totals line at the end and starts what the user picks
 * from it. SetLegs stores the legs and their sums and marks the list stale; the next activation
 * lets FillList rebuild it in leg order, so an index below the leg count is also an index into
 * m_legs, and the index equal to that count is the totals line. A demonstration takes two stages:
 * StartSimulation writes the track, switches the GPS input and starts a timer, and OnTimer goes
 * over to guidance once there is a fix.
 */
#include "handheld/navigation/route_list_page.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/frame/units.h"
#include "handheld/mapviews/demo_drive.h"
#include "handheld/mapviews/distance_time_display.h"
#include "handheld/positioning/gps_demo_writer.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
// A COLORREF keeps blue in its high byte, so 0x78571E is red 30, green 87, blue 120.
constexpr COLORREF kListColour = 0x78571E;
// The entry texts' labels are read with at most 60 characters.
constexpr int kLabelLimit = 61;
// The list makes an item of n lines n + 1 line heights tall, counting from this one: a leg's four lines of the
// 11-pixel font (12 pixels each) get 50 pixels, so two legs and the totals fit the list without scrolling.
constexpr int kLineHeight = 10;
// The GPS state of a fix.
constexpr int kGpsFix = 2;

// The controllers' page commands this page sends.
constexpr int32_t kCommandRouteOptions = 2;
constexpr int32_t kCommandStartGuidance = 4;
constexpr int32_t kCommandRouteCalcPage = 10;

std::u16string Label(int id) { return LoadResourceString(static_cast<unsigned>(id), kLabelLimit); }

// Narrows a wide sum by saturating: 3,000,000,000 becomes 2,147,483,647, and a negative sum
// becomes 0.
int32_t ClampedSum(int64_t sum) {
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

void ShowMessage(int id) { MsgBox(id).DoModal(GetActiveWindow()); }

// The flows follow the pages by this line.
void LogShown(const std::u16string& section) {
  const std::string line = "page: " + platform::Utf16ToUtf8(section) + " shown";
  OutputDebugStringA(line.c_str());
}

}  // namespace

RouteList::RouteList(const Onboard::IOnboardServerPtr& server, IPageController* owner, const LevelEnginePtr& engine,
                     int32_t title_id)
    : PageWindow(u"RouteList"), m_owner(owner), m_server(server), m_engine(engine), m_title_id(title_id) {
  // WM_CREATE arrives while the window is being made, so the handlers must be connected before
  // then.
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &RouteList::OnCreate);
  messages.Connect(WM_SIZE, this, &RouteList::OnSize);
  messages.Connect(WM_COMMAND, this, &RouteList::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &RouteList::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &RouteList::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &RouteList::OnActivate);
  messages.Connect(WM_TIMER, this, &RouteList::OnTimer);
}

RouteList::~RouteList() {
  m_links.Clear();
  if (HWND window = GetHwnd()) KillTimer(window, kSimulationTimer);
  // WM_SETFONT leaves the font with its sender, so the list is released before the font it draws
  // with is deleted.
  m_list.reset();
  if (m_list_font) DeleteObject(m_list_font);
}

// Three line breaks make the four lines that kLineHeight is reckoned for: distance, time, start,
// destination. The formatter's flag has the opposite sense of `kilometres`, hence the negation.
std::u16string RouteList::LegText(const RouteListItem& item, bool kilometres) {
  return Label(kLegDistanceLabel) + frame::FormatDistanceText(item.result.length, !kilometres) + u"\n" +
         Label(kLegTimeLabel) + FormatDuration(item.result.duration) + u"\n" + item.start_text + u"\n" +
         item.destination_text;
}

std::u16string RouteList::TotalsText(int32_t length, int32_t duration, bool kilometres) {
  return Label(kTotalDistanceLabel) + frame::FormatDistanceText(length, !kilometres) + u"\n" +
         Label(kTotalTimeLabel) + FormatDuration(duration) + u"\n";
}

// The unit is read once here, so the entries, the totals and the demonstration limit agree until
// the next tour even if the setting changes. `items` must not be the vector Legs() returns,
// because m_legs is emptied before the copy.
void RouteList::SetLegs(const std::vector<RouteListItem>& items, int32_t& total_length, int32_t& total_duration) {
  m_kilometres = IniReadInt(u"Preferences", u"DistanceUnitKilometres", SettingsIniPath(), 1) != 0;
  m_legs.clear();
  // Summed wide: a tour of many long legs must not wrap to a negative total.
  int64_t length = 0;
  int64_t duration = 0;
  for (const RouteListItem& item : items) {
    m_legs.push_back(item);
    length += item.result.length;
    duration += item.result.duration;
  }
  m_total_length = ClampedSum(length);
  m_total_duration = ClampedSum(duration);
  // The list box is not touched here; it shows the former entries until OnActivate sees this flag.
  m_needs_refill = true;
  total_length = m_total_length;
  total_duration = m_total_duration;
}

// The totals and the refill flag stay as they are, so clearing alone does not make the next
// activation rebuild the list.
void RouteList::ClearLegs() { m_legs.clear(); }

void RouteList::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateStatic(u"Title", kTitleTextId, kTitleColour, static_cast<COLORREF>(-1), 0);
  m_list = std::make_unique<ListBoxControl>(GetHwnd(), kListId, kListColour, 0);
  AddControl(u"Items", m_list->GetHwnd());
  SendMessageW(m_list->GetHwnd(), LB_SETITEMHEIGHT, 0, kLineHeight);
  CreateControl(u"MainMenu", kMainMenuId, true, false, 0, 0);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"ShowMap", kShowMapId, true, false, 0, 0);
  CreateControl(u"StartNavigation", kStartNavigationId, true, false, 0, 0);
  CreateControl(u"StartSimulation", kStartSimulationId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  FocusList() = {kListId, kShowMapId, kCancelId, kMainMenuId, kStartSimulationId, kStartNavigationId};
}

void RouteList::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) {
  // Both width and height are zero here, as when the window is minimised; there is nothing to lay
  // out.
  if (l_param == 0) return;
  if (HWND title = GetDlgItem(GetHwnd(), kTitleTextId)) {
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(TitleFont()), TRUE);
  }
  if (!m_list) return;
  LOGFONTW font{};
  // A negative height asks for 11-pixel characters, where a positive one would mean the whole
  // cell.
  font.lfHeight = -11;
  font.lfWeight = FW_BOLD;
  font.lfQuality = 4;
  const char16_t face[] = u"Arial";
  std::memcpy(font.lfFaceName, face, sizeof face);
  HFONT made = CreateFontIndirectW(&font);
  SendMessageW(m_list->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  // The old font goes only after the list has been given the new one; on the first sizing there is
  // none.
  if (m_list_font) DeleteObject(m_list_font);
  m_list_font = made;
  // Neither moves nor resizes the list: the flag only makes Windows work out its frame again.
  SetWindowPos(m_list->GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void RouteList::FillList() {
  if (!m_list) return;
  HWND list = m_list->GetHwnd();
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const RouteListItem& item : m_legs) {
    const std::u16string text = LegText(item, m_kilometres);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  const std::u16string totals = TotalsText(m_total_length, m_total_duration, m_kilometres);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(totals.c_str()));
  // With no legs, entry 0 is the totals line, so a filled list starts with a selection.
  Select(0);
  m_needs_refill = false;
}

// Gives -1 both without a list box and without a selection, so callers need only one test.
int RouteList::Selection() const {
  if (!m_list) return -1;
  const LRESULT selection = SendMessageW(m_list->GetHwnd(), LB_GETCURSEL, 0, 0);
  return selection == LB_ERR ? -1 : static_cast<int>(selection);
}

void RouteList::Select(int index) {
  if (m_list) SendMessageW(m_list->GetHwnd(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void RouteList::FocusControl(int id) {
  if (HWND control = GetDlgItem(GetHwnd(), id)) SetFocus(control);
}

void RouteList::ShowSelectedLeg() {
  // Legs cleared (a demonstration, the route options) leave the entries visible but nothing to show.
  if (m_legs.empty() || !m_owner) return;
  // The switch comes first because the route calculation page makes its window on its first show,
  // and ShowRouteLeg then fits that page's map.
  m_owner->SwitchPage(kCommandRouteCalcPage, GetHwnd());
  const int selection = Selection();
  // The totals line fits the whole tour.
  if (selection >= 0 && static_cast<size_t>(selection) <= m_legs.size()) m_owner->ShowRouteLeg(selection);
}

void RouteList::StartSimulation() {
  WaitCursor wait;
  const int selection = Selection();
  // Rejects the totals line, and also any entry still visible after the legs were cleared.
  if (selection < 0 || static_cast<size_t>(selection) >= m_legs.size()) return;
  // The limit itself is still allowed: a leg of exactly 100000 m passes. Sixty miles are 96560.64
  // m, cut to 96560.
  const int32_t limit = m_kilometres ? kDemonstrationLimitMetres : kDemonstrationLimitMilesInMetres;
  // A reference into m_legs: the length check and the writing of the track must both come before
  // ClearLegs.
  const RouteResult& leg = m_legs[static_cast<size_t>(selection)].result;
  if (leg.kind != RouteResultKind::kFound || leg.length > limit) {
    MsgBox(kTooLongMessage, frame::FormatDistanceText(limit, !m_kilometres), u"MsgBox").DoModal(GetActiveWindow());
    return;
  }
  GpsDemoWriter writer(leg, kDemonstrationFile);
  if (writer.WriteGpsDemoFile() != 0) {
    ShowMessage(kNoDemonstrationMessage);
    return;
  }
  SentenceGpsReceiverPtr receiver = m_server ? m_server->UseAlternativeGpsReceiver() : SentenceGpsReceiverPtr();
  if (!receiver) {
    ShowMessage(kNoDemonstrationMessage);
    return;
  }
  ClearLegs();
  if (m_owner) m_owner->SetWorkerSuspended(1, 0);
  // The writer puts the bare name in the device root; the receiver reads it from there.
  if (!receiver->OpenFile(std::u16string(u"\\") + kDemonstrationFile)) {
    ShowMessage(kNoDemonstrationMessage);
    return;
  }
  receiver->SetReplayRate(
      static_cast<float>(IniReadInt(u"Perix", u"DemonstrationSpeed", SettingsIniPath(), 3)));
  // Leg 0 runs from tour point 0 to point 1, so the target is the selection plus one. It is kept
  // because the selection may move before the timer finds a fix.
  m_simulation_tour_index = selection + 1;
  SetTimer(GetHwnd(), kSimulationTimer, kSimulationTimerMs, nullptr);
}

void RouteList::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  // The high word carries the notification code; this one asks to pass the focus on instead of
  // carrying out the command.
  if (HIWORD(w_param) == kFocusAdvance) {
    MoveFocus(id);
    return;
  }
  switch (id) {
    case kCancelId:
      if (m_owner) m_owner->SwitchPage(kCommandRouteOptions, GetHwnd());
      break;
    case kShowMapId:
      ShowSelectedLeg();
      break;
    case kStartNavigationId: {
      // Guidance runs to the end of the selected leg; the totals line is no leg.
      const int selection = Selection();
      const int entries = m_list ? m_list->Count() : 0;
      // The last entry is the totals line: with four entries, selections 0 to 2 pass. The count
      // comes from the list box, not m_legs, so the check also accepts entries left visible after
      // ClearLegs.
      if (selection < 0 || selection >= entries - 1 || !m_owner) break;
      m_started_from_list = true;
      m_owner->SetTourIndex(selection + 1);
      m_owner->SwitchPage(kCommandStartGuidance, GetHwnd());
      break;
    }
    case kMainMenuId:
      if (m_owner) m_owner->Hide(true);
      break;
    case kStartSimulationId:
      StartSimulation();
      break;
    default:
      break;
  }
}

void RouteList::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int selection = Selection();
  switch (w_param) {
    case VK_ESCAPE:
      ShowSelectedLeg();
      break;
    case VK_TAB:
      MoveFocus(GetFocusId());
      break;
    case VK_UP:
      // Stops at the first entry; without a selection, -1 also leads to entry 0.
      Select(std::max(selection - 1, 0));
      break;
    case VK_DOWN:
      // Stops at the totals line. An empty list gives -1, which LB_SETCURSEL takes as no
      // selection.
      if (m_list) Select(std::min(selection + 1, m_list->Count() - 1));
      break;
    default:
      break;
  }
}

void RouteList::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) { FocusControl(GetFocusId()); }

void RouteList::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const WORD state = LOWORD(w_param);
  if (state != WA_ACTIVE && state != WA_CLICKACTIVE) return;
  if (m_needs_refill) FillList();
  LogShown(Name());
  // OnSetFocus hands the focus to the control remembered here, so every activation starts at the
  // list.
  SetFocusId(kListId);
  // GpsStatus is shared and keeps one indicator window, so the page registers its own again when
  // it comes back.
  if (state == WA_ACTIVE) GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
}

void RouteList::OnTimer(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (w_param != kSimulationTimer) return;
  // The demonstration's first position may take a while; the timer keeps running until it is there.
  if (GpsStatus::Instance().GetState() != kGpsFix) return;
  // Stopped before the page switch, so one demonstration starts guidance only once.
  KillTimer(GetHwnd(), kSimulationTimer);
  if (IniReadInt(u"Perix", u"Simulation", SettingsIniPath(), 0) == 0) DemoDriveRunning() = true;
  m_started_from_list = true;
  if (!m_owner) return;
  m_owner->SetTourIndex(m_simulation_tour_index);
  m_owner->SwitchPage(kCommandStartGuidance, GetHwnd());
}
