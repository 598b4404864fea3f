/*
 * Turns contacts into a filterable list of addresses and looks the chosen one up on the map. The
 * first activation loads the contacts into m_records; typing filters these and refills the list,
 * whose rows are made from m_records on demand. Choosing takes the selected match back out of
 * m_records as a ContactAddress, and ResolveContactAddress narrows it to one city and then one
 * street, asking through m_questions where several remain. The result goes into the owner's
 * DestinationRecord, and the page leaves through the owner's SwitchPage. A cancelled question
 * keeps the page open.
 */
#include "handheld/navigation/contact_dialog.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/list_dialog.h"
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

// The entry page the dialog leaves to is typed into next: its keyboard comes up with it, whatever the page's focus.
void ShowInputPanel() {
  OutputDebugStringA(SetInputPanel(true) ? "input panel: shown" : "input panel: cannot be shown");
}

constexpr COLORREF kTitleColour = 0xFFFFFF;
constexpr int kTitleStringId = 1110;
constexpr int kSearchCaptionId = 1242;
constexpr int kSecondAddressId = 1132;
constexpr int kCompanyAddressId = 1133;
constexpr int kThirdAddressId = 1177;
constexpr int kNamePrefixId = 1134;
constexpr int kStreetPrefixId = 1135;
constexpr int kCityPrefixId = 1136;
constexpr int kChooseCityId = 1128;
constexpr int kChooseStreetId = 1129;
constexpr int kMaxSearchText = 128;
// Names are shortened no further than this: shorter prefixes match too many places to mean the one written.
constexpr size_t kShortestCity = 3;
constexpr size_t kShortestStreet = 4;
// The street types of the map (1001 to 1091).
constexpr int32_t kContactStreetTypeLow = 1001;
constexpr int32_t kContactStreetTypeEnd = 1092;



bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

// A text of nothing but blanks gives an empty string; BuildContactRecords tells by this that an
// address has no city.
std::u16string Trim(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

// A contact text as a record holds it: each CR LF pair one blank.
std::u16string Flatten(std::u16string_view text) {
  std::u16string flat;
  flat.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the pair is folded. A lone CR or LF stays in the text, and ContactListLines counts each
    // LF that stays as one more line of the row.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      flat += u' ';
      ++i;
    } else {
      flat += text[i];
    }
  }
  return flat;
}

std::u16string PostalText(const PostalCode& code) {
  // strnlen stops at the array's end, so a code that fills the whole array without a terminating 0
  // is still read within its bounds.
  return ToEngineText(std::string(code.text, strnlen(code.text, sizeof code.text)));
}

// Fills the first <@> only; a text without one comes back unchanged. ChooseStreet calls this twice
// on one message: the first call uses up the first mark, so the second call reaches the next.
std::u16string ReplaceFirst(std::u16string text, std::u16string_view with) {
  const size_t at = text.find(u"<@>");
  if (at != std::u16string::npos) text.replace(at, 3, with);
  return text;
}

std::u16string PostalAndCity(const ContactAddress& address) {
  return address.postal_code.empty() ? address.city : address.postal_code + u' ' + address.city;
}

// The program's questions: the list dialog as the dialog's sub-page, the notice as a message box.
class DeviceContactQuestions final : public ContactDialogQuestions {
 public:
  explicit DeviceContactQuestions(ExtContactDlg* page) : m_page(page) {}
  int Choose(const std::vector<std::u16string>& items, const std::u16string& message) override {
    return m_page->RunListDialog(items, message);
  }
  void Tell(HWND owner, int32_t message_id) override {
    MsgBox box(message_id);
    box.DoModal(owner);
  }

 private:
  // Not owned: the page owns this object through m_device_questions, so the pointer stays valid as
  // long as the object lives.
  ExtContactDlg* m_page;
};

}  // namespace

