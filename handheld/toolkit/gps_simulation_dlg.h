// The value dialog of the receiver simulation's developer keys: a message and an edit holding an integer (the replay
// rate or the replay position), read back on OK.
#pragma once

#include <cstdint>
#include <string>

#include "handheld/toolkit/dialog.h"

class GpsSimulationDlg : public Dialog {
 public:
  GpsSimulationDlg(int32_t message_id, long value);
  ~GpsSimulationDlg() override;

  long Value() const { return m_value; }
  // At most 16 characters read with base 10; what does not convert reads as 0.
  static long ParseValue(const std::u16string& text);

  static constexpr int kEditId = 559;

 protected:
  BOOL Center(LPARAM l_param) override;
  BOOL OnCommand(int id, HWND control, int code) override;

 private:
  long m_value;
};
