/*
 * Builds the five option pages, lets each keep its own edited values, and copies those values into
 * one settings record when the user accepts. A click or arrow key on a choice page ends up as
 * WM_COMMAND, where the page stores the value, redraws the pair and moves the focus; the GPS page
 * does the same from its two combo boxes. PresettingsPage switches between the pages by index and
 * reads them back in Close. The order of groups, of page indices and of list entries is what links
 * a control to its setting, so these orders must change together.
 */
#include "handheld/navigation/presettings.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "handheld/frame/shell_wrappers.h"
#include "handheld/navigation/volume_page.h"
#include "handheld/positioning/gps_receivers.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/user/user.h"

namespace {

// Notification codes the two combo boxes of GpsConf send in the high word of WM_COMMAND's WPARAM.
constexpr WORD kSelectionChanged = 1;
constexpr WORD kGotFocus = 3;
constexpr WORD kEditChanged = 6;
constexpr WORD kSelectionConfirmed = 9;
constexpr COLORREF kHeadingColour = 0xFFFFFF;
constexpr int kListRows = 5;

}  // namespace

// ---- Choice pages ----

ChoicePage::ChoicePage(OptionPageParent* parent, std::u16string_view section, std::vector<Group> groups,
                       std::vector<bool> values)
    : OptionPage(parent, section), m_groups(std::move(groups)), m_values(std::move(values)) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &ChoicePage::OnCreate);
  messages.Connect(WM_COMMAND, this, &ChoicePage::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &ChoicePage::OnKeyDown);
}

// Runs while m_groups and m_values still exist; they are destroyed after this body and before the
// base class destructor.
ChoicePage::~ChoicePage() { Links().Clear(); }

void ChoicePage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateFrameControls();
  for (const Group& group : m_groups) {
    CreateControl(group.yes_indicator, group.yes_indicator_id, true, true, 0, 0);
    CreateControl(group.yes_label, group.yes_label_id, true, false, 0, 0);
    CreateControl(group.no_indicator, group.no_indicator_id, true, true, 0, 0);
    CreateControl(group.no_label, group.no_label_id, true, false, 0, 0);
  }
  for (const Group& group : m_groups) CreateStatic(group.heading, group.heading_id, kHeadingColour, -1, 0);
  // Comes last because the states are set by control id, so the indicators must have been created
  // first.
  ShowStates();
}

// Sets both indicators of each pair from one stored bool, so a pair can't show both or neither
// choice.
void ChoicePage::ShowStates() {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    SetControlState(m_groups[i].yes_indicator_id, m_values[i]);
    SetControlState(m_groups[i].no_indicator_id, !m_values[i]);
  }
}

// The group index isn't checked and must be below the group count. On NavigPage, group 0 gives 547
// with arrow mode on and 548 with it off.
int ChoicePage::SelectedLabel(size_t group) const {
  return m_values[group] ? m_groups[group].yes_label_id : m_groups[group].no_label_id;
}

// Only labels count, because only they take the focus; an indicator's id gives -1.
int ChoicePage::GroupOfFocus() const {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (GetFocusId() == m_groups[i].yes_label_id || GetFocusId() == m_groups[i].no_label_id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ChoicePage::FocusLabel(int label_id) {
  InvalidateControl(GetHwnd(), label_id);
  if (HWND label = GetDlgItem(GetHwnd(), label_id)) SetFocus(label);
  // The id is recorded even if the label has no window, so GroupOfFocus still finds the group.
  SetFocusId(label_id);
}

// Goes to the chosen label of the group, not necessarily the one last focused: with focus id 548
// and arrow mode on, the focus lands on 547.
void ChoicePage::SetInitialFocus() {
  int group = GroupOfFocus();
  if (group < 0) group = DefaultFocusGroup();
  if (group < 0) return;
  FocusLabel(SelectedLabel(static_cast<size_t>(group)));
}

void ChoicePage::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (OnFrameCommand(w_param)) return;
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  for (size_t i = 0; i < m_groups.size(); ++i) {
    const Group& group = m_groups[i];
    const bool yes = id == group.yes_indicator_id || id == group.yes_label_id;
    const bool no = id == group.no_indicator_id || id == group.no_label_id;
    if (!yes && !no) continue;
    // Moving on changes no value: the focus goes to the chosen label of the next group, and from
    // the last group to Ok.
    if (code == kFocusAdvance) {
      if (i + 1 < m_groups.size()) {
        FocusLabel(SelectedLabel(i + 1));
      } else {
        FocusOk();
      }
      return;
    }
    // One of yes and no is set here, so storing yes covers both. Id 1055 on NavigPage stores false
    // in group 0, turns 1053 off and 1055 on, and focuses label 548.
    m_values[i] = yes;
    ShowStates();
    FocusLabel(yes ? group.yes_label_id : group.no_label_id);
    return;
  }
}

void ChoicePage::OnArrowKey() {
  // On a label, the other label of its pair is chosen; anywhere else a command that changes nothing.
  int other = 0;
  // The focus id stays untouched until the loop ends; changing it inside would let the second test
  // match the new label and flip the choice back.
  for (const Group& group : m_groups) {
    if (GetFocusId() == group.yes_label_id) other = group.no_label_id;
    if (GetFocusId() == group.no_label_id) other = group.yes_label_id;
  }
  if (other != 0) SetFocusId(other);
  // SendMessageW returns only after OnCommand has stored the choice. From label 547 it carries id
  // 548 with a zero high word, which makes value 0 false.
  SendMessageW(GetHwnd(), WM_COMMAND, static_cast<WPARAM>(other),
               reinterpret_cast<LPARAM>(other != 0 ? GetDlgItem(GetHwnd(), other) : nullptr));
}

void ChoicePage::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // Both keys do the same, since a pair has just two choices to flip between.
  if (w_param == VK_UP || w_param == VK_DOWN) OnArrowKey();
}

