/*
 * Lets the user choose between the quickest and the shortest route and set what to avoid, then
 * hands over to route calculation or guidance. RoutingOptions holds the choices: OnCommand changes
 * a member, and ShowChoices redraws all the state pictures from the members, so the pictures never
 * decide anything. NavOptPage and RouteOptPage share all this and differ in their focus order and
 * in where Close leads. Closing with ok disables the controls, and the next WM_SETFOCUS enables
 * them again.
 */
#include "handheld/navigation/route_options_page.h"

#include <cmath>
#include <initializer_list>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/dialog.h"
#include "handheld/toolkit/gps_status.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/controls.h"
#include "platform/kernel/wcrt.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kHeadingColour = 0xFFFFFF;
// A radio face draws a circle, and a dot while selected.
constexpr int kRadioFace = 5;

// The controllers' page commands this page sends.
constexpr int32_t kCommandBackToEntry = 0;
constexpr int32_t kCommandBackToTourList = 1;
constexpr int32_t kCommandCalculateTour = 3;
constexpr int32_t kCommandStartGuidance = 4;

// The ids the page enables on every focus and disables when it closes towards the route.
constexpr int kOptionControls[] = {
    RoutingOptions::kQuickestPictureId, RoutingOptions::kQuickestLabelId, RoutingOptions::kShortestPictureId,
    RoutingOptions::kShortestLabelId,   RoutingOptions::kHighwaysLabelId, RoutingOptions::kHighwaysPictureId,
    RoutingOptions::kFerriesPictureId,  RoutingOptions::kFerriesLabelId,  RoutingOptions::kTollPictureId,
    RoutingOptions::kTollLabelId,       RoutingOptions::kNavStartId,      RoutingOptions::kShowInMapId,
    RoutingOptions::kCancelId,          RoutingOptions::kMainMenuId};

// The controls that keep the focus when the page gets it back.
constexpr int kFocusKeepers[] = {RoutingOptions::kFerriesLabelId, RoutingOptions::kTollLabelId,
                                 RoutingOptions::kQuickestLabelId, RoutingOptions::kShortestLabelId,
                                 RoutingOptions::kHighwaysLabelId, RoutingOptions::kCancelId,
                                 RoutingOptions::kNavStartId,      RoutingOptions::kMainMenuId,
                                 RoutingOptions::kShowInMapId};

// The developer's value: a message, the value in an edit field, OK and Cancel.
class TuningValueDlg : public Dialog {
 public:
  explicit TuningValueDlg(float value) : Dialog(u"GpsSimulationDlg"), m_value(value) {
    AddStatic(u"Msg", RoutingOptions::kValueMessageId);
    AddButton(u"OK", IDOK);
    AddButton(u"Cancel", IDCANCEL);
  }
  float Value() const { return m_value; }

 protected:
  BOOL Center(LPARAM l_param) override {
    Dialog::Center(l_param);
    WCHAR text[64] = {};
    // The buffer has room for the longest float: 39 digits, a point, six decimals, a sign and the
    // terminator make 48 characters.
    swprintf(text, 64, u"%lf", static_cast<double>(m_value));
    if (EditControl* edit = CreateEdit(RoutingOptions::kValueEditId, RECT{50, 50, 150, 65}, nullptr, text)) {
      SetFocus(edit->GetHwnd());
    }
    return TRUE;
  }
  BOOL OnCommand(int id, HWND, int) override {
    if (id == IDOK) {
      // Sixteen characters and the terminator, the same length ParseTuningValue reads.
      WCHAR text[17] = {};
      GetDlgItemTextW(GetHwnd(), RoutingOptions::kValueEditId, text, 17);
      m_value = RoutingOptions::ParseTuningValue(text);
    }
    // Both buttons close the dialog, but only OK has replaced m_value by then; other commands are
    // reported as not handled.
    if (id == IDOK || id == IDCANCEL) {
      EndDialog(id);
      return TRUE;
    }
    return FALSE;
  }

 private:
  float m_value;
};

}  // namespace