std::vector<RecordList::Record> BuildContactRecords(const std::vector<ContactRecord>& contacts,
                                                    const ContactAddressKinds& kinds) {
  std::vector<RecordList::Record> records;
  for (const ContactRecord& contact : contacts) {
    const std::u16string first = Flatten(contact.texts[9]);
    const std::u16string last = Flatten(contact.texts[10]);
    // Without a last name the first name stands alone, with no comma. JumpToLetter goes by the
    // first character of this text, so by the last name where there is one.
    const std::u16string name = last.empty() ? first : last + u", " + first;
    const std::u16string kind_texts[3] = {kinds.company + Flatten(contact.texts[1]), kinds.second, kinds.third};
    for (size_t address = 0; address < 3; ++address) {
      // The three addresses lie one after another from text 11, each as street, postal code, city.
      // The second (address 1) starts at 11 + 3 * 1 = 14 and has its city at 16.
      const size_t base = 11 + 3 * address;
      const std::u16string city = Flatten(contact.texts[base + 2]);
      if (Trim(city).empty()) continue;
      std::u16string street = Flatten(contact.texts[base]);
      const std::u16string number = SplitTrailingNumber(street);
      RecordList::Record record;
      record[0] = name;
      record[1] = kind_texts[address];
      record[2] = street + u' ';
      record[3] = number;
      record[4] = Flatten(contact.texts[base + 1]) + u' ';
      record[5] = city;
      records.push_back(std::move(record));
    }
  }
  return records;
}

ContactAddress AddressOfRecord(const RecordList::Record& record) {
  // Takes off the blanks BuildContactRecords put behind the street and the postal code. With them
  // left on, "95500 " would not equal a map code "95500", and a missing street would be a single
  // blank instead of empty, which the lookup tests for.
  return ContactAddress{record[5], Trim(record[2]), Trim(record[4]), record[3]};
}

std::u16string ContactListText(const RecordList::Record& record, const ContactLinePrefixes& prefixes) {
  std::u16string text;
  // The 3 stands for the line feeds between the four lines; with it the reserved size is the exact
  // length of the text.
  text.reserve(prefixes.name.size() + prefixes.street.size() + prefixes.city.size() + 3 + record[0].size() +
               record[1].size() + record[2].size() + record[3].size() + record[4].size() + record[5].size());
  text.append(prefixes.name).append(record[0]).append(1, u'\n').append(record[1]).append(1, u'\n');
  text.append(prefixes.street).append(record[2]).append(record[3]).append(1, u'\n');
  text.append(prefixes.city).append(record[4]).append(record[5]);
  return text;
}

int ContactListLines(const RecordList::Record& record, const ContactLinePrefixes& prefixes) {
  const auto line_feeds = [](const std::u16string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
  };
  // The four lines are the fixed ones; a record whose street holds one LF of its own makes 4 + 1 =
  // 5.
  int lines = 4 + line_feeds(prefixes.name) + line_feeds(prefixes.street) + line_feeds(prefixes.city);
  for (const std::u16string& field : record) lines += line_feeds(field);
  return lines;
}

void FillContactList(ListBoxControl& list, const RecordList& records, const ContactLinePrefixes& prefixes,
                     int lines) {
  // The rows are looked up by their place among the current matches when they are wanted. A row
  // past the last match gives an empty text.
  list.SetRows(records.MatchCount(), lines, [&records, &prefixes](size_t row) {
    const RecordList::Record* record = records.RecordOfMatch(row);
    return record != nullptr ? ContactListText(*record, prefixes) : std::u16string();
  });
}

// m_questions points either to the caller's object, which stays the caller's and must outlive the
// page, or to the dialog's own. The class declares m_device_questions before m_questions, so the
// own object exists by the time its address is taken; keep that order.
ExtContactDlg::ExtContactDlg(Onboard::IOnboardServerPtr server, ContactDialogOwner* owner, DestinationRecord* record,
                             int32_t title_id, ContactDialogQuestions* questions)
    : ListPage(u"ExtContactDlg"),
      m_owner(owner),
      m_server(std::move(server)),
      m_record(record),
      m_title_id(title_id),
      m_device_questions(std::make_unique<DeviceContactQuestions>(this)),
      m_questions(questions != nullptr ? questions : m_device_questions.get()) {
  MessageMap& messages = Record().Messages();
  messages.Connect(WM_CREATE, this, &ExtContactDlg::OnCreate);
  messages.Connect(WM_SIZE, this, &ExtContactDlg::OnSize);
  messages.Connect(WM_COMMAND, this, &ExtContactDlg::OnCommand);
  messages.Connect(WM_KEYDOWN, this, &ExtContactDlg::OnKeyDown);
  messages.Connect(WM_KEYUP, this, &ExtContactDlg::OnKeyUp);
  messages.Connect(WM_SETFOCUS, this, &ExtContactDlg::OnSetFocus);
  messages.Connect(WM_ACTIVATE, this, &ExtContactDlg::OnActivate);
}

