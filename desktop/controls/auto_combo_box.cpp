// The auto-completing combo box and the postal-code search (auto_combo_box.h).
#include "desktop/controls/auto_combo_box.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "BasicComp/RetrievalEngine/Code/geometry_result_set.h"

namespace {

// Object types that carry place names: the first pass of the postal search looks only at them.
constexpr int32_t kFirstNamedType = 1;
constexpr int32_t kLastNamedType = 30;
// The list shows about six lines; a chunk is loaded when the last visible line comes within two of the end.
constexpr int kVisibleLines = 6;
constexpr int kEndMargin = 2;

// The list procedure the drop-down lists had before: one for all, as every list is of the one class.
WNDPROC g_list_procedure = nullptr;
// The combo whose list was opened last: only one drop-down list is open at a time.
AutoComboBox* g_opened_last = nullptr;

QueryOptions Options(int32_t first, int32_t last) {
  QueryOptions options;
  options.type_low = first;
  // The engine's range ends before type_end; the kit's ranges name their last type.
  options.type_end = last >= 0 ? last + 1 : -1;
  options.contained_names = 1;
  options.distance_order = 0;
  options.street_marking = 1;
  return options;
}

// The molecule the set stands on, moving it on; empty at the end. A set that cannot gather its next name (a damaged
// map) ends there: the list keeps what it found.
GeoMoleculePtr TakeMolecule(ResultSetPtr& results) {
  if (!results || !results->IsValid()) return {};
  GeoMoleculePtr current = results->Current();
  try {
    results->Next();
  } catch (const std::runtime_error&) {
    results = ResultSetPtr{};
  }
  return current;
}

// Whether a street name answers the typed text as the engine's name lists answer it: the name begins with it, or
// holds it after its first character (the entry asks for contained names too), compared as name search keys. A
// map whose name lists are not built (a base map) has its street queries hand out every named object of the
// place, whatever was typed; the entry keeps the same lines on both kinds of map.
bool AnswersTypedText(const std::string& name, const std::string& typed) {
  if (NameStartsWith(name, typed)) return true;
  for (size_t start = 1; start < name.size(); ++start) {
    if (NameStartsWith(name.substr(start), typed)) return true;
  }
  return false;
}

class WaitCursor {
 public:
  WaitCursor() : m_previous(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(m_previous); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR m_previous;
};

}  // namespace

// ---- PostalCodeSearch ----

void PostalCodeSearch::Clear() {
  m_names = NameIteratorPtr{};
  m_used_areas.clear();
  m_candidates.clear();
  m_texts.clear();
  m_cursor = 0;
}

bool PostalCodeSearch::Search(const EngineAccess& source, int country, const std::string& text, int batch) {
  m_country = country;
  m_engine = source;
  m_batch = std::max(1, batch);
  Clear();
  m_names = m_engine.FindNames(text, country);
  const bool found = Build();
  if (found) m_cursor = 0;
  return found;
}

std::string PostalCodeSearch::PostalCode(size_t index) const {
  return index < m_texts.size() ? m_texts[index].first : std::string();
}

std::string PostalCodeSearch::AreaName(size_t index) const {
  return index < m_texts.size() ? m_texts[index].second : std::string();
}

void PostalCodeSearch::Advance() {
  if (m_cursor < m_candidates.size()) ++m_cursor;
  if (m_cursor < m_candidates.size()) return;
  const size_t first_new = m_candidates.size();
  if (Build()) m_cursor = first_new;
}

// One object of a postal name's place: true when it gave a new candidate; `unmatched` when its area is new but no
// town of that name and key exists.
bool PostalCodeSearch::TryObject(const GeoMoleculePtr& object, const std::string& postal_name, bool& unmatched) {
  unmatched = false;
  if (!object) return false;
  int32_t area = -1;
  for (int32_t level = 0; level <= 2 && area == -1; ++level) area = object->AncestorArea(level);
  // A map that keeps no area hierarchy puts a town's objects into the town's own area.
  if (area == -1 && object->AreaId() > 0) area = object->AreaId();
  if (area == -1 || m_used_areas.count(area) != 0) return false;
  const std::string area_name = m_engine.LookupTextByKey(area);
  // The place is searched by its rectangle, which reaches into the neighbouring towns: a town whose records all
  // carry other postal codes is a neighbour, not a town of this code. Records without a code are taken as before.
  CityRecordPtr town;
  bool other_code = false;
  for (CityIteratorPtr towns = m_engine.FindCities(area_name, 0); towns && towns->IsValid(); towns->Next()) {
    CityRecordPtr candidate = towns->Current();
    if (!candidate || candidate->Name().size() != area_name.size() || candidate->AreaId() != area) continue;
    const char* code = candidate->PostalCodeText();
    const std::string town_code(code, strnlen(code, 16));
    if (!town_code.empty() && town_code != postal_name) {
      other_code = true;
      continue;
    }
    town = candidate;
    break;
  }
  if (!town && other_code) return false;
  if (!town) {
    OutputDebugStringA(("No cityPtr for " + area_name + "\n").c_str());
    unmatched = true;
    return false;
  }
  m_used_areas.insert(area);
  m_candidates.push_back(town);
  m_texts.emplace_back(postal_name, area_name);
  OutputDebugStringA((postal_name + " " + area_name + "\n").c_str());
  return true;
}

bool PostalCodeSearch::Build() {
  WaitCursor wait;
  const size_t before = m_candidates.size();
  while (m_names && m_names->IsValid() && m_candidates.size() - before < static_cast<size_t>(m_batch)) {
    PostalCodeRecordPtr name = m_names->Current();
    m_names->Next();
    if (!name) continue;
    const std::string postal_name = name->Text();
    OutputDebugStringA(("Code: " + postal_name + "\n").c_str());
    bool unmatched = false;
    m_engine.SetQueryOptions(Options(kFirstNamedType, kLastNamedType));
    for (ResultSetPtr objects = m_engine.QueryInNamedPlace(postal_name, m_country, "");
         m_candidates.size() - before < static_cast<size_t>(m_batch);) {
      GeoMoleculePtr object = TakeMolecule(objects);
      if (!object) break;
      TryObject(object, postal_name, unmatched);
    }
    // Places without a named area object of their own: the first object of any type that gives a new town.
    m_engine.SetQueryOptions(Options(-1, -1));
    for (ResultSetPtr objects = m_engine.QueryInNamedPlace(postal_name, m_country, "");
         m_candidates.size() - before < static_cast<size_t>(m_batch);) {
      GeoMoleculePtr object = TakeMolecule(objects);
      if (!object) break;
      if (TryObject(object, postal_name, unmatched) || unmatched) break;
    }
  }
  return m_candidates.size() > before;
}

// ---- AutoComboBox ----

BEGIN_MESSAGE_MAP(AutoComboBox, CComboBox)
  ON_CONTROL_REFLECT(CBN_EDITUPDATE, OnEditUpdate)
  ON_CONTROL_REFLECT(CBN_DROPDOWN, OnDropDown)
  ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

AutoComboBox::AutoComboBox() = default;

AutoComboBox::~AutoComboBox() {
  if (g_opened_last == this) g_opened_last = nullptr;
}

void AutoComboBox::SetSource(const EngineAccess& source) {
  m_source = source;
  m_towns = CityIteratorPtr{};
}

void AutoComboBox::Reset() {
  m_selected_text.Empty();
  m_typed.Empty();
  m_town_name.Empty();
  m_chosen_town = -1;
  m_chosen_item = -1;
  m_selected_line = -1;
  m_line_objects.clear();
  m_line_candidates.clear();
  m_item_ids.clear();
  m_loaded = 0;
  if (m_hWnd != nullptr) ResetContent();
  m_towns = CityIteratorPtr{};
  m_postal_search.Clear();
  if (m_hWnd != nullptr) SetWindowText("");
}

void AutoComboBox::SetQuery(int32_t town, const CString& name) {
  m_chosen_town = town;
  m_chosen_item = -1;
  m_town_name = name;
}

bool AutoComboBox::IsPostalCodeText(int country, const CString& text) {
  if (country == 0 || text.IsEmpty()) return false;
  int index = 0;
  if (country == 48) index = std::min(text.GetLength(), 3) - 1;
  const char c = text[index];
  return c >= '0' && c <= '9';
}

void AutoComboBox::SetEditText(const CString& text) {
  SetWindowText(text);
  SetEditSel(text.GetLength(), text.GetLength());
}

void AutoComboBox::Notify(WPARAM code) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, code, reinterpret_cast<LPARAM>(m_hWnd));
}