// The groups and the values are parallel lists, and PresettingsPage::Close reads them by the same
// positions, 0 to 3. A new or moved group needs all three places changed.
NavigPage::NavigPage(OptionPageParent* parent, bool arrow_mode, bool always_north, bool poi, bool street_names)
    : ChoicePage(parent, u"NavigPage",
                 {{u"YesArrow", 1053, u"StaticYesArrow", 547, u"NoArrow", 1055, u"StaticNoArrow", 548, u"ShowMap", 1026},
                  {u"YesNorth", 1045, u"StaticYesNorth", 549, u"NoNorth", 1047, u"StaticNoNorth", 550, u"ShowNorth",
                   1025},
                  {u"YesPoi", 1049, u"StaticYesPoi", 545, u"NoPoi", 1051, u"StaticNoPoi", 546, u"Points", 590},
                  {u"YesStreetInMap", 1106, u"StaticYesStreetInMap", 1103, u"NoStreetInMap", 1108,
                   u"StaticNoStreetInMap", 1104, u"ShowStreetNames", 1105}},
                 {arrow_mode, always_north, poi, street_names}) {}

int NavigPage::DefaultFocusGroup() const {
  // The selector hands on to the arrow group; Ok and Cancel keep the focus where it is.
  return GetFocusId() == kSelectorId ? 0 : -1;
}

// Ids 545, 546 and 590 also occur on NavigPage; a control id has to be unique only within its own
// window. OnArrowKey names 545 and 546 directly, so they must remain the labels of group 0.
MapPage::MapPage(OptionPageParent* parent, bool show_last_map, bool poi, bool drive_through)
    : ChoicePage(parent, u"MapPage",
                 {{u"YesPoi", 1058, u"statTextYesPoi", 545, u"NoPoi", 1061, u"statTextNoPoi", 546, u"Points", 590},
                  {u"DriveThrough", 1237, u"statDriveThrough", 1236, u"NotDriveThrough", 1241, u"statNotDriveThrough",
                   1235, u"DriveThroughTitle", 1234}},
                 {poi, drive_through}),
      m_show_last_map(show_last_map) {}

void MapPage::OnArrowKey() {
  // Whatever has the focus, the points-of-interest pair flips.
  const int label = Value(0) ? 546 : 545;
  // The value itself is changed by OnCommand, not here: with points of interest on, id 546 arrives
  // there as the "no" label of group 0 and stores false.
  SetFocusId(label);
  SendMessageW(GetHwnd(), WM_COMMAND, static_cast<WPARAM>(label), reinterpret_cast<LPARAM>(GetDlgItem(GetHwnd(), label)));
}

// "Yes" stands for the first option of each pair: false for kilometres selects Miles (label 1216),
// false for time_12h selects 24h (label 1218).
FormatPage::FormatPage(OptionPageParent* parent, bool kilometres, bool time_12h)
    : ChoicePage(parent, u"FormatPage",
                 {{u"Kilometres", 1222, u"StaticKilometres", 1215, u"Miles", 1224, u"StaticMiles", 1216,
                   u"StaticUnitLength", 1220},
                  {u"12h", 1226, u"Static12h", 1217, u"24h", 1228, u"Static24h", 1218, u"StaticTimeFormat", 1221}},
                 {kilometres, time_12h}) {}

// ---- GPS port ----

GpsConf::GpsConf(OptionPageParent* parent, int32_t port, int32_t baud_rate)
    : OptionPage(parent, u"GpsConf"), m_port(port), m_baud_rate(baud_rate) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &GpsConf::OnCreate);
  messages.Connect(WM_COMMAND, this, &GpsConf::OnCommand);
}

