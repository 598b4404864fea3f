/*
 * Shows one stored destination list in a list box, narrows it as the user types, and turns a
 * chosen descriptor back into parts of the map. Activation reads the file into both the box and
 * m_records; typing then only filters the records. Delete, rename and choice all go from the
 * selected row through the record filter to the ini key, and read or write the file under that
 * key. Choosing finds a street or a route point first, then the city whose area holds it, and
 * takes the country from that city.
 */
#include "handheld/navigation/destination_list_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/frame/file_locations.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_layout.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/message_dialogs.h"
#include "handheld/toolkit/resource_instance.h"
#include "handheld/toolkit/wait_cursor.h"
#include "platform/controls/control_types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/debug.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "platform/user/user_types.h"

namespace {

constexpr COLORREF kTitleColour = 0xFFFFFF;
// A COLORREF keeps blue in its high byte, so this is red 0x4A, green 0x75, blue 0x8C.
constexpr COLORREF kSeparatorColour = 0x8C754A;
constexpr int kSearchCaptionId = 1242;
constexpr int kRenameCaptionId = 1243;
constexpr int kUserDefinedTextId = 1196;
// The search field holds at most this many characters of search text.
constexpr int kMaxSearchText = 128;
// Only objects up to this type code name a country: areas above it (the country outline itself) do not.
constexpr uint32_t kMaxCountryObjectType = 1400;
// A destination picked on the map is found again as a point of interest of its street text: point types up to 930.
constexpr uint32_t kMaxPickedPointType = 930;



// The positions of the first `count` separators; fewer when the text has fewer.
std::vector<size_t> Separators(std::u16string_view text, size_t count) {
  std::vector<size_t> found;
  // The scan stops once `count` bars are found. For "1|4.5|52.1|Home|Town" and 4 the result is 1,
  // 5, 10, 15, and later fields are not looked at.
  for (size_t at = text.find(u'|'); at != std::u16string_view::npos && found.size() < count;
       at = text.find(u'|', at + 1)) {
    found.push_back(at);
  }
  return found;
}

// Replaces one character by one blank, so "A|B" becomes "A B" and the length stays the same.
std::u16string CleanLabel(std::u16string_view label) {
  std::u16string clean(label);
  // A label must neither shift the fields nor start a line of the ini file.
  std::replace_if(clean.begin(), clean.end(), [](char16_t c) { return c == u'|' || c == u'\r' || c == u'\n'; },
                  u' ');
  return clean;
}

}  // namespace

// An empty text confirmed with OK comes back as an empty string, which the caller can tell from a
// cancelled dialog (nullopt).
std::optional<std::u16string> DeviceAddressPageQuestions::AskLabel(HWND owner, const std::u16string& label) {
  ValueDlg1 dialog(kRenameCaptionId, label, u"PersonalDestDlg");
  if (dialog.DoModal(owner) != IDOK) return std::nullopt;
  return dialog.Text();
}

// Cuts at the first four bars and copies the rest verbatim. With the label "Home",
// "2|4.5|52.1|Town|X" becomes "1|4.5|52.1|Home|Town|X", while "1|4.5|52.1|Old|Town" becomes
// "1|4.5|52.1|Home|Town".
std::optional<std::u16string> RelabelDescriptor(std::u16string_view descriptor, std::u16string_view label) {
  const std::vector<size_t> bars = Separators(descriptor, 4);
  if (bars.size() < 4) return std::nullopt;
  const std::u16string clean = CleanLabel(label);
  std::u16string result;
  if (descriptor.substr(0, bars[0]) == u"2") {
    // No label field yet: the label goes in after y and the kind says so.
    result = u"1";
    // Copies from the first bar up to and including the third, here "|4.5|52.1|", so only the bar
    // behind the new label has to be added.
    result += descriptor.substr(bars[0], bars[2] + 1 - bars[0]);
    result += clean;
    result += u'|';
    result += descriptor.substr(bars[2] + 1);
  } else {
    result = descriptor.substr(0, bars[2] + 1);
    result += clean;
    // The tail starts with the fourth bar itself, so no separator is written after the label.
    result += descriptor.substr(bars[3]);
  }
  return result;
}

