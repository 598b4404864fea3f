// The presettings on the user-interface data the build ships (bin/ui), in both languages: the five option pages
// reached through the page selector as the user reaches them, every control of each page made from the screen
// description inside the screen, its text loaded, the indicators showing the record, and a tap on an indicator
// taken over by Ok.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/navigation/presettings.h"
#include "handheld/navigation/tests/null_main_window_owner.h"
#include "handheld/navigation/tests/shipped_ui_data.h"
#include "handheld/navigation/volume_page.h"
#include "platform/controls/control_types.h"
#include "platform/user/user.h"

namespace {

struct NullOwner : navigation_test::NullMainWindowOwner {
  void PostBusyState(bool apply) override { closed_with.push_back(apply); }
  std::vector<bool> closed_with;
};

// What each page shows: controls with a text of their own, indicators (pictures: no text), and the boxes.
struct PageControls {
  std::vector<int> texts;
  std::vector<int> indicators;
  std::vector<int> boxes;
};
const PageControls kPages[OptionPage::kPageCount] = {
    {{1026, 547, 548, 1025, 549, 550, 590, 545, 546, 1105, 1103, 1104},
     {1053, 1055, 1045, 1047, 1049, 1051, 1106, 1108},
     {}},
    {{590, 545, 546, 1234, 1236, 1235}, {1058, 1061, 1237, 1241}, {}},
    {{589, 1237}, {}, {GpsConf::kPortListId, GpsConf::kBaudListId}},
    {{1206, 1199, 1201, 1238}, {1245, 974, 970}, {}},
    {{1220, 1215, 1216, 1221, 1217, 1218}, {1222, 1224, 1226, 1228}, {}},
};

class PresettingsShippedData : public navigation_test::ShippedUiData {
 protected:
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  static std::u16string Text(HWND window) {
    WCHAR text[130] = {};
    const int length = GetWindowTextW(window, text, 129);
    return std::u16string(text, static_cast<size_t>(length > 0 ? length : 0));
  }

  // Shows every page through the selector of the page before, checks it, and taps the miles indicator at the end.
  void WalkPages(PresettingsPage& presettings, const PreferenceSettings& loaded) {
    presettings.Show();
    for (int index = 0; index < OptionPage::kPageCount; ++index) {
      SCOPED_TRACE("page " + std::to_string(index));
      if (index > 0) {
        HWND before = presettings.Page(index - 1).GetHwnd();
        HWND selector = GetDlgItem(before, OptionPage::kSelectorId);
        ASSERT_NE(selector, nullptr);
        SendMessageW(selector, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(before, WM_COMMAND, MAKEWPARAM(OptionPage::kSelectorId, 1), reinterpret_cast<LPARAM>(selector));
      }
      OptionPage& page = presettings.Page(index);
      HWND window = page.GetHwnd();
      ASSERT_NE(window, nullptr);
      for (int other = 0; other < OptionPage::kPageCount; ++other) {
        HWND shown = presettings.Page(other).GetHwnd();
        EXPECT_EQ(shown != nullptr && IsWindowVisible(shown), other == index) << "page " << other;
      }
      EXPECT_FALSE(page.StatusText().empty()) << "no title";
      HWND selector = GetDlgItem(window, OptionPage::kSelectorId);
      ASSERT_NE(selector, nullptr);
      ASSERT_EQ(SendMessageW(selector, CB_GETCOUNT, 0, 0), OptionPage::kPageCount);
      EXPECT_EQ(SendMessageW(selector, CB_GETCURSEL, 0, 0), index);
      for (int entry = 0; entry < OptionPage::kPageCount; ++entry) {
        WCHAR text[80] = {};
        SendMessageW(selector, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(text));
        EXPECT_GT(std::u16string(text).size(), 1u) << "selector entry " << entry << " has no text";
      }
      RECT client{};
      GetClientRect(window, &client);
      const PageControls& controls = kPages[index];
      std::vector<int> all = {OptionPage::kSelectorId, OptionPage::kOkId, OptionPage::kCancelId};
      for (const std::vector<int>* ids : {&controls.texts, &controls.indicators, &controls.boxes}) {
        all.insert(all.end(), ids->begin(), ids->end());
      }
      for (int id : all) {
        HWND control = GetDlgItem(window, id);
        ASSERT_NE(control, nullptr) << "control " << id << " was not made";
        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(r.right > r.left && r.bottom > r.top && r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                    r.bottom <= client.bottom)
            << "control " << id << " lies outside the page";
      }
      for (int id : controls.texts) EXPECT_FALSE(Text(GetDlgItem(window, id)).empty()) << "control " << id;
    }
    // The indicators show the record: "yes" of each pair on the choice pages, the muting choice on the volume page.
    const bool yes[][4] = {{loaded.arrow_mode, loaded.always_north, loaded.show_poi_in_navig_mode, loaded.street_disp},
                           {loaded.show_poi_in_map_mode, loaded.drive_through},
                           {},
                           {},
                           {loaded.distance_unit_kilometres, loaded.time_format_12h}};
    for (int index : {0, 1, 4}) {
      const std::vector<int>& indicators = kPages[index].indicators;
      for (size_t pair = 0; pair < indicators.size() / 2; ++pair) {
        EXPECT_EQ(presettings.Page(index).GetControlState(indicators[2 * pair]), yes[index][pair]) << index;
        EXPECT_EQ(presettings.Page(index).GetControlState(indicators[2 * pair + 1]), !yes[index][pair]) << index;
      }
    }
    EXPECT_EQ(presettings.Page(3).GetControlState(1245), loaded.radio_muting);

    // A tap on the miles indicator, then Ok on the units page.
    HWND format = presettings.Page(4).GetHwnd();
    HWND miles = GetDlgItem(format, 1224);
    SendMessageW(miles, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(miles, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    Pump();
    EXPECT_TRUE(presettings.Page(4).GetControlState(1224));
    SendMessageW(format, WM_COMMAND, OptionPage::kOkId, 0);
  }

  NullOwner m_owner;
};

TEST_F(PresettingsShippedData, EveryPageOpensWithItsControlsInBothLanguages) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.code);
    UseLanguage(language.code, language.bundle);
    OptionPage::SetCurrentPageIndex(0);
    PreferenceSettings loaded;
    loaded.arrow_mode = true;
    loaded.street_disp = true;
    loaded.radio_muting = true;
    loaded.time_format_12h = true;
    PresettingsPage presettings(loaded, &m_owner);
    WalkPages(presettings, loaded);
    PreferenceSettings expected = loaded;
    expected.distance_unit_kilometres = false;
    // The volume page hands back the level it drew.
    expected.volume = static_cast<int32_t>(static_cast<VolumePage&>(presettings.Page(3)).LevelShown());
    EXPECT_EQ(presettings.GetSettings(), expected);
  }
  EXPECT_EQ(m_owner.closed_with, (std::vector<bool>{true, true}));
}

}  // namespace