// While `route_type_open` is true, neither route type is drawn as selected, though `quickest`
// already decides which of the two labels gets the focus. The first pick of a route type ends that
// state.
RoutingOptions::RoutingOptions(std::u16string_view section, bool quickest, bool avoid_highways, bool avoid_ferries,
                               bool avoid_toll, bool route_type_open)
    : PageWindow(section),
      m_quickest(quickest),
      m_avoid_highways(avoid_highways),
      m_avoid_ferries(avoid_ferries),
      m_avoid_toll(avoid_toll),
      m_route_type_open(route_type_open) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &RoutingOptions::OnCreate);
  messages.Connect(WM_COMMAND, this, &RoutingOptions::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &RoutingOptions::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &RoutingOptions::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &RoutingOptions::OnActivate);
}

RoutingOptions::~RoutingOptions() {
  m_links.Clear();
  // Another page may have registered its own indicator since, so the shared one is cleared only if
  // it is still this page's. The null test keeps a page without an indicator from matching an
  // empty registration.
  if (GpsStatus::Instance().GetIndicatorWindow() == m_gps_indicator && m_gps_indicator) {
    GpsStatus::Instance().SetIndicatorWindow(nullptr);
  }
}

// Reads the number at the start of the first 16 characters and ignores what follows: "1.5abc"
// gives 1.5, "abc" gives 0. The copy supplies the terminator that wcstod needs and a view may
// lack.
float RoutingOptions::ParseTuningValue(std::u16string_view text) {
  const std::u16string head(text.substr(0, 16));
  const double value = wcstod(head.c_str(), nullptr);
  // A value beyond the float range would be undefined as a float; it reads as not converted.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return 0.0f;
  return static_cast<float>(value);
}

void RoutingOptions::CreateStatePicture(std::u16string_view key, int id) {
  auto picture = std::make_unique<BitmapButton>(ResourceInstance(), static_cast<WORD>(id), kRadioFace);
  HWND window = picture->Create(GetHwnd(), RECT{0, 0, 0, 0}, id, u"");
  // A picture without a window is dropped, so ShowChoices and PictureShown can ask each stored one
  // for its control id.
  if (!window) return;
  AddControl(key, window);
  m_state_pictures.push_back(std::move(picture));
}

void RoutingOptions::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateStatic(u"RoutingOptions", kTitleTextId, kHeadingColour, -1, 0);
  CreateStatePicture(u"Quickest", kQuickestPictureId);
  CreateControl(u"statTextQuickest", kQuickestLabelId, true, false, 0, 0);
  CreateStatePicture(u"Shortest", kShortestPictureId);
  CreateControl(u"statTextShortest", kShortestLabelId, true, false, 0, 0);
  CreateStatePicture(u"HighWays", kHighwaysPictureId);
  CreateControl(u"UseHighWays", kHighwaysLabelId, true, false, 0, 0);
  CreateStatePicture(u"Ferries", kFerriesPictureId);
  CreateControl(u"UseFerries", kFerriesLabelId, true, false, 0, 0);
  CreateStatePicture(u"MaudStreets", kTollPictureId);
  CreateControl(u"UseMaudStreets", kTollLabelId, true, false, 0, 0);
  CreateStatic(u"OptPossible", kAvoidTextId, kHeadingColour, -1, 0);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"MainMenu", kMainMenuId, true, false, 0, 0);
  m_gps_indicator = CreateGpsIndicator();
  GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
  CreateLogoBox();
  // The derived page decides which of the two action buttons this window gets; only that one is
  // created.
  const int action = ActionButtonId();
  CreateControl(action == kNavStartId ? u"NavStart" : u"ShowInMap", action, true, false, 0, 0);
  SetFocusOrder();
  // Comes after the pictures are made, since it sets only those already in m_state_pictures.
  ShowChoices();
}