// `questions` may be null: m_questions then points at the page's own m_device_questions, which is
// declared before it and so already exists. The pen made here belongs to the page and is deleted
// in the destructor.
AddressPage::AddressPage(Onboard::IOnboardServerPtr server, MapDestination* picked, std::u16string list_name,
                         int32_t title_string_id, int32_t owner_title_id, std::u16string ini_path,
                         AddressPageQuestions* questions)
    : ListPage(u"AddressPage"),
      m_server(std::move(server)),
      m_picked(picked),
      m_list_name(std::move(list_name)),
      m_ini_path(ini_path.empty() ? SettingsIniPath() : std::move(ini_path)),
      m_title_string_id(title_string_id),
      m_owner_title_id(owner_title_id),
      m_separator_pen(CreatePen(PS_SOLID, 1, kSeparatorColour)),
      m_questions(questions != nullptr ? questions : &m_device_questions) {
  // Only the handlers are connected here; the controls come into being in OnCreate, when the
  // window exists to be their parent.
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &AddressPage::OnCreate);
  messages.Connect(WM_SIZE, this, &AddressPage::OnSize);
  messages.Connect(WM_COMMAND, this, &AddressPage::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &AddressPage::OnKeyDown);
  messages.Connect(WM_SETFOCUS, this, &AddressPage::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &AddressPage::OnActivate);
}

// The list page's part is released first, while the search control and the pen still exist.
AddressPage::~AddressPage() {
  ReleaseListPage();
  m_search.reset();
  if (m_separator_pen) DeleteObject(m_separator_pen);
}

void AddressPage::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateTextStatic(LoadResourceString(static_cast<unsigned>(m_title_string_id), 64), u"Title", kTitleTextId,
                   kTitleColour, static_cast<COLORREF>(-1), 0);
  m_search = std::make_unique<EditControl>(GetHwnd(), kSearchId, kListColour, ES_AUTOHSCROLL);
  AddControl(u"SearchField", m_search->GetHwnd());
  AddFontReceiver(m_search->GetHwnd(), false);
  CreateTextStatic(LoadResourceString(kSearchCaptionId, 64), u"Search", kSearchCaptionId, kTitleColour,
                   static_cast<COLORREF>(-1), 0);
  CreateList(kListId);
  CreateControl(u"Delete", kDeleteId, true, false, 0, 0);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  // The rename button exists only on the personal list, so later uses of kRenameId, in the focus
  // list and in EnableChoice, are guarded by Renames() as well.
  if (Renames()) CreateControl(u"Rename", kRenameId, true, false, 0, 0);
  CreateIndicatorAndLogo();
  // The order of this list differs from the order of creation: OK comes before Cancel here, and
  // Rename is appended last.
  FocusList() = {kSearchId, kListId, kDeleteId, kOkId, kCancelId};
  if (Renames()) FocusList().push_back(kRenameId);
  SetFocusId(kSearchId);
}

void AddressPage::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) { ApplySize(l_param); }

// WM_ACTIVATE carries the minimised state in the high word. The fill compares the whole parameter,
// so it runs only when that word is zero; the indicator test looks at the low word alone.
void AddressPage::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // While the rename dialog runs, its end re-activates the page: the list is filled by the rename itself.
  if ((w_param == WA_ACTIVE || w_param == WA_CLICKACTIVE) && !m_renaming) {
    Fill();
    OutputDebugStringA("page: AddressPage shown");
  }
  if (LOWORD(w_param) == WA_ACTIVE) ShowIndicator();
}

void AddressPage::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  // Tested before the id, because this notification code concerns the focus and must not trigger
  // the command of the control it names.
  if (code == kFocusAdvance) {
    AdvanceFocus(w_param, l_param);
    return;
  }
  switch (id) {
    case kListId:
      SetFocusId(kListId);
      if (List()) SetFocus(List()->GetHwnd());
      break;
    case kSearchId:
      // The edit control sends its other notifications under the same id; only a changed text may
      // filter the list again.
      if (code == EN_CHANGE) Search();
      break;
    case kCancelId:
      Close();
      break;
    case kDeleteId:
      Delete();
      break;
    case kRenameId:
      if (Renames()) Rename();
      break;
    case kSelectId:
    case kChooseId:
    case kOkId:
      // Choose has already called Close on each path that returns true. On false the page must
      // stay visible, so nothing is hidden here.
      if (Choose()) ShowPage(*this, false);
      break;
    default:
      break;
  }
}