ExtContactDlg::~ExtContactDlg() {
  ReleaseListPage();
  m_search.reset();
}

void ExtContactDlg::OnCreate(WPARAM, LPARAM, LRESULT*, bool*) {
  CreateTextStatic(LoadResourceString(kTitleStringId, 64), u"Title", kTitleTextId, kTitleColour,
                   static_cast<COLORREF>(-1), 0);
  m_search = std::make_unique<EditControl>(GetHwnd(), kSearchId, kListColour, ES_AUTOHSCROLL);
  AddControl(u"SearchField", m_search->GetHwnd());
  AddFontReceiver(m_search->GetHwnd(), false);
  CreateTextStatic(LoadResourceString(kSearchCaptionId, 64), u"Search", kSearchCaptionId, kTitleColour,
                   static_cast<COLORREF>(-1), 0);
  CreateList(kListId);
  CreateControl(u"Cancel", kCancelId, true, false, 0, 0);
  CreateControl(u"OK", kOkId, true, false, 0, 0);
  CreateIndicatorAndLogo();
  FocusList() = {kSearchId, kListId, kOkId, kCancelId};
  // OnSetFocus gives the keyboard to the control remembered here when the page itself gets the
  // focus.
  SetFocusId(kSearchId);
}

void ExtContactDlg::OnSize(WPARAM, LPARAM l_param, LRESULT*, bool*) { ApplySize(l_param); }

// Brings the list dialog forward while RunListDialog has one up. False means there is none or it
// is hidden, and OnActivate then goes on with the page's own activation.
bool ExtContactDlg::ActivateSubPage() {
  if (m_sub_page == nullptr || !IsWindowVisible(m_sub_page->GetHwnd())) return false;
  // WA_ACTIVE in the low word with a nonzero high word, the form WM_ACTIVATE has for a minimized
  // window.
  SendMessageW(m_sub_page->GetHwnd(), WM_ACTIVATE, 0x10001, 0);
  SetForegroundWindow(m_sub_page->GetHwnd());
  return true;
}

void ExtContactDlg::OnActivate(WPARAM w_param, LPARAM, LRESULT*, bool* handled) {
  const WORD state = LOWORD(w_param);
  if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && ActivateSubPage()) {
    *handled = true;
    return;
  }
  // The whole w_param is compared here, not its low word, so an activation with a nonzero high
  // word does not load. The flag is cleared before Load, so another activation arriving meanwhile
  // cannot add every contact a second time.
  if ((w_param == WA_ACTIVE || w_param == WA_CLICKACTIVE) && m_load_pending) {
    m_load_pending = false;
    Load();
    Select(0);
  }
  if (w_param == WA_ACTIVE || w_param == WA_CLICKACTIVE) OutputDebugStringA("page: ExtContactDlg shown");
  if (state == WA_ACTIVE) ShowIndicator();
}

void ExtContactDlg::Load() {
  std::vector<ContactRecord> contacts;
  {
    ContactsReference connection = ContactsAccess::Open();
    // A failed read empties the list of contacts, so the dialog shows none of them rather than a
    // part. The braces end the connection's use before the records are built.
    if (!connection || !connection->ReadAll(contacts)) contacts.clear();
    ContactsAccess::Release(connection);
  }
  const ContactAddressKinds kinds{LoadResourceString(kCompanyAddressId, 256),
                                  LoadResourceString(kSecondAddressId, 256),
                                  LoadResourceString(kThirdAddressId, 256)};
  m_prefixes = ContactLinePrefixes{LoadResourceString(kNamePrefixId, 256), LoadResourceString(kStreetPrefixId, 256),
                                   LoadResourceString(kCityPrefixId, 256)};
  // The first fill shows every record, so the rows reach their height once; a search's rows are never taller.
  for (const RecordList::Record& record : BuildContactRecords(contacts, kinds)) {
    m_records.Add(record);
    m_row_lines = std::max(m_row_lines, ContactListLines(record, m_prefixes));
  }
  FillList();
}

void ExtContactDlg::FillList() {
  if (List()) FillContactList(*List(), m_records, m_prefixes, m_row_lines);
}

