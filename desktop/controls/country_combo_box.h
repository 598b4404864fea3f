// The drop-down list of the open map's countries. It remembers the last choice as "CountryCode" (REG_DWORD) under
// HKEY_CURRENT_USER "Software\Quorvil\Dorvane", shared by both desktop programs, and reports a choice to its
// parent as WM_COMMAND with wParam 9 and the combo's window.
#pragma once

#include <vector>

#include "desktop/controls/engine_access.h"
#include "platform/mfc/afx.h"

// A registry key closed with its holder.
class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(HKEY key) : m_key(key) {}
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* Receive() {
    Close();
    return &m_key;
  }
  HKEY Get() const { return m_key; }
  void Close() { (void)CloseWithResult(); }
  // RegCloseKey's result; success when the key was not open.
  LONG CloseWithResult();

 private:
  HKEY m_key = nullptr;
};

class CountryComboBox : public CComboBox {
 public:
  static constexpr WPARAM kSelectionChanged = 9;
  static constexpr const char* kKeyPath = "Software\\Quorvil\\Dorvane";
  static constexpr const char* kValueName = "CountryCode";

  void SetEngine(const EngineAccess& engine) { m_engine = engine; }
  void SetScope(int scope) { m_scope = scope; }
  // Fills the list from the engine (countries of code 0 not in turn: the last of them goes first) and selects the
  // stored country, else the code-0 entry, else entry 0.
  void Init();
  int GetSelectedCode() const { return m_selected_code; }
  const CString& GetSelectedText() const { return m_selected_text; }

 protected:
  afx_msg void OnSelChange();
  afx_msg void OnEditUpdate();
  DECLARE_MESSAGE_MAP()

 private:
  EngineAccess m_engine;
  int m_scope = 0;
  std::vector<CountryRecordPtr> m_countries;
  CString m_selected_text;
  int m_selected_code = 0;
  CString m_key_path;
};