// Works out each picture afresh from the members, so it must be called after every change to them.
// With m_quickest true, the Quickest picture is selected and Shortest is not; while the route type
// is open, both are empty.
void RoutingOptions::ShowChoices() {
  for (const auto& picture : m_state_pictures) {
    bool state = false;
    switch (GetDlgCtrlID(picture->GetHwnd())) {
      case kQuickestPictureId: state = !m_route_type_open && m_quickest; break;
      case kShortestPictureId: state = !m_route_type_open && !m_quickest; break;
      // The three option pictures are selected when the thing is avoided, although the control
      // keys speak of use.
      case kHighwaysPictureId: state = m_avoid_highways; break;
      case kFerriesPictureId: state = m_avoid_ferries; break;
      case kTollPictureId: state = m_avoid_toll; break;
      default: break;
    }
    picture->SetState(state);
    InvalidateRect(picture->GetHwnd(), nullptr, FALSE);
  }
}

// Answers from the picture's own state, thus what the last ShowChoices set, not from the members;
// an id without a picture gives false.
bool RoutingOptions::PictureShown(int id) const {
  for (const auto& picture : m_state_pictures) {
    if (GetDlgCtrlID(picture->GetHwnd()) == id) return picture->GetState();
  }
  return false;
}

// Remembers the id as well as moving the focus, so that OnSetFocus can restore it when the window
// gets the focus back.
void RoutingOptions::FocusControl(int id) {
  InvalidateControl(GetHwnd(), id);
  SetFocusId(id);
  if (HWND control = GetDlgItem(GetHwnd(), id)) SetFocus(control);
}

void RoutingOptions::FocusRouteType() { FocusControl(m_quickest ? kQuickestLabelId : kShortestLabelId); }

// The two route types count as one stop: the focus lists hold only the Quickest label, so
// advancing from either goes straight to the highways label.
void RoutingOptions::FocusAfterRouteType() { FocusControl(kHighwaysLabelId); }

void RoutingOptions::OnMainMenu() {
  if (m_owner) m_owner->Hide(true);
}

void RoutingOptions::EnableOptionControls(bool enable) {
  for (int id : kOptionControls) EnableControl(id, enable);
}

void RoutingOptions::EditTuningValue() {
  TuningValueDlg dialog(m_tuning_value);
  // DoModal returns only when the dialog has closed; Cancel leaves the former value in place.
  if (dialog.DoModal(GetHwnd()) == IDOK) m_tuning_value = dialog.Value();
}

// A label and its picture do the same, and the focus goes to the label in either case. With the
// focus-advance code in the high word, a command only moves the focus and changes no choice.
void RoutingOptions::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const bool advance = HIWORD(w_param) == kFocusAdvance;
  switch (id) {
    case kQuickestLabelId:
    case kQuickestPictureId:
    case kShortestLabelId:
    case kShortestPictureId:
      if (advance) {
        FocusAfterRouteType();
      } else {
        // Sets the type outright, so picking the selected one again changes nothing, whereas the
        // three avoid options below toggle.
        m_quickest = id == kQuickestLabelId || id == kQuickestPictureId;
        FocusControl(m_quickest ? kQuickestLabelId : kShortestLabelId);
        m_route_type_open = false;
        ShowChoices();
      }
      break;
    case kHighwaysLabelId:
    case kHighwaysPictureId:
    case kFerriesLabelId:
    case kFerriesPictureId:
    case kTollLabelId:
    case kTollPictureId:
      if (advance) {
        MoveFocus(id);
      } else if (id == kHighwaysLabelId || id == kHighwaysPictureId) {
        FocusControl(kHighwaysLabelId);
        m_avoid_highways = !m_avoid_highways;
        ShowChoices();
      } else if (id == kFerriesLabelId || id == kFerriesPictureId) {
        FocusControl(kFerriesLabelId);
        m_avoid_ferries = !m_avoid_ferries;
        ShowChoices();
      } else {
        FocusControl(kTollLabelId);
        m_avoid_toll = !m_avoid_toll;
        ShowChoices();
      }
      break;
    case kCancelId:
      if (advance) {
        // Quickest follows Cancel in the focus lists, but the focus has to land on whichever route
        // type is chosen, so this does not use MoveFocus.
        FocusRouteType();
      } else {
        Close(false);
      }
      break;
    case kNavStartId:
    case kShowInMapId:
      if (advance) {
        MoveFocus(id);
      } else {
        Close(true);
      }
      break;
    case kMainMenuId:
      if (advance) {
        MoveFocus(id);
      } else {
        OnMainMenu();
      }
      break;
    default:
      break;
  }
}

