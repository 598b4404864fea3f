// A main window for pages and controllers under test that asks nothing of it: every call does nothing, settings
// load as the defaults. Tests that record a call derive and override it.
#pragma once

#include "handheld/navigation/navigation_seam.h"

namespace navigation_test {

class NullMainWindowOwner : public MainWindowOwner {
 public:
  void PostBusyState(bool) override {}
  void RecordLogbookEvent(int32_t, int32_t, int32_t, bool) override {}
  void SetWorkerSuspended(bool) override {}
  void RestartGps() override {}
  PreferenceSettings LoadSettings() override { return {}; }
  void SaveSettings(const PreferenceSettings&) override {}
  void ApplySettings(const PreferenceSettings&) override {}
  HWND MainWindowHandle() const override { return nullptr; }
};

}  // namespace navigation_test
