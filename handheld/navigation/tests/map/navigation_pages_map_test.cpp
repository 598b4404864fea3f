// The destination list page and the contact dialog over the grid town's device: a stored entry chosen again gives
// the town and street of the map, a picked entry the map's pick, and a contact's address is found by its town
// (also when written with a suffix) and its street.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "display/level_engine.h"
#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/shell_wrappers.h"
#include "handheld/mapviews/map_destination.h"
#include "handheld/navigation/contact_dialog.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_list_page.h"
#include "handheld/navigation/destination_resolve.h"
#include "handheld/navigation/tests/map/grid_server_device.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

// Layouts for the two list pages opened here, the address page and the contact dialog. Both have
// the same parts at the same places.
constexpr char kSections[] =
    "[AddressPage]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nItems=8,60,232,230\r\nSearchField=64,40,232,56\r\n"
    "OK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\n"
    "[ExtContactDlg]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nItems=8,60,232,230\r\nSearchField=64,40,232,56\r\n"
    "OK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\n";

// Serves the contact dialog both as its owner and as the one who answers its questions. Page
// switches, refreshes and messages are logged, but a choice between towns is not.
class NoOwner : public ContactDialogOwner, public ContactDialogQuestions {
 public:
  void SwitchPage(int page, HWND) override { log += "switch " + std::to_string(page) + ";"; }
  void RefreshEntryPage() override { log += "refresh;"; }
  int Choose(const std::vector<std::u16string>&, const std::u16string&) override {
    // The first of several places of one name.
    return 0;
  }
  void Tell(HWND, int32_t message_id) override { log += "tell " + std::to_string(message_id) + ";"; }
  MapDestination& PickedDestination() override { return picked; }
  std::string log;
  MapDestination picked;
};

// Looks up one street piece of the grid and keeps its names, postal code and town area, so the
// tests compare with what the map says and not with fixed texts.
class PagesOnMap : public navigation_test::GridServerDevice {
 protected:
  PagesOnMap() : GridServerDevice("navigation_pages_map") {}

  void SetUp() override {
    OpenDevice(kSections);
    m_engine = m_server->QueryRetrievalEngine();
    ASSERT_TRUE(m_engine);
    const GridStreet probe = ProbeStreet();
    m_position = probe.position;
    m_street = probe.street;
    m_city_area = probe.city_area;
    m_city = probe.city;
    ASSERT_FALSE(m_street.empty());
    ASSERT_FALSE(m_city.empty());
    ASSERT_TRUE(probe.city_record);
    const char* code = probe.city_record->PostalCodeText();
    // The length is capped at 16, so reading stops there even if the code has no terminating zero.
    m_postal_code = ToEngineText(std::string(code, strnlen(code, 16)));
  }
  void TearDown() override {
    // Objects of the map are let go before the base class closes the device.
    m_engine = nullptr;
    // The contacts reference belongs to the process, so it is released here to keep one test's
    // contacts from reaching the next.
    ContactsAccess::ReleaseProcessReference();
    GridServerDevice::TearDown();
  }

  // Files one descriptor as the only Personal entry and chooses it on the page.
  void Choose(AddressPage& page, const std::u16string& descriptor) {
    ASSERT_TRUE(FileDestination(PersonalIniPath(), u"Personal", kPersonalListLength, descriptor));
    ShowPage(page, true);
    // Activation and OK are sent directly, so the choice is already made when the page's modal
    // loop starts. No input from outside is needed.
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageW(page.GetHwnd(), WM_COMMAND, AddressPage::kOkId, 0);
    RunPageModal(page);
  }

  RouteEnginePtr m_engine;
  GeoPoint m_position{};
  std::u16string m_street;
  std::u16string m_city;
  std::u16string m_postal_code;
  MapDestination m_picked;
  // Stays -1 until SetUp has found the town.
  int32_t m_city_area = -1;
};

TEST_F(PagesOnMap, AStoredAddressChosenGivesTheTownAndStreetOfTheMap) {
  // The street text with a house number and a word the map does not know: retried with fewer words.
  struct Case {
    std::u16string second;
    std::u16string house_number;
  };
  // For the second case, "3" is split off as the house number, the street with "Nord" is not
  // found, and the street without it is. The third case has no number and must give an empty one.
  const Case cases[] = {{m_street + u" 3", u"3"}, {m_street + u" Nord 3", u"3"}, {m_street, u""}};
  for (const Case& c : cases) {
    // A new page for each case, so a town or street found earlier cannot pass for the current
    // result.
    AddressPage page(m_server, &m_picked, u"Personal", AddressPage::kPersonalTitle, 420, PersonalIniPath());
    Choose(page, BuildDestinationString(m_position.x, m_position.y, m_city, c.second, u"", u"", u"", u"", u"",
                                        false, u""));
    ASSERT_TRUE(page.City()) << platform::Utf16ToUtf8(c.second);
    EXPECT_EQ(page.City()->AreaId(), m_city_area);
    ASSERT_TRUE(page.Street()) << platform::Utf16ToUtf8(c.second);
    // A street of the same name in another town would not do, so the street is checked against the
    // town's area.
    EXPECT_TRUE(ObjectHasNameId(*m_engine, m_city_area, *page.Street()));
    EXPECT_EQ(page.HouseNumberText(), c.house_number);
    EXPECT_TRUE(page.Country());
    // Choosing a stored address must leave the map's pick unset, because a pick goes before an
    // address when the destination is chosen.
    EXPECT_EQ(m_picked.set, 0);
  }
  // A town the map lacks gives no city.
  AddressPage page(m_server, &m_picked, u"Personal", AddressPage::kPersonalTitle, 420, PersonalIniPath());
  // The position is moved by a whole degree both ways as well, so the real town cannot be found by
  // nearness.
  Choose(page, BuildDestinationString(m_position.x + 1, m_position.y + 1, u"Atlantis", u"Nowhere", u"", u"", u"",
                                      u"", u"", false, u""));
  EXPECT_FALSE(page.City());
}