void ExtContactDlg::Search() {
  if (!List()) return;
  WaitCursor wait;
  // GetWindowTextW counts the terminating 0 in the size it is given, so 128 characters need 129
  // places. The resize drops the 0 and the unused rest; a length of 0, an empty field or a
  // failure, filters by an empty text.
  std::u16string text(kMaxSearchText + 1, u'\0');
  const int length = GetWindowTextW(GetDlgItem(GetHwnd(), kSearchId), text.data(), kMaxSearchText + 1);
  text.resize(static_cast<size_t>(std::max(length, 0)));
  // The filter has to come before the fill, which takes its row count from the matches. The other
  // way round, the list would have as many rows as the previous text had matches.
  m_records.Filter(text);
  FillList();
  if (List()->Count() > 0) {
    Select(0);
    EnableControl(kOkId, true);
  } else {
    InvalidateRect(List()->GetHwnd(), nullptr, TRUE);
    // OnKeyDown asks for this state too: with OK off, Return leaves the page unless kSelectId is
    // enabled.
    EnableControl(kOkId, false);
  }
}

void ExtContactDlg::OnCommand(WPARAM w_param, LPARAM l_param, LRESULT*, bool*) {
  const int id = LOWORD(w_param);
  const WORD code = HIWORD(w_param);
  // Tested before the ids, because the low word may be that of any control: a focus move that
  // names Cancel would otherwise leave the page.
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
      if (code == EN_CHANGE) Search();
      break;
    case kCancelId:
      Leave();
      break;
    case kSelectId:
    case kOkId:
      Choose();
      break;
    default:
      break;
  }
}

void ExtContactDlg::OnKeyDown(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  const int key = static_cast<int>(w_param);
  // The virtual key codes of the letters are the codes of the capitals, so the key is compared
  // with a name's first character as it is. Names that begin with a small letter are not found
  // this way. The key still goes on to the switch and so to OnMoveKey.
  if (key >= 'A' && key <= 'Z') JumpToLetter(static_cast<char16_t>(key));
  switch (key) {
    case VK_ESCAPE:
      Leave();
      break;
    case VK_RETURN:
      if (IsControlEnabled(kOkId) || IsControlEnabled(kSelectId)) {
        Choose();
      } else {
        Leave();
      }
      break;
    default:
      OnMoveKey(w_param);
      break;
  }
}

void ExtContactDlg::OnKeyUp(WPARAM w_param, LPARAM, LRESULT*, bool*) {
  // The space bar's key-up brings the space to the search text.
  if (w_param == VK_SPACE) {
    if (HWND field = GetDlgItem(GetHwnd(), kSearchId)) SendMessageW(field, WM_CHAR, u' ', 0);
  }
}

void ExtContactDlg::OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*) {
  if (HWND control = GetDlgItem(GetHwnd(), GetFocusId())) SetFocus(control);
}

// Selects a row whose name begins with the letter, and steps through a run of such rows when the
// key is pressed again. Nothing changes when no name fits.
void ExtContactDlg::JumpToLetter(char16_t letter) {
  if (!List()) return;
  const int count = List()->Count();
  // The names in the records: reading the rows would make every row passed over.
  const auto has_letter = [&](int index) {
    const RecordList::Record* record = m_records.RecordOfMatch(static_cast<size_t>(index));
    return record != nullptr && !(*record)[0].empty() && (*record)[0][0] == letter;
  };
  const int current = Selection();
  int from = 0;
  // With M names in rows 4 to 6, M pressed on row 4 goes to 5, then to 6. Row 7 has another
  // letter, so the next search starts at 0 and comes back to 4.
  if (current >= 0 && current + 1 < count && has_letter(current) && has_letter(current + 1)) from = current + 1;
  for (int index = from; index < count; ++index) {
    if (has_letter(index)) {
      Select(index);
      return;
    }
  }
}

void ExtContactDlg::Leave() {
  if (m_owner != nullptr) m_owner->SwitchPage(kEntryPage, GetHwnd());
}