void AddressPage::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  switch (static_cast<int>(w_param)) {
    case VK_ESCAPE:
      Close();
      break;
    case VK_RETURN:
      // EnableChoice disables OK when no row is left, so Return closes the page in that case
      // instead of choosing.
      if (IsControlEnabled(kOkId)) {
        if (Choose()) ShowPage(*this, false);
      } else {
        Close();
      }
      break;
    default:
      OnMoveKey(w_param);
      break;
  }
}

void AddressPage::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (HWND control = GetDlgItem(GetHwnd(), GetFocusId())) SetFocus(control);
}

// Searches a small square around the position and skips objects without a country record until one
// has it. The result carries its own line break, so the caller can put it in front of the text,
// and is empty when no country is found.
std::u16string AddressPage::CountryLine(float x, float y) {
  if (!m_server) return {};
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  if (!engine) return {};
  const DegreeRect rect{x - kResolveRadiusDegrees, y - kResolveRadiusDegrees, x + kResolveRadiusDegrees,
                        y + kResolveRadiusDegrees};
  const uint16_t language = static_cast<uint16_t>(m_server->GetLanguage());
  for (ResultSetIteratorPtr it = engine->QueryObjects(rect, 0, 0); it && it->IsValid(); it->Step()) {
    const uint32_t id = it->CurrentId();
    if (id == 0xFFFFFFFFu) break;
    MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(id));
    if (!object || object->TypeCode() > kMaxCountryObjectType) continue;
    CountryRecordPtr country = engine->GetCountryRecord(object->Country(), language);
    if (country) return country->WideName() + u'\n';
  }
  return {};
}

