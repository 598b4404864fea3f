// The presettings: the working record and Ok or Cancel, the yes/no pages and their arrow keys, the GPS port page
// over the registry's active ports, and which page SelectPage shows.
#include "handheld/navigation/presettings.h"

#include <gtest/gtest.h>

#include "handheld/navigation/tests/null_main_window_owner.h"
#include "handheld/navigation/volume_page.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/registry.h"
#include "platform/user/user.h"

namespace {

// Every page's frame keys, and the keys each page reads (yes/no pairs as text faces).
std::string Sections() {
  // A page reads its layout from the section with its own name, so the frame keys are repeated in
  // each section instead of being written once.
  const std::string frame =
      "Size=240,320\nStatus=0,0,240,20\nCombo=10,24,230,40,8\nOk=10,250,110,280,2\nCancel=130,250,230,280,2\n"
      "RealGPS=8,290,88,308\nRealLOGO=150,284,230,320\n";
  std::string text;
  // Writes one section: the name in brackets, the frame, then the given keys stacked as rows 8
  // high, one every 9 units from y 44. The first key becomes "10,44,230,52,2" and the second
  // starts at 53. The twenty keys of NavigPage end at 44 + 19 * 9 + 8 = 223, above the Ok and
  // Cancel row at 250; a much longer list would run into it.
  const auto section = [&](const char* name, const std::vector<const char*>& keys) {
    text += std::string("[") + name + "]\n" + frame;
    int y = 44;
    for (const char* key : keys) {
      text += std::string(key) + "=10," + std::to_string(y) + ",230," + std::to_string(y + 8) + ",2\n";
      y += 9;
    }
  };
  section("NavigPage", {"YesArrow", "StaticYesArrow", "NoArrow", "StaticNoArrow", "ShowMap", "YesNorth",
                        "StaticYesNorth", "NoNorth", "StaticNoNorth", "ShowNorth", "YesPoi", "StaticYesPoi", "NoPoi",
                        "StaticNoPoi", "Points", "YesStreetInMap", "StaticYesStreetInMap", "NoStreetInMap",
                        "StaticNoStreetInMap", "ShowStreetNames"});
  section("MapPage", {"YesPoi", "statTextYesPoi", "NoPoi", "statTextNoPoi", "Points", "DriveThrough",
                      "statDriveThrough", "NotDriveThrough", "statNotDriveThrough", "DriveThroughTitle"});
  section("FormatPage", {"Kilometres", "StaticKilometres", "Miles", "StaticMiles", "StaticUnitLength", "12h",
                         "Static12h", "24h", "Static24h", "StaticTimeFormat"});
  // These two sections are spelled out because their rectangles differ in height and width and
  // some carry another fifth number or none, which the lambda cannot produce.
  text += "[GpsConf]\n" + frame + "Choose port=10,50,230,66\nComboPorts=10,70,230,86,8\n"
          "Choose BoudRate=10,100,230,116\nBoudRates=10,120,230,136,8\n";
  text += "[VolCntr]\n" + frame + "VolumeArea=50,60,190,90\nVolumeBar=58,66,182,84\nLoudness=10,100,230,116\n"
          "TurnUp=130,130,230,160,2\nTurnDown=10,130,110,160,2\nRadioMuting=10,170,40,190,2\n"
          "statRadioMuting=50,170,230,190\n";
  return text;
}

// Keeps the flag of each PostBusyState call in order, so a test can tell how a page was left: Ok
// posts true and Cancel posts false.
struct RecordingOwner : navigation_test::NullMainWindowOwner {
  void PostBusyState(bool apply) override { busy.push_back(apply); }
  std::vector<bool> busy;
};

// Fixture for the presettings pages. The description is written before a test makes its first
// page, and the current page index is put back to 0 because it belongs to the class, not to one
// object, and would carry over from the test before.
class PresettingsTest : public toolkit_test::HostedToolkit {
 protected:
  PresettingsTest() {
    WriteDescription(Sections());
    OptionPage::SetCurrentPageIndex(0);
  }
  // Sends what a control would send its page: the id in the low word and the notification code in
  // the high word, 0 being a plain click. SendMessageW returns after the page has handled it, so a
  // check may follow at once.
  static void Command(OptionPage& page, int id, WORD code = 0) {
    SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(id, code), 0);
  }
  static void Key(OptionPage& page, WPARAM key) { SendMessageW(page.GetHwnd(), WM_KEYDOWN, key, 0); }
  // Registers one active port in the two linked keys the port page follows. For entry "01",
  // Drivers\Active\01 gets the port name and, under "Key", the path Drivers\Test\01, and that
  // second key holds the friendly name.
  static void PutPort(const char16_t* entry, const char16_t* name, const char16_t* friendly) {
    const std::u16string key = std::u16string(u"Drivers\\Active\\") + entry;
    const std::u16string driver = std::u16string(u"Drivers\\Test\\") + entry;
    // The ASSERT inside returns from this lambda alone, so after a failed create the remaining
    // values are still tried. The size passed on is in bytes and counts the closing zero: "COM1:"
    // is 6 units, 12 bytes.
    const auto put = [](const std::u16string& path, const char16_t* value_name, const std::u16string& value) {
      HKEY handle = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(handle, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
      RegCloseKey(handle);
    };
    put(key, u"Name", name);
    put(key, u"Key", driver);
    put(driver, u"FriendlyName", friendly);
  }

  RecordingOwner m_owner;
};

TEST_F(PresettingsTest, OkWithoutChangesGivesTheRecordBackAndCancelNothing) {
  PreferenceSettings loaded;
  loaded.tmc_receiver = false;  // no page shows these two
  loaded.show_last_map = false;
  // Starts as "yes" so that the click on "no" in the second half is a real change for Cancel to
  // drop.
  loaded.arrow_mode = true;
  loaded.com_port = 7;          // not among the active ports: kept
  loaded.baud_rate = 1200;      // not among the five rates: kept
  loaded.volume = -1;
  {
    // The owner outlives both blocks and collects the flags of both runs, while each block gets a
    // fresh set of pages from the same loaded record.
    PresettingsPage presettings(loaded, &m_owner);
    presettings.Show();
    presettings.SelectPage(2);  // the port page made and shown, no choice made
    Command(presettings.Page(2), OptionPage::kOkId);
    EXPECT_EQ(presettings.GetSettings(), loaded);
  }
  {
    PresettingsPage presettings(loaded, &m_owner);
    presettings.Show();
    // The click alters the working record only; Cancel has to bring back the loaded one, arrow
    // mode included.
    Command(presettings.Page(0), 1055);  // arrow mode "no", then Cancel
    Command(presettings.Page(0), OptionPage::kCancelId);
    EXPECT_EQ(presettings.GetSettings(), loaded);
  }
  EXPECT_EQ(m_owner.busy, (std::vector<bool>{true, false}));
}

TEST_F(PresettingsTest, ChoicesArrowKeysAndTheFocusRing) {
  PreferenceSettings loaded;
  PresettingsPage presettings(loaded, &m_owner);
  presettings.Show();
  OptionPage& navig = presettings.Page(0);
  // On this page the focus decides which yes/no pair an arrow key acts on, so it is set before the
  // key is sent.
  navig.SetFocusId(1103);  // "yes" of the street names
  // Down moves the focus to the "no" label and the choice goes with it: indicator 1106 goes out
  // and 1108 lights.
  Key(navig, VK_DOWN);
  EXPECT_EQ(navig.GetFocusId(), 1104);
  EXPECT_FALSE(navig.GetControlState(1106));
  EXPECT_TRUE(navig.GetControlState(1108));
  Key(navig, VK_UP);
  EXPECT_EQ(navig.GetFocusId(), 1103);
  Command(navig, 1045);  // the north "yes" indicator: its label takes the focus
  EXPECT_EQ(navig.GetFocusId(), 549);
  // The focus code leaves the chosen value alone and moves on to the next group, landing on the
  // label of that group's current choice.
  Command(navig, 549, kFocusAdvance);  // on to the POI group's selected label
  EXPECT_EQ(navig.GetFocusId(), 545);

  presettings.SelectPage(1);
  OptionPage& map = presettings.Page(1);
  map.SetFocusId(1236);  // in the drive-through group: the arrow still flips the points of interest
  Key(map, VK_DOWN);
  EXPECT_TRUE(map.GetControlState(1061));
  Key(map, VK_DOWN);
  EXPECT_TRUE(map.GetControlState(1058));

  presettings.SelectPage(4);
  OptionPage& format = presettings.Page(4);
  // Page 4 changes the time format and the unit around a focus move, which shows that the move
  // loses no choice.
  Command(format, 1228, 0);     // 24-hour time
  Command(format, 1218, kFocusAdvance);  // from the last group: Ok
  EXPECT_EQ(format.GetFocusId(), OptionPage::kOkId);
  Command(format, 1216);  // miles
  Command(format, OptionPage::kOkId);
  // Ok was pressed on page 4 alone, yet the record also holds the edits of pages 0 and 1: the
  // pages share one working record.
  const PreferenceSettings edited = presettings.GetSettings();
  EXPECT_TRUE(edited.street_disp);  // "yes" chosen by the up key
  EXPECT_TRUE(edited.always_north);
  EXPECT_TRUE(edited.show_poi_in_map_mode);  // flipped twice
  EXPECT_FALSE(edited.distance_unit_kilometres);
  EXPECT_FALSE(edited.time_format_12h);
}

TEST_F(PresettingsTest, PortPageListsTheActivePortsAndSelectsTheStoredOne) {
  // Must come before the first PutPort, so that the ports land in a registry file in the test's
  // folder, and must live as long as the pages read them.
  platform::ScopedSetting hklm("registry.hklm", m_folder.Path() + "/hklm.reg");
  PutPort(u"01", u"COM1:", u"GPS Mouse");
  PutPort(u"02", u"COM3:", u"Bluetooth GPS");
  PreferenceSettings loaded;
  loaded.com_port = 3;
  loaded.baud_rate = 9600;
  PresettingsPage presettings(loaded, &m_owner);
  presettings.Show();
  presettings.SelectPage(2);
  auto& gps = static_cast<GpsConf&>(presettings.Page(2));
  HWND ports = GetDlgItem(gps.GetHwnd(), GpsConf::kPortListId);
  HWND rates = GetDlgItem(gps.GetHwnd(), GpsConf::kBaudListId);
  ASSERT_EQ(SendMessageW(ports, CB_GETCOUNT, 0, 0), 2);
  // The stored port 3 matches "COM3:", the second entry, hence index 1. The entry text is the port
  // number, a colon and the friendly name.
  EXPECT_EQ(SendMessageW(ports, CB_GETCURSEL, 0, 0), 1);
  WCHAR text[64] = {};
  SendMessageW(ports, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::u16string(text), u"3: Bluetooth GPS");
  EXPECT_EQ(SendMessageW(rates, CB_GETCURSEL, 0, 0), 1);
  // Setting the selection by message does not tell the page, so each change is followed by the
  // notification that a user's action would bring.
  SendMessageW(ports, CB_SETCURSEL, 0, 0);
  Command(gps, GpsConf::kPortListId, 6);  // typing puts the stored port's entry back
  EXPECT_EQ(SendMessageW(ports, CB_GETCURSEL, 0, 0), 1);
  SendMessageW(ports, CB_SETCURSEL, 0, 0);
  // Code 1 makes the page take over the entry now selected, index 0, which is port 1.
  Command(gps, GpsConf::kPortListId, 1);
  // Index 4 is the last of the five rates, 57600, as the check at the end shows.
  SendMessageW(rates, CB_SETCURSEL, 4, 0);
  Command(gps, GpsConf::kBaudListId, 9);
  const int focus = gps.GetFocusId();
  Command(gps, GpsConf::kBaudListId, kFocusAdvance);  // the ring ends at the baud list
  EXPECT_EQ(gps.GetFocusId(), focus);
  EXPECT_EQ(gps.GetPort(), 1);
  EXPECT_EQ(gps.GetBaudRate(), 57600);
}

TEST_F(PresettingsTest, SelectPageShowsOnePageAndIgnoresTheRest) {
  PresettingsPage presettings(PreferenceSettings{}, &m_owner);
  presettings.SelectPage(-1);  // nothing shown yet: nothing happens
  presettings.SelectPage(7);
  // The page objects exist from construction, but they have no window until they are shown.
  for (int i = 0; i < PresettingsPage::kPageCount; ++i) EXPECT_EQ(presettings.Page(i).GetHwnd(), nullptr) << i;
  presettings.Show();
  presettings.SelectPage(3);
  presettings.SelectPage(4);
  for (int i = 0; i < PresettingsPage::kPageCount; ++i) {
    HWND window = presettings.Page(i).GetHwnd();
    // A page that was never selected may still have no window, so the handle is tested before its
    // visibility is asked.
    EXPECT_EQ(window != nullptr && IsWindowVisible(window), i == 4) << i;
  }
  presettings.SelectPage(-1);  // re-activation of the visible page changes nothing else
  EXPECT_TRUE(IsWindowVisible(presettings.Page(4).GetHwnd()));
}

}  // namespace