void ExtContactDlg::Choose() {
  // No selection (-1) counts as the first match. If there are no matches at all, GetMatch fails
  // and the page leaves with the destination unchanged.
  const int selection = std::max(Selection(), 0);
  RecordList::Record record;
  if (!m_records.GetMatch(static_cast<size_t>(selection), record)) {
    Leave();
    return;
  }
  const int result = ResolveContactAddress(AddressOfRecord(record));
  if (result == 0) {
    m_questions->Tell(GetHwnd(), kNoCityMessage);
    Leave();
    ShowInputPanel();
    return;
  }
  // A cancelled question: the page stays up, so another contact can be chosen.
  if (result < 0) return;
  // Only results 1 and 2 come this far, so ResolveContactAddress has already found m_record not
  // null. A point left from an earlier selection does not belong to the address just found and is
  // dropped.
  m_record->point = PositionQueryPtr();
  if (m_owner != nullptr) m_owner->PickedDestination().ClearSetFlag();
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  // The country follows from the city's place. Without an engine or a place for the city it keeps
  // the value it had.
  if (m_record->city && engine) {
    if (MapObjectHandlePtr place = engine->GetObjectByKey(m_record->city->PlaceId())) {
      m_record->country =
          engine->GetCountryRecord(place->Country(), static_cast<uint16_t>(m_server->GetLanguage()));
    }
  }
  // Comes after the last write to the record, since the entry page shows what the record holds at
  // this moment.
  if (m_owner != nullptr) m_owner->RefreshEntryPage();
  Leave();
  ShowInputPanel();
}

int ExtContactDlg::RunListDialog(const std::vector<std::u16string>& items, const std::u16string& message) {
  ListDlg dialog(&items, message, m_title_id);
  // The dialog is a local object. m_sub_page is set only while it runs, so that ActivateSubPage
  // can find it, and must be null again before the function returns and the dialog is gone.
  m_sub_page = &dialog;
  RunPageModal(dialog);
  m_sub_page = nullptr;
  return dialog.GetResult();
}

// Gives the cities the address may mean: none, one, or several of different areas. A city with the
// address's postal code ends the search at once and is returned alone, without those gathered
// before it.
std::vector<CityRecordPtr> ExtContactDlg::FindCities(RetrievalEngine::IRetrievalEngine& engine,
                                                     const ContactAddress& address) {
  std::vector<CityRecordPtr> found;
  const auto search = [&](std::u16string_view name, bool postal_only) {
    for (CityIteratorPtr it = engine.FindCities(MapText(EngineString(name)), 0); it && it->IsValid(); it->Next()) {
      CityRecordPtr city = it->Current();
      if (!city) continue;
      const bool same_code = !address.postal_code.empty() && PostalText(city->Postal()) == address.postal_code;
      if (same_code) return std::vector<CityRecordPtr>{city};
      if (!postal_only) found.push_back(city);
    }
    return found;
  };
  found = search(address.city, false);
  // A city written with a suffix the map does not carry ("Heinersreuth-Cottenbach"): shortened from its end.
  if (found.empty() && address.city.size() > 4) {
    // The test above makes the first length at least 4, so the unsigned count stops at
    // kShortestCity without wrapping. "Heinersreuth-Cottenbach" has 23 characters: lengths 22, 21
    // and so on are tried, down to "Heinersreuth" at 12 if nothing longer is found.
    for (size_t length = address.city.size() - 1; length >= kShortestCity && found.empty(); --length) {
      // With a postal code in the address, a shortened name counts only for a city with that very
      // code. Without one, whatever the longest fitting prefix finds is taken.
      found = search(std::u16string_view(address.city).substr(0, length), !address.postal_code.empty());
    }
  }
  if (found.size() < 2) return found;
  // Two records of one area: the one named as written stays, else the one named as the map names its place.
  std::vector<CityRecordPtr> unique;
  for (CityRecordPtr& city : found) {
    auto same = std::find_if(unique.begin(), unique.end(),
                             [&](const CityRecordPtr& kept) { return kept->AreaId() == city->AreaId(); });
    if (same == unique.end()) {
      unique.push_back(city);
      continue;
    }
    const bool kept_named = (*same)->WideName() == address.city;
    const bool new_named = city->WideName() == address.city;
    if (kept_named) continue;
    // Written over in place, so an area keeps the position of its first record. A kept record
    // whose two texts are equal gives way only to one named as written.
    if (new_named || (*same)->Name() != (*same)->SecondText()) *same = city;
  }
  return unique;
}