void RoutingOptions::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int focus = GetFocusId();
  // The arrows work only between the two route type labels. SendMessageW runs OnCommand before it
  // returns, so the key takes the same path as a command from the control.
  if (w_param == VK_UP && focus == kShortestLabelId) {
    FocusControl(kQuickestLabelId);
    SendMessageW(GetHwnd(), WM_COMMAND, MAKEWPARAM(kQuickestLabelId, 1), 0);
  } else if (w_param == VK_DOWN && focus == kQuickestLabelId) {
    FocusControl(kShortestLabelId);
    SendMessageW(GetHwnd(), WM_COMMAND, MAKEWPARAM(kShortestLabelId, 1), 0);
  } else if ((w_param == 'R' || w_param == 'r') && GetAsyncKeyState(VK_CONTROL) < 0 &&
             GetAsyncKeyState(VK_SHIFT) < 0) {
    EditTuningValue();
  }
}

void RoutingOptions::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  // Undoes the disabling done by Close. It must come before the focus is set, because a disabled
  // window cannot take the keyboard focus.
  EnableOptionControls(true);
  const int focus = GetFocusId();
  for (int id : kFocusKeepers) {
    if (id == focus) {
      FocusControl(focus);
      return;
    }
  }
  // Any other remembered id, such as that of a picture, falls back to the chosen route type.
  FocusRouteType();
}

void RoutingOptions::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // The indicator registration is shared, so the page takes it back when it is activated other
  // than by a click.
  if (LOWORD(w_param) == WA_ACTIVE) GpsStatus::Instance().SetIndicatorWindow(m_gps_indicator);
}

// The Shortest label is left out on purpose: the arrow keys reach it from Quickest, and OnCommand
// handles advancing from it.
void NavOptPage::SetFocusOrder() {
  FocusList() = {kNavStartId, kMainMenuId, kCancelId, kQuickestLabelId, kHighwaysLabelId, kFerriesLabelId,
                 kTollLabelId};
  SetFocusId(kNavStartId);
}

void NavOptPage::Close(bool ok) {
  IPageController* owner = Owner();
  if (ok) {
    // The choices cannot be changed by further input while the switch to guidance runs.
    EnableOptionControls(false);
    // The logbook trip starts before the route is calculated, so its start row carries the place of departure.
    const bool start_trip = IniReadInt(u"Preferences", u"Nav", SettingsIniPath(), 0) != 0;
    if (owner && start_trip) owner->StartStopTrip(GetHwnd(), false, true, false);
    if (owner) owner->SwitchPage(kCommandStartGuidance, GetHwnd());
    // The page does not hide itself on this path; it only asks the owner to switch.
    return;
  }
  // On cancel the owner is shown before this page is hidden; without an owner the page is just
  // hidden.
  if (owner) owner->Show();
  ShowPage(*this, false);
}

void RouteOptPage::SetFocusOrder() {
  FocusList() = {kShowInMapId, kMainMenuId, kCancelId, kQuickestLabelId, kHighwaysLabelId, kFerriesLabelId,
                 kTollLabelId};
  SetFocusId(kShowInMapId);
}

void RouteOptPage::Close(bool ok) {
  IPageController* owner = Owner();
  if (ok) {
    EnableOptionControls(false);
    if (owner) owner->SwitchPage(kCommandCalculateTour, GetHwnd());
  } else if (owner) {
    // Cancel returns to the entry page if the owner reports a start failure, otherwise to the tour
    // list.
    owner->SwitchPage(owner->IsStartFailure() ? kCommandBackToEntry : kCommandBackToTourList, GetHwnd());
  }
  // Reached with ok and with cancel alike, and only after the switch, which is still given this
  // page's window.
  ShowPage(*this, false);
}