int AutoComboBox::Search() {
  if (!m_source) return 0;
  GetWindowText(m_typed);
  ResetContent();
  m_loaded = 0;
  m_selected_line = -1;
  const std::string typed = m_typed.Str();
  if (m_town_entry) {
    m_line_objects.clear();
    m_line_candidates.clear();
    m_chosen_town = -1;
    m_chosen_item = -1;
    m_postal = IsPostalCodeText(m_country, m_typed);
    if (m_postal) {
      m_postal_search.Search(m_source, m_country, typed, PostalCodeSearch::kBatch);
      m_towns = CityIteratorPtr{};
    } else {
      m_postal_search.Clear();
      m_towns = m_source.FindCities(typed, m_country);
    }
  } else {
    m_item_ids.clear();
    m_selected_text.Empty();
    m_chosen_item = -1;
    m_source.SetQueryOptions(Options(m_first_type, m_last_type));
    m_town_by_name = !m_town_name.IsEmpty();
    m_streets = m_town_by_name ? m_source.QueryInNamedPlace(m_town_name.Str(), m_country, typed)
                               : m_source.QueryInArea(m_chosen_town, typed);
  }
  return LoadChunk();
}

int AutoComboBox::LoadChunk() {
  WaitCursor wait;
  int added = 0;
  auto add_line = [this](const CString& line) {
    const int index = AddString(line);
    return index >= 0;
  };
  if (m_town_entry && m_postal) {
    while (m_postal_search.HasMore() && added < kChunk) {
      const size_t candidate = m_postal_search.CursorIndex();
      CityRecordPtr town = m_postal_search.Current();
      const CString line = CString(m_postal_search.PostalCode(candidate)) + " " + m_postal_search.AreaName(candidate);
      if (!add_line(line)) break;
      m_line_objects.emplace_back(town ? town->AreaId() : -1, town ? town->ObjectId() : -1);
      m_line_candidates.push_back(candidate);
      ++added;
      m_postal_search.Advance();
    }
  } else if (m_town_entry) {
    while (m_towns && m_towns->IsValid() && added < kChunk) {
      CityRecordPtr town = m_towns->Current();
      m_towns->Next();
      if (!town) continue;
      const int32_t area = m_source.GetKeyAreaId(town->AreaId(), 3);
      const std::string area_name = area != -1 ? m_source.LookupTextByKey(area) : std::string();
      CString line(town->Name());
      if (!area_name.empty()) line += CString(" (") + area_name.c_str() + ")";
      if (!add_line(line)) break;
      m_line_objects.emplace_back(town->AreaId(), town->ObjectId());
      ++added;
    }
  } else {
    while (added < kChunk) {
      GeoMoleculePtr object = TakeMolecule(m_streets);
      if (!object) break;
      if (object->TypeCode() == kMotorwayType) continue;
      // The town is checked here too: an engine without name lists answers with every object in the bounds of
      // the town's area, neighbours' streets included.
      if (m_chosen_town != -1 && object->AreaId() != m_chosen_town) {
        bool inside = false;
        for (int32_t level = 0; level <= 3 && !inside; ++level) inside = object->AncestorArea(level) == m_chosen_town;
        if (!inside) continue;
      }
      if (object->Name().empty() || !AnswersTypedText(object->Name(), m_typed.Str())) continue;
      const int32_t area = object->AncestorArea(1);
      const std::string area_name = area != -1 ? m_source.LookupTextByKey(area) : std::string();
      CString line(object->Name());
      if (!area_name.empty()) line += CString(" (") + area_name.c_str() + ")";
      if (!add_line(line)) break;
      m_item_ids.push_back(static_cast<int32_t>(object->Id()));
      ++added;
    }
  }
  m_loaded += added;
  return added;
}