std::vector<GeoMoleculePtr> ExtContactDlg::FindStreets(RetrievalEngine::IRetrievalEngine& engine,
                                                       const CityRecord& city, const ContactAddress& address) {
  // The options are the engine's own and would act on later queries as well, so they are put back
  // at the end. The returns within the search leave only the lambda, so an early hit still reaches
  // that step.
  const QueryOptions saved = engine.GetQueryOptions();
  QueryOptions options;
  options.type_low = kContactStreetTypeLow;
  options.type_end = kContactStreetTypeEnd;
  options.contained_names = 1;
  options.distance_order = 0;
  options.street_marking = 0;
  engine.SetQueryOptions(options);
  std::vector<GeoMoleculePtr> found;
  const auto search = [&](std::u16string_view name, bool postal_test) {
    std::vector<GeoMoleculePtr> streets;
    for (ResultSetPtr it = engine.QueryInArea(city.AreaId(), EngineString(name)); it && it->IsValid(); it->Next()) {
      GeoMoleculePtr street = it->Current();
      // The area query hands back every street of the area: the name decides.
      if (!street || ToEngineText(street->Name()).compare(0, name.size(), name) != 0) continue;
      // The first street with the address's postal code is returned alone, which spares the user a
      // choice among streets of the same name.
      if (postal_test && !address.postal_code.empty() && PostalText(street->PostalCode()) == address.postal_code) {
        return std::vector<GeoMoleculePtr>{street};
      }
      streets.push_back(street);
    }
    return streets;
  };
  found = search(address.street, true);
  if (found.empty() && address.street.size() > 4) {
    // "Hauptstr." does not fit a map name "Hauptstrasse", but the next shorter text, "Hauptstr",
    // does. Shortened names are searched without the postal test, so all streets that fit are
    // returned and the caller may have to ask.
    for (size_t length = address.street.size() - 1; length >= kShortestStreet && found.empty(); --length) {
      found = search(std::u16string_view(address.street).substr(0, length), false);
    }
  }
  engine.SetQueryOptions(saved);
  return found;
}

int ExtContactDlg::ChooseCity(RetrievalEngine::IRetrievalEngine& engine, const std::vector<CityRecordPtr>& cities,
                              const ContactAddress& address) {
  // One item per city in the same order, since the index the user picks is used by the caller as
  // an index into the cities.
  std::vector<std::u16string> items;
  for (const CityRecordPtr& city : cities) {
    std::u16string text = city->WideName() + u" (" + PostalText(city->Postal()) + u")";
    int32_t area = -1;
    if (city->HasArea()) {
      area = engine.LookupValue(city->AreaId(), 3);
      if (area != -1) text += u",\n" + engine.GetAreaName(area);
    } else {
      // A city without an area of its own is looked up through its place instead. In both cases -1
      // means that no area was found, and the item stays without its second line.
      area = engine.GetObjectAncestorByKey(city->PlaceId(), 3);
      if (area != -1) text += u", \n" + engine.GetAreaName(area);
    }
    items.push_back(std::move(text));
  }
  const std::u16string message = ReplaceFirst(LoadResourceString(kChooseCityId, 255), PostalAndCity(address));
  return m_questions->Choose(items, message);
}

int ExtContactDlg::ChooseStreet(RetrievalEngine::IRetrievalEngine& engine, const std::vector<GeoMoleculePtr>& streets,
                                const ContactAddress& address) {
  std::vector<std::u16string> items;
  for (const GeoMoleculePtr& street : streets) {
    std::u16string text = ToEngineText(street->Name()) + u" (" + PostalText(street->PostalCode()) + u")";
    const int32_t area = street->AncestorArea(1);
    if (area != -1) text += u",\n" + engine.GetAreaName(area);
    items.push_back(std::move(text));
  }
  std::u16string street_text = address.street;
  if (!address.house_number.empty()) street_text += u' ' + address.house_number;
  // The order of the two calls matters: the street with its house number takes the first mark of
  // the message, the postal code and city the second.
  std::u16string message = ReplaceFirst(LoadResourceString(kChooseStreetId, 255), street_text);
  message = ReplaceFirst(std::move(message), PostalAndCity(address));
  return m_questions->Choose(items, message);
}

