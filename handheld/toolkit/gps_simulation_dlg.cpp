/*
 * Asks for one integer in a dialog. The edit is made and focused while the dialog is being placed,
 * filled with the stored value, and read back on OK alone, so Cancel leaves the stored value as it
 * was.
 */
#include "handheld/toolkit/gps_simulation_dlg.h"

#include <cstdio>

#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/controls.h"
#include "platform/kernel/wcrt.h"
#include "platform/user/user.h"

GpsSimulationDlg::GpsSimulationDlg(int32_t message_id, long value) : Dialog(u"GpsSimulationDlg"), m_value(value) {
  AddStatic(u"Msg", message_id);
  AddButton(u"Cancel", 2);
  AddButton(u"OK", 1);
}

GpsSimulationDlg::~GpsSimulationDlg() = default;

long GpsSimulationDlg::ParseValue(const std::u16string& text) {
  const std::u16string head = text.substr(0, 16);
  return wcstol(head.c_str(), nullptr, 10);
}

BOOL GpsSimulationDlg::Center(LPARAM l_param) {
  Dialog::Center(l_param);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%ld", m_value);
  const std::u16string text(buffer, buffer + std::char_traits<char>::length(buffer));
  if (EditControl* edit = CreateEdit(kEditId, RECT{50, 50, 150, 65}, nullptr, text)) SetFocus(edit->GetHwnd());
  return TRUE;
}

BOOL GpsSimulationDlg::OnCommand(int id, HWND, int) {
  if (id == IDOK) {
    WCHAR buffer[17] = {};
    // The 17 counts the terminator, so 16 characters are read, the same limit ParseValue applies
    // to its text.
    GetDlgItemTextW(m_hwnd, kEditId, buffer, 17);
    m_value = ParseValue(buffer);
  }
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(id);
    return TRUE;
  }
  return FALSE;
}