GpsConf::~GpsConf() { Links().Clear(); }

void GpsConf::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateFrameControls();
  CreateStatic(u"Choose port", 589, kHeadingColour, -1, 0);
  m_port_list = CreateControl(u"ComboPorts", kPortListId, true, false, 0, 0);
  SerialPortList ports;
  ports.ListSerialPorts();
  // The list already stands on its first port, so the loop reads before it advances; the size test
  // keeps an empty list from being read.
  if (ports.Size() > 0) {
    do {
      const std::u16string text = ports.Text(u"");
      if (m_port_list) SendMessageW(m_port_list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // Entry n of the combo box must be m_ports[n], because OnCommand turns the selected index
      // back into a port. This relies on the box keeping the order of insertion.
      m_ports.push_back(ports.Port());
    } while (ports.Next());
  }
  SelectPortEntry();
  CreateStatic(u"Choose BoudRate", 1237, kHeadingColour, -1, 0);
  m_baud_list = CreateControl(u"BoudRates", kBaudListId, true, false, 0, 0);
  // A stored rate outside the table shows entry 0 but stays in m_baud_rate until the user picks
  // another; 19200 selects entry 2.
  int selected = 0;
  for (size_t i = 0; i < std::size(kBaudRates); ++i) {
    // Room for ten digits and the terminator, enough for any positive 32-bit value.
    char text[11];
    std::snprintf(text, sizeof text, "%d", kBaudRates[i]);
    const std::u16string entry(text, text + std::char_traits<char>::length(text));
    if (m_baud_list) SendMessageW(m_baud_list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    if (kBaudRates[i] == m_baud_rate) selected = static_cast<int>(i);
  }
  for (HWND list : {m_port_list, m_baud_list}) {
    if (!list) continue;
    SendMessageW(list, kComboSetReadOnly, 1, 0);
    SendMessageW(list, kComboSetVisibleRows, kListRows, 0);
  }
  if (m_baud_list) SendMessageW(m_baud_list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// With ports {1, 4, 7}, a stored 4 selects entry 1 and a stored 9 selects entry 0. CB_SETCURSEL
// sends no selection notification, so m_port isn't overwritten by this call.
void GpsConf::SelectPortEntry() {
  // A stored port no longer present shows entry 0 and is kept until the user picks one.
  const auto at = std::find(m_ports.begin(), m_ports.end(), m_port);
  const int entry = at == m_ports.end() ? 0 : static_cast<int>(at - m_ports.begin());
  if (m_port_list) SendMessageW(m_port_list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

void GpsConf::OnCommand(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  if (OnFrameCommand(w_param)) return;
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  if (id == kPortListId) {
    if (code == kSelectionChanged || code == kSelectionConfirmed) {
      const auto entry = static_cast<int>(SendMessageW(m_port_list, CB_GETCURSEL, 0, 0));
      // CB_GETCURSEL gives -1 when nothing is selected; the stored port then stays.
      if (entry >= 0 && static_cast<size_t>(entry) < m_ports.size()) m_port = m_ports[static_cast<size_t>(entry)];
    } else if (code == kEditChanged) {
      // Selects the stored port's entry again, so edited text doesn't remain in the box.
      SelectPortEntry();
    } else if (code == kFocusAdvance) {
      SetFocusId(kBaudListId);
      if (m_baud_list) SetFocus(m_baud_list);
    } else if (code == kGotFocus) {
      // Keeps the focus id in step when the user taps the list directly, so SetInitialFocus later
      // returns to it.
      SetFocusId(kPortListId);
    }
  } else if (id == kBaudListId) {
    if (code == kSelectionChanged || code == kSelectionConfirmed) {
      const auto entry = static_cast<int>(SendMessageW(m_baud_list, CB_GETCURSEL, 0, 0));
      if (entry >= 0 && static_cast<size_t>(entry) < std::size(kBaudRates)) {
        m_baud_rate = kBaudRates[static_cast<size_t>(entry)];
      }
    } else if (code == kGotFocus) {
      SetFocusId(kBaudListId);
    }
    // The focus ring of this page ends at the baud list.
  }
}

void GpsConf::SetInitialFocus() {
  if (GetFocusId() == kBaudListId) {
    if (m_baud_list) SetFocus(m_baud_list);
    return;
  }
  // Every focus id other than the baud list's leads to the port list.
  SetFocusId(kPortListId);
  if (m_port_list) SetFocus(m_port_list);
}

// ---- The presettings ----

PresettingsPage::PresettingsPage(const PreferenceSettings& settings, MainWindowOwner* owner)
    : m_settings(settings), m_owner(owner) {
  auto navig = std::make_unique<NavigPage>(this, settings.arrow_mode, settings.always_north,
                                           settings.show_poi_in_navig_mode, settings.street_disp);
  auto map = std::make_unique<MapPage>(this, settings.show_last_map, settings.show_poi_in_map_mode,
                                       settings.drive_through);
  auto gps = std::make_unique<GpsConf>(this, settings.com_port, settings.baud_rate);
  // The turn-up and turn-down states are stored nowhere: they start off. The volume goes through as the page
  // holds it, so a -1 (device volume left alone) comes back unchanged when the page never drew its bar.
  auto volume = std::make_unique<VolumePage>(this, false, false, static_cast<uint32_t>(settings.volume),
                                             settings.radio_muting);
  auto format = std::make_unique<FormatPage>(this, settings.distance_unit_kilometres, settings.time_format_12h);
  // Typed pointers for the getters Close needs. They are taken before the moves below empty the
  // unique_ptrs, and stay valid because the page objects themselves don't move.
  m_navig = navig.get();
  m_map = map.get();
  m_gps = gps.get();
  m_volume = volume.get();
  m_format = format.get();
  // These positions are the page indices of SelectPage: 0 navigation, 1 map, 2 GPS, 3 volume, 4
  // format.
  m_pages = {std::move(navig), std::move(map), std::move(gps), std::move(volume), std::move(format)};
}

PresettingsPage::~PresettingsPage() {
  // Destroys the pages, last first, while m_settings and m_owner still exist; left to the member
  // destructors, m_pages would go after both.
  for (int index = kPageCount - 1; index >= 0; --index) m_pages[static_cast<size_t>(index)].reset();
}

void PresettingsPage::Show() { ShowPage(*m_pages[0], true); }

void PresettingsPage::ShowHelp() { ::ShowHelp(u"CE_Navigation.htm#Presettings"); }

// Takes -1 to re-activate what is showing, or 0 to 4 to switch pages; other values do nothing.
void PresettingsPage::SelectPage(int index) {
  WaitCursor cursor;
  if (index == -1) {
    // The owner's re-activation: the first visible page, in the order of old.
    for (int candidate : {0, 2, 1, 3, 4}) {
      HWND window = m_pages[static_cast<size_t>(candidate)]->GetHwnd();
      // Pages without a window are passed over, and the search stops at the first visible one, so
      // at most one page is activated.
      if (window && IsWindowVisible(window)) {
        SendMessageW(window, WM_ACTIVATE, 0x10001, reinterpret_cast<LPARAM>(GetActiveWindow()));
        SetForegroundWindow(window);
        break;
      }
    }
  } else if (index >= 0 && index <= 3) {
    // The chosen page is shown before the others are hidden.
    ShowPage(*m_pages[static_cast<size_t>(index)], true);
    for (int other = 0; other < kPageCount; ++other) {
      if (other != index) ShowPage(*m_pages[static_cast<size_t>(other)], false);
    }
  } else if (index == 4) {
    // Unlike the branch above, the volume page is hidden before the format page is shown; the
    // other three follow.
    ShowPage(*m_pages[3], false);
    ShowPage(*m_pages[4], true);
    for (int other = 0; other < 3; ++other) ShowPage(*m_pages[static_cast<size_t>(other)], false);
  }
}

// Reads the values held by the page objects, so a page the user never opened returns what it was
// constructed with. Without ok, m_settings keeps its earlier contents.
void PresettingsPage::Close(bool ok) {
  if (ok) {
    m_settings.arrow_mode = m_navig->Value(0);
    m_settings.always_north = m_navig->Value(1);
    m_settings.show_poi_in_navig_mode = m_navig->Value(2);
    m_settings.street_disp = m_navig->Value(3);
    m_settings.show_last_map = m_map->ShowLastMap();
    m_settings.show_poi_in_map_mode = m_map->Value(0);
    m_settings.drive_through = m_map->Value(1);
    m_settings.com_port = m_gps->GetPort();
    m_settings.baud_rate = m_gps->GetBaudRate();
    // Reverses the constructor's cast to unsigned: -1 went in as 0xFFFFFFFF and becomes -1 again.
    m_settings.volume = static_cast<int32_t>(m_volume->LevelShown());
    m_settings.radio_muting = m_volume->RadioMuting();
    m_settings.distance_unit_kilometres = m_format->Value(0);
    m_settings.time_format_12h = m_format->Value(1);
  }
  // Posted after the copy, so GetSettings already returns the new values when the owner reacts;
  // cancelling is reported too.
  if (m_owner) m_owner->PostBusyState(ok);
}

// Despite the name, this only constructs the object, which the caller owns; a page appears once
// Show or SelectPage is called. The window handle is ignored.
std::unique_ptr<PresettingsHandle> ShowPresettings(const PreferenceSettings& settings, MainWindowOwner* owner, HWND) {
  return std::make_unique<PresettingsPage>(settings, owner);
}