// Adds one record for each stored value in file order, so a record's index is its ini key. A value
// must therefore never be skipped here, or every later row would delete, rename or choose the
// wrong entry.
void AddressPage::Fill() {
  if (!List()) return;
  HWND list = List()->GetHwnd();
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  m_records = RecordList();
  const std::u16string user_defined_text = LoadResourceString(kUserDefinedTextId, 255);
  for (const std::u16string& value : ReadDestinationList(m_ini_path, m_list_name)) {
    // A fresh object for each value keeps fields of the previous entry out of this one.
    ParsedDestination parsed;
    ParseDestinationString(value, parsed);
    WrapListText(list, u',', parsed.line1);
    WrapListText(list, u',', parsed.line2);
    std::u16string text = parsed.line1 + u'\n' + parsed.line2;
    if (!parsed.label.empty()) m_lines_per_entry = 3;
    if (parsed.user_defined) {
      text += u'\n' + user_defined_text;
      m_lines_per_entry = 4;
    }
    // Field 0 is the label and field 1 the remaining lines. Each part brings its own line break,
    // so an entry without label or country shows no blank line for it.
    RecordList::Record record;
    record[1] = CountryLine(parsed.x, parsed.y) + text;
    if (!parsed.label.empty()) record[0] = parsed.label + u'\n';
    m_records.Add(record);
    const std::u16string shown = record[0] + record[1];
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  EnableChoice(List()->Count() > 0);
}

void AddressPage::Search() {
  if (!List()) return;
  // One character more than the limit leaves room for the terminating null. The text is then cut
  // to the length actually read, as the unused nulls would otherwise be part of the search text.
  std::u16string text(kMaxSearchText + 1, u'\0');
  const int length = GetWindowTextW(GetDlgItem(GetHwnd(), kSearchId), text.data(), kMaxSearchText + 1);
  text.resize(static_cast<size_t>(std::max(length, 0)));
  m_records.Filter(text);
  ShowMatches();
}

// Row i of the box is match i of the records. SelectedValue and Delete rely on this when they
// translate a selection into a key, so both must be listed in the same order.
void AddressPage::ShowMatches() {
  HWND list = List()->GetHwnd();
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  RecordList::Record record;
  for (size_t i = 0; m_records.GetMatch(i, record); ++i) {
    const std::u16string shown = record[0] + record[1];
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  if (List()->Count() > 0) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
  } else {
    InvalidateRect(list, nullptr, TRUE);
  }
  EnableChoice(List()->Count() > 0);
}

void AddressPage::EnableChoice(bool enable) {
  EnableControl(kDeleteId, enable);
  EnableControl(kOkId, enable);
  if (Renames()) EnableControl(kRenameId, enable);
}

// Translates row to match to key: when typing has left only the entries 2 and 5, row 1 yields key
// 5. The file is read anew, so the key is checked against its present length. Callers test the
// value, as the key alone does not show success.
std::u16string AddressPage::SelectedValue(int32_t& key) const {
  const int selection = Selection();
  if (selection < 0 || !m_records.GetMatchIndex(static_cast<size_t>(selection), key)) return {};
  const std::vector<std::u16string> values = ReadDestinationList(m_ini_path, m_list_name);
  if (key < 0 || static_cast<size_t>(key) >= values.size()) return {};
  return values[static_cast<size_t>(key)];
}

void AddressPage::Delete() {
  if (!List()) return;
  const int selection = Selection();
  int32_t key = -1;
  if (selection < 0 || !m_records.GetMatchIndex(static_cast<size_t>(selection), key)) return;
  // The result is not needed: the refill below shows what the file holds, whether or not the write
  // succeeded. All keys behind the deleted one have moved, so the old records must not be used
  // again.
  DeleteDestinationListEntry(m_ini_path, m_list_name, key);
  // Filled again with the current search text: the list and the records name the same keys again.
  Fill();
  Search();
  const int count = List()->Count();
  // Keeps the cursor in place: with row 2 of three rows deleted, min(2, 1) selects the new last
  // row 1.
  if (count > 0) Select(std::min(selection, count - 1));
}

// The key is fetched before the dialog opens and written after it closes. m_renaming keeps
// OnActivate from refilling the list in between, so any new return after it is set must reset it
// first.
void AddressPage::Rename() {
  int32_t key = -1;
  const std::u16string value = SelectedValue(key);
  if (value.empty()) return;
  ParsedDestination parsed;
  ParseDestinationString(value, parsed);
  m_renaming = true;
  const std::optional<std::u16string> answer = m_questions->AskLabel(GetHwnd(), parsed.label);
  // A cancelled dialog and an unchanged label both leave the file alone; an empty label is
  // accepted and stored.
  if (answer && *answer != parsed.label) {
    const std::optional<std::u16string> renamed = RelabelDescriptor(value, *answer);
    if (renamed && ReplaceDestinationListEntry(m_ini_path, m_list_name, key, *renamed)) {
      // The list is read again from the file, the search cleared: what is shown is what the file holds.
      Fill();
      // The field and the filter are cleared together, so the renamed entry is listed even if its
      // new label would not match the old search.
      SetWindowTextW(GetDlgItem(GetHwnd(), kSearchId), u"");
      m_records.Filter(u"");
      ShowMatches();
    }
  }
  m_renaming = false;
}

// Works in order: point or street, then city, then country, each step resting on the one before.
// With no selection or no engine the page closes with the results empty, which the opener sees
// from the missing city.
bool AddressPage::Choose() {
  WaitCursor wait;
  // A choice starts from nothing: what an earlier one found is no part of this one.
  m_country = CountryRecordPtr();
  m_city = CityRecordPtr();
  m_street = GeoMoleculePtr();
  m_house_number_text.clear();
  m_point = PositionQueryPtr();
  int32_t key = -1;
  const std::u16string value = SelectedValue(key);
  if (value.empty()) {
    Close();
    return true;
  }
  ParsedDestination parsed;
  ParseDestinationString(value, parsed);
  m_house_number_text = parsed.house_number_text;
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  if (!engine) {
    Close();
    return true;
  }
  // The areas of levels 1, 2 and 0 of the object at the stored point, and its own area: base maps keep a town as
  // the own area of its streets and points, with no level above it.
  std::array<int32_t, 4> areas{-1, -1, -1, -1};
  bool found_point = false;
  if (parsed.user_defined) {
    const DegreeRect rect{parsed.x - kResolveRadiusDegrees, parsed.y - kResolveRadiusDegrees,
                          parsed.x + kResolveRadiusDegrees, parsed.y + kResolveRadiusDegrees};
    // A stored name is first sought among the points of interest near the position. It must match
    // exactly, including case; the first match wins.
    if (!parsed.second.empty()) {
      for (ResultSetIteratorPtr it = engine->QueryObjects(rect, 0, 0); it && it->IsValid(); it->Step()) {
        const uint32_t id = it->CurrentId();
        if (id == 0xFFFFFFFFu || it->Kind() != 0 || it->TypeCode() < 1 || it->TypeCode() > kMaxPickedPointType ||
            it->PointCount() != 1) {
          continue;
        }
        MapObjectHandlePtr object = engine->GetObjectByKey(static_cast<int32_t>(id));
        if (!object || object->NameText() != parsed.second) continue;
        // A point of interest is no network element: its route point is made at its own point.
        float px = 0;
        float py = 0;
        it->PointDegrees(0, px, py);
        m_point = m_server->CreateRoutePointFromValues(GeoPoint{px, py}, -1);
        areas = {object->AreaAncestor(1), object->AreaAncestor(2), object->AreaAncestor(0), object->AreaId()};
        break;
      }
    }
    // Reached when no name is stored or no point of interest carries it: the stored position
    // itself becomes the route point.
    if (!m_point) {
      m_point = m_server->CreateRoutePointFromValues(GeoPoint{parsed.x, parsed.y}, -1);
      const int32_t element = m_point ? m_point->SingleElementId() : -1;
      // Without a single element the areas all stay -1, and no city can match further down.
      if (element != -1) {
        MapObjectHandlePtr object = engine->GetObjectByKey(element);
        if (!object) {
          // The point is dropped again, so that no result refers to an element the map no longer
          // has.
          m_point = PositionQueryPtr();
          return false;
        }
        areas = {object->AreaAncestor(1), object->AreaAncestor(2), object->AreaAncestor(0), object->AreaId()};
      }
    }
    if (m_point) found_point = true;
    if (m_point && m_picked != nullptr) {
      MapDestination& destination = *m_picked;
      // The pick's fields change together under its lock. Its city is written later, under the
      // lock again, once it has been found.
      CountedLockGuard guard(destination.lock);
      destination.set = 1;
      destination.route_point = m_point;
      destination.street = std::wstring(parsed.second.begin(), parsed.second.end());
      destination.has_street = parsed.second.empty() ? 0 : 1;
    }
  } else {
    std::u16string street_text = parsed.second.empty() ? parsed.plain_name : parsed.second;
    m_street = ResolveDestination(*engine, parsed.x, parsed.y, street_text, parsed.plain_name);
    // A street text of several words may end in words the map does not carry: retried without them.
    while (!m_street) {
      const size_t blank = street_text.rfind(u' ');
      if (blank == std::u16string::npos) break;
      street_text.resize(blank);
      m_street = ResolveDestination(*engine, parsed.x, parsed.y, street_text, parsed.plain_name);
    }
    if (m_street && m_picked != nullptr) m_picked->ClearSetFlag();
  }
  if (m_street || found_point || !parsed.plain_name.empty()) {
    const std::string name = MapText(EngineString(parsed.plain_name));
    for (CityIteratorPtr cities = engine->FindCities(name, 0); cities && cities->IsValid(); cities->Next()) {
      CityRecordPtr city = cities->Current();
      // Sorts out names that merely resemble the stored one: "Bergen" (6 characters) passes over
      // "Bergen op Zoom" (14).
      if (!city || city->WideName().size() != parsed.plain_name.size()) continue;
      const int32_t own = city->AreaId();
      // Several cities can share a name, so the area decides: that of the street's members, or one
      // of the four collected for the point. The test for -1 matters because unset entries of
      // `areas` hold -1 too.
      const bool belongs = m_street ? ObjectHasNameId(*engine, own, *m_street)
                                    : own != -1 && std::find(areas.begin(), areas.end(), own) != areas.end();
      if (!belongs) continue;
      m_city = city;
      break;
    }
  }
  if (m_city) {
    if (parsed.user_defined && m_picked != nullptr) {
      MapDestination& destination = *m_picked;
      CountedLockGuard guard(destination.lock);
      const std::u16string name = m_city->WideName();
      destination.city = std::wstring(name.begin(), name.end());
    }
    // The country comes from the city's place object, so without a city it stays empty.
    if (MapObjectHandlePtr place = engine->GetObjectByKey(m_city->PlaceId())) {
      m_country = engine->GetCountryRecord(place->Country(), static_cast<uint16_t>(m_server->GetLanguage()));
    }
  }
  Close();
  return true;
}