// Settles the city first and then its street, writing both into m_record. Several cities are
// narrowed by the postal code, then by the area of the postal code, then by the street, and only
// then by asking; each step runs only if those before it left the city open. A missing engine or
// record gives 0, the same as a city not found.
int ExtContactDlg::ResolveContactAddress(const ContactAddress& address) {
  WaitCursor wait;
  RouteEnginePtr engine = m_server ? m_server->QueryRetrievalEngine() : RouteEnginePtr();
  if (!engine || m_record == nullptr) return 0;
  const std::vector<CityRecordPtr> cities = FindCities(*engine, address);
  if (cities.empty()) return 0;
  CityRecordPtr city;
  GeoMoleculePtr street;
  bool street_settled = false;
  if (cities.size() == 1) {
    city = cities.front();
  } else {
    if (!address.postal_code.empty()) {
      for (const CityRecordPtr& candidate : cities) {
        // FindCities may have joined records of one area, so the code is compared again among
        // those that remain; the first equal one wins.
        if (PostalText(candidate->Postal()) == address.postal_code) {
          city = candidate;
          break;
        }
      }
    }
    if (!city && !address.postal_code.empty()) {
      for (const CityRecordPtr& candidate : cities) {
        MapObjectHandlePtr place = engine->GetObjectByKey(candidate->PlaceId());
        if (candidate->PlaceId() == -1 || !place) continue;
        float box[4];
        candidate->GetBounds(box);
        for (NameIteratorPtr codes = engine->FindNames(MapText(EngineString(address.postal_code)), 0);
             codes && codes->IsValid() && !city; codes->Next()) {
          const PostalCodeRecordPtr code = codes->Current();
          // rfind from position 0 is a test of the beginning: the address's "955" fits a code
          // "95500", but "500" does not.
          if (!code || code->WideText().rfind(address.postal_code, 0) != 0) continue;
          float inner[4];
          code->GetBounds(inner);
          // The code's box must lie wholly within the city's, edges included. A city of 0, 0, 10,
          // 10 holds a code of 2, 3, 4, 5, since 0 <= 2, 0 <= 3, 4 <= 10 and 5 <= 10; a code
          // reaching to 11 would not count.
          if (box[0] <= inner[0] && box[1] <= inner[1] && inner[2] <= box[2] && inner[3] <= box[3]) city = candidate;
        }
        if (city) break;
      }
    }
    if (!city && !address.street.empty()) {
      for (const CityRecordPtr& candidate : cities) {
        const std::vector<GeoMoleculePtr> streets = FindStreets(*engine, *candidate, address);
        if (streets.empty()) continue;
        city = candidate;
        // The first city with a fitting street is taken and those after it are not searched. The
        // flag keeps the part below from searching, and perhaps asking, a second time.
        street_settled = true;
        if (streets.size() == 1) {
          street = streets.front();
        } else {
          const int choice = ChooseStreet(*engine, streets, address);
          if (choice < 0 || static_cast<size_t>(choice) >= streets.size()) {
            // The street search has already settled the city, so it is stored even though the user
            // cancels the choice of street.
            m_record->city = city;
            m_record->street = AddressObjectPtr();
            return -1;
          }
          street = streets[static_cast<size_t>(choice)];
        }
        break;
      }
    }
    if (!city) {
      const int choice = ChooseCity(*engine, cities, address);
      // No city is settled yet, so this cancel leaves the record as it was.
      if (choice < 0 || static_cast<size_t>(choice) >= cities.size()) return -1;
      city = cities[static_cast<size_t>(choice)];
    }
  }
  // Stored before the street is looked for: the returns below with 1 or -1 keep this city and
  // clear the street, so that no street of an earlier selection stays beside it.
  m_record->city = city;
  if (!street_settled) {
    if (address.street.empty()) {
      m_record->street = AddressObjectPtr();
      return 1;
    }
    const std::vector<GeoMoleculePtr> streets = FindStreets(*engine, *city, address);
    if (streets.empty()) {
      m_record->street = AddressObjectPtr();
      return 1;
    }
    if (streets.size() == 1) {
      street = streets.front();
    } else {
      const int choice = ChooseStreet(*engine, streets, address);
      if (choice < 0 || static_cast<size_t>(choice) >= streets.size()) {
        m_record->street = AddressObjectPtr();
        return -1;
      }
      street = streets[static_cast<size_t>(choice)];
    }
  }
  // The street is not null here: FindStreets leaves out null entries, and each way to this line
  // has picked one of its results.
  m_record->street = MakeAddressObject(street);
  // The house number is kept only for a street that has numbers on the map; for others the text is
  // emptied, which also removes one from an earlier selection.
  m_record->house_number_text = street->HasHouseNumbers() ? address.house_number : std::u16string();
  return 2;
}