TEST_F(PagesOnMap, APickedEntryBecomesTheMapsPickAtItsPosition) {
  AddressPage page(m_server, &m_picked, u"Personal", AddressPage::kPersonalTitle, 420, PersonalIniPath());
  // The flag before the last argument is what differs from the stored addresses above. It marks
  // the entry as picked on the map, so its text is a label and not a street to look up.
  Choose(page, BuildDestinationString(m_position.x, m_position.y, m_city, u"Picked here", u"", u"", u"", u"", u"",
                                      true, u""));
  ASSERT_TRUE(page.Point());
  EXPECT_NEAR(page.Point()->GetPosition().x, m_position.x, 1e-4);
  EXPECT_NEAR(page.Point()->GetPosition().y, m_position.y, 1e-4);
  MapDestination& destination = m_picked;
  EXPECT_EQ(destination.set, 1);
  EXPECT_EQ(destination.has_street, 1);
  EXPECT_EQ(destination.street, L"Picked here");
  // The town is still looked up by its name, even though the destination is a point.
  ASSERT_TRUE(page.City());
  EXPECT_EQ(page.City()->AreaId(), m_city_area);
}

TEST_F(PagesOnMap, AContactsAddressIsFoundByTownAndStreet) {
  NoOwner owner;
  DestinationRecord record;
  ExtContactDlg page(m_server, &owner, &record, 420, &owner);
  struct Case {
    const char* what;
    ContactAddress address;
    // 0 means no town was found, 1 the town alone, 2 the town and the street.
    int result;
    bool in_town;  // the town found is the street's town
  };
  // A name with an added letter is still found by shortening it, but one of four characters is not
  // shortened and gives 0. An unknown street keeps the town and gives 1.
  const Case cases[] = {
      {"town, postal code and street", {m_city, m_street, m_postal_code, u"3"}, 2, true},
      {"town with a suffix", {m_city + u"x", m_street, u"", u"3"}, 2, true},
      {"no street", {m_city, u"", u"", u""}, 1, true},
      {"a street the town lacks", {m_city, u"Qqqqqq", u"", u""}, 1, true},
      // "Mühl" names Mühlau and Mühldorf: the postal code decides without a question.
      {"several towns, one with the postal code", {m_city.substr(0, 4), u"", m_postal_code, u""}, 1, true},
      // Without it the user is asked, and the answer (the first) is taken.
      {"several towns, asked", {m_city.substr(0, 4), u"", u"", u""}, 1, false},
      {"four characters are not shortened", {m_city.substr(0, 3) + u"x", m_street, u"", u""}, 0, false},
      {"a town the map lacks", {u"Atlantis", u"Meeresgrund", u"", u"1"}, 0, false},
  };
  for (const Case& c : cases) {
    // The dialog writes into this one record, so it is emptied before each case. A town left from
    // the case before would hide a failure.
    record = DestinationRecord();
    EXPECT_EQ(page.ResolveContactAddress(c.address), c.result) << c.what;
    if (c.result >= 1) {
      ASSERT_TRUE(record.city) << c.what;
      // Compared in both directions: where the user is asked, the first town offered must not be
      // the street's town, which shows that the answer was used and not the postal code.
      EXPECT_EQ(record.city->AreaId() == m_city_area, c.in_town) << c.what;
    }
    EXPECT_EQ(static_cast<bool>(record.street), c.result == 2) << c.what;
  }
  // Resolving an address by itself neither switches pages nor shows a message.
  EXPECT_EQ(owner.log, "");
}

TEST_F(PagesOnMap, AContactChosenFillsTheRecordAndReturnsToTheEntryPage) {
  std::string line = "\tBock";
  // Fills the columns between the name and the address. The name stands in column 1, counting from
  // 0, the loop opens columns 2 to 10, and the street, postal code and town follow in 11, 12 and
  // 13.
  for (int i = 2; i < 11; ++i) line += "\t";
  line += "\t" + platform::Utf16ToUtf8(m_street) + " 3\t" + platform::Utf16ToUtf8(m_postal_code) + "\t" +
          platform::Utf16ToUtf8(m_city) + "\n";
  // Written before the page is shown, so the contact is there when the page reads its list.
  ASSERT_TRUE(m_tree.WriteFile("Windows/Contacts.tsv", line));
  NoOwner owner;
  DestinationRecord record;
  // A point chosen earlier. It must be gone at the end, or the record would hold two destinations
  // at once.
  record.point = m_server->CreateRoutePointFromValues(m_position, -1);
  ExtContactDlg page(m_server, &owner, &record, 420, &owner);
  ShowPage(page, true);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  ASSERT_EQ(page.Records().RecordCount(), 1u);
  // Switched off first, so that finding it on afterwards proves that choosing the contact turned
  // it on.
  SetInputPanel(false);
  SendMessageW(page.GetHwnd(), WM_COMMAND, ExtContactDlg::kOkId, 0);
  // The entry page is refreshed before the switch to it, so it appears with the new address.
  EXPECT_EQ(owner.log, "refresh;switch 13;");
  EXPECT_TRUE(platform::ShellState().input_panel_on);
  ASSERT_TRUE(record.city);
  EXPECT_EQ(record.city->AreaId(), m_city_area);
  EXPECT_TRUE(record.street);
  EXPECT_TRUE(record.country);
  EXPECT_FALSE(record.point);
}

}  // namespace