void AutoComboBox::OnEditUpdate() {
  if (m_updating) return;
  m_updating = true;
  const int loaded = Search();
  if (loaded > 0 && !GetDroppedState()) {
    ShowDropDown(TRUE);
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  }
  SetEditText(m_typed);
  m_updating = false;
  Notify(kSearched);
}

void AutoComboBox::OnDropDown() {
  g_opened_last = this;
  if (GetCount() == 0) Search();
}

void AutoComboBox::OnSelChange() {
  if (!m_source) return;
  int selected = GetCurSel();
  if (selected == CB_ERR) {
    if (GetCount() == 0) {
      m_selected_text.Empty();
      SetEditText(m_selected_text);
      m_chosen_town = -1;
      m_chosen_item = -1;
      m_selected_line = -1;
      m_town_name.Empty();
      return;
    }
    selected = 0;
    SetCurSel(0);
  }
  m_selected_line = selected;
  GetLBText(selected, m_selected_text);
  SetEditText(m_selected_text);
  const size_t line = static_cast<size_t>(selected);
  if (!m_town_entry) {
    if (line < m_item_ids.size()) m_chosen_item = m_item_ids[line];
  } else if (line < m_line_objects.size()) {
    if (m_postal && line < m_line_candidates.size()) {
      m_town_name = m_postal_search.PostalCode(m_line_candidates[line]).c_str();
    } else {
      m_town_name.Empty();
    }
    m_chosen_town = m_line_objects[line].first;
    m_chosen_item = m_line_objects[line].second;
  }
  Notify(kSelectionChanged);
  if (m_loaded == selected + 2) LoadChunk();
}

