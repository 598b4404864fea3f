// The country list and its remembered choice (country_combo_box.h).
#include "desktop/controls/country_combo_box.h"

// Fills the country list, restores the stored country and writes a choice back to the registry.
// Init loads the countries, reads the stored code, selects the matching line and ends in
// OnSelChange, the same path a user's choice takes, so Init also stores the code and notifies the
// parent. OnSelChange sets the text and code first, then the registry value, and tells the parent
// last, so the parent's handler can already read the new choice. RegistryKey closes its handle
// when its scope ends.
LONG RegistryKey::CloseWithResult() {
  if (m_key == nullptr) return ERROR_SUCCESS;
  const LONG result = RegCloseKey(m_key);
  m_key = nullptr;
  return result;
}

BEGIN_MESSAGE_MAP(CountryComboBox, CComboBox)
  ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
  ON_CONTROL_REFLECT(CBN_EDITUPDATE, OnEditUpdate)
END_MESSAGE_MAP()

void CountryComboBox::Init() {
  m_key_path = kKeyPath;
  m_selected_code = 0;
  if (m_engine.HasIndexData()) {
    m_countries = m_engine.ListCountries(m_scope);
    ResetContent();
  }
  DWORD stored = 0;
  if (!m_countries.empty()) {
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_key_path, 0, KEY_ALL_ACCESS, key.Receive()) == ERROR_SUCCESS) {
      DWORD type = 0;
      DWORD value = 0;
      DWORD size = sizeof value;
      // A missing value, another type or another size leaves `stored` at 0, which selects the
      // code-0 entry when there is one.
      if (RegQueryValueExA(key.Get(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
              ERROR_SUCCESS &&
          type == REG_DWORD && size == sizeof value) {
        stored = value;
      }
    }
  }
  // Names are kept instead of indexes, because a sorted insert or the later insert at 0 shifts
  // lines already added.
  CString wanted;
  CString fallback;
  bool have_fallback = false;
  for (const CountryRecordPtr& country : m_countries) {
    if (!country) continue;
    const CString name(country->Name());
    if (country->CountryCode() == 0) {
      fallback = name;
      have_fallback = true;
      continue;
    }
    const int index = AddString(name);
    if (index >= 0) SetItemData(index, country->CountryCode());
    if (country->CountryCode() == stored) wanted = name;
  }
  if (have_fallback) {
    const int index = InsertString(0, fallback);
    if (index >= 0) SetItemData(index, 0);
  }
  int selected = wanted.IsEmpty() ? CB_ERR : FindStringExact(-1, wanted);
  if (selected == CB_ERR && have_fallback) selected = FindStringExact(-1, fallback);
  if (selected == CB_ERR) selected = 0;
  SetCurSel(selected);
  OnSelChange();
}

void CountryComboBox::OnSelChange() {
  const int selected = GetCurSel();
  // Without a selection, as with an empty list, the code becomes 0 and nothing is stored or
  // reported.
  if (selected == CB_ERR) {
    m_selected_code = 0;
    return;
  }
  GetLBText(selected, m_selected_text);
  SetWindowText(m_selected_text);
  m_selected_code = static_cast<int>(GetItemData(selected));
  RegistryKey key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key_path.IsEmpty() ? kKeyPath : static_cast<const char*>(m_key_path), 0,
                      nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Receive(),
                      nullptr) == ERROR_SUCCESS) {
    const DWORD value = static_cast<DWORD>(m_selected_code);
    RegSetValueExA(key.Get(), kValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, kSelectionChanged, reinterpret_cast<LPARAM>(m_hWnd));
  }
}

void CountryComboBox::OnEditUpdate() {
  if (!GetDroppedState()) {
    ShowDropDown(TRUE);
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  }
}