HBRUSH AutoComboBox::OnCtlColor(CDC*, CWnd* wnd, UINT type) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
  if (type == CTLCOLOR_LISTBOX && m_list == nullptr && wnd != nullptr) {
    const HWND edit = ::GetDlgItem(m_hWnd, 1001);
    if (wnd->m_hWnd != edit && wnd->m_hWnd != m_hWnd) {
      m_list = wnd->m_hWnd;
      const auto previous = reinterpret_cast<WNDPROC>(
          ::SetWindowLongPtrA(m_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AutoComboBox::ListProc)));
      if (previous != &AutoComboBox::ListProc) g_list_procedure = previous;
    }
  }
  return brush;
}

LRESULT AutoComboBox::ListProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  const bool scrolled = (message == WM_VSCROLL && LOWORD(w_param) == SB_ENDSCROLL) || message == WM_MOUSEWHEEL;
  if (scrolled && g_opened_last != nullptr && g_opened_last->m_hWnd != nullptr) {
    AutoComboBox* combo = g_opened_last;
    if (combo->GetTopIndex() + kVisibleLines >= combo->GetCount() - kEndMargin && combo->LoadChunk() > 0) {
      ::SendMessageA(hwnd, WM_NCPAINT, 1, 0);
    }
  }
  if (g_list_procedure == nullptr) return ::DefWindowProcA(hwnd, message, w_param, l_param);
  return ::CallWindowProcA(g_list_procedure, hwnd, message, w_param, l_param);
}

MapObjectHandlePtr AutoComboBox::CurrentItem() const {
  if (m_chosen_town == -1 || m_chosen_item == -1) return {};
  return m_source.GetObjectById(m_chosen_item);
}

PostalCodeRecordPtr AutoComboBox::LookupTyped() const {
  if (m_town_name.IsEmpty()) return {};
  NameIteratorPtr names = m_source.FindNames(m_town_name.Str(), m_country);
  return names && names->IsValid() ? names->Current() : PostalCodeRecordPtr{};
}

std::string AutoComboBox::GetSelectedText() const {
  if (!m_postal || m_selected_line < 0 || static_cast<size_t>(m_selected_line) >= m_line_candidates.size()) {
    return std::string();
  }
  return m_postal_search.AreaName(m_line_candidates[static_cast<size_t>(m_selected_line)]);
}

bool AutoComboBox::GetPosition(int house_number, double& x, double& y) const {
  x = 0;
  y = 0;
  if (m_chosen_item != -1) {
    GeoMoleculePtr molecule = m_source.GetGeoMolecule(static_cast<uint32_t>(m_chosen_item), 0);
    if (!molecule) return false;
    HouseNumber number;
    number.number = static_cast<uint16_t>(std::clamp(house_number, 0, 65534));
    const MoleculePosition position = molecule->LocateHouseNumber(number);
    x = position.x;
    y = position.y;
    return true;
  }
  if (m_postal) {
    PostalCodeRecordPtr typed = LookupTyped();
    if (!typed) return false;
    float bounds[4] = {0, 0, 0, 0};
    typed->GetBounds(bounds);
    x = (static_cast<double>(bounds[0]) + bounds[2]) / 2;
    y = (static_cast<double>(bounds[1]) + bounds[3]) / 2;
    return true;
  }
  return false;
}

bool AutoComboBox::HasHouseNumbers() const {
  if (m_chosen_item == -1) return false;
  GeoMoleculePtr molecule = m_source.GetGeoMolecule(static_cast<uint32_t>(m_chosen_item), 0);
  return molecule && molecule->HasHouseNumbers();
}
