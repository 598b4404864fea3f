// The contact dialog without a map: the records built from the contacts' addresses, the list loaded once, the search
// enabling OK, the letter jump on the names, and how a lookup that finds no city and a cancel leave the dialog.
#include "handheld/navigation/contact_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handheld/frame/shell_wrappers.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/user/user.h"
#include "platform/wince/shell.h"

namespace {

// The fixture writes this text into the device tree as the screen description, so the dialog takes
// its layout from here. The first four numbers of a control stay within the 240 by 320 of Size.
constexpr char kSections[] =
    "[ExtContactDlg]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nTitle=8,22,232,36\r\nSearch=8,40,60,56\r\n"
    "SearchField=64,40,232,56\r\nItems=8,60,232,260\r\nOK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\n"
    "RealGPS=8,296,88,314\r\nRealLOGO=150,296,230,316\r\n";

std::u16string U(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

// A contact of the store: company, first and last name, and up to three addresses (street, postal code, city).
ContactRecord Contact(const std::string& company, const std::string& first, const std::string& last,
                      const std::vector<std::array<std::string, 3>>& addresses) {
  // Texts left unset stay empty, as the store has them. The names sit at fixed places: 1 for the
  // company, 9 and 10 for first and last name.
  ContactRecord contact;
  contact.texts[1] = U(company);
  contact.texts[9] = U(first);
  contact.texts[10] = U(last);
  for (size_t a = 0; a < addresses.size(); ++a) {
    // The addresses start at 11 and take three texts each: the second address's city (a = 1, t =
    // 2) lands at 11 + 3 + 2 = 16. Three addresses fill 11 to 19; a fourth would start at 20, past
    // the last text StoreLine writes.
    for (size_t t = 0; t < 3; ++t) contact.texts[11 + 3 * a + t] = U(addresses[a][t]);
  }
  return contact;
}

// Writes empty texts too, because a text's place on the line is its index. A text with a tab or
// line break would shift or split the record, so the contacts with line breaks go straight to
// BuildContactRecords instead.
std::string StoreLine(const ContactRecord& contact) {
  std::string line;
  for (size_t i = 0; i < 20; ++i) line += platform::Utf16ToUtf8(contact.texts[i]) + (i < 19 ? "\t" : "\n");
  return line;
}

TEST(ContactRecords, EachAddressWithACityGivesOneRecordInTheContactsOrder) {
  // The first address's kind is a prefix to the company ("Firma: Bock"); the other two kinds stand
  // alone.
  const ContactAddressKinds kinds{u"Firma: ", u"Privat", u"Weitere"};
  const std::vector<ContactRecord> contacts = {
      Contact("Bock", "", "Bock", {{"Hauptstrasse 12a", "95463", "Bindlach"}, {"Ring 3", "", "Bayreuth"},
                                   {"Am Hang", "95500", "Heinersreuth-Cottenbach"}}),
      // Only a second address; the first has a city of blanks.
      Contact("", "Anna", "", {{"Weg 1", "1", "  "}, {"Allee 5", "95444", "Bayreuth"}}),
      Contact("", "Otto", "Meier\r\nJunior", {{"Lange\r\nStraße 7", "", "Neudrossenfeld"}}),
      Contact("No city", "A", "B", {{"Weg 1", "95463", ""}}),
  };
  const std::vector<RecordList::Record> records = BuildContactRecords(contacts, kinds);
  // Seven addresses give five records, since a blank or empty city drops its address. The kind
  // follows the address's place in the contact, so Anna's only record is "Privat". The comma
  // follows a last name even without a first name, line breaks become one blank, and "Am Hang" has
  // no house number to split off.
  const std::vector<RecordList::Record> expected = {
      {u"Bock, ", u"Firma: Bock", u"Hauptstrasse ", u"12a", u"95463 ", u"Bindlach"},
      {u"Bock, ", u"Privat", u"Ring ", u"3", u" ", u"Bayreuth"},
      {u"Bock, ", u"Weitere", u"Am Hang ", u"", u"95500 ", u"Heinersreuth-Cottenbach"},
      {u"Anna", u"Privat", u"Allee ", u"5", u"95444 ", u"Bayreuth"},
      {u"Meier Junior, Otto", u"Firma: ", u"Lange Straße ", u"7", u" ", u"Neudrossenfeld"},
  };
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], expected[i]) << i;

  // The record's texts carry the blanks that separate them on screen; the address has them taken
  // off again, "95463 " becoming "95463".
  const ContactAddress address = AddressOfRecord(records[0]);
  EXPECT_EQ(address.city, u"Bindlach");
  EXPECT_EQ(address.street, u"Hauptstrasse");
  EXPECT_EQ(address.postal_code, u"95463");
  EXPECT_EQ(address.house_number, u"12a");
}

// Plays both the owner and the questions, and logs the calls in one string so that their order is
// checked too. Every test compares the whole log, so an unexpected question fails it.
class Controller : public ContactDialogOwner, public ContactDialogQuestions {
 public:
  void SwitchPage(int page, HWND) override { log += "switch " + std::to_string(page) + ";"; }
  void RefreshEntryPage() override { log += "refresh;"; }
  MapDestination& PickedDestination() override { return picked; }
  int Choose(const std::vector<std::u16string>&, const std::u16string&) override {
    log += "choose;";
    return -1;
  }
  void Tell(HWND, int32_t message_id) override { log += "tell " + std::to_string(message_id) + ";"; }
  std::string log;
  MapDestination picked;
};

class ContactDialogTest : public toolkit_test::HostedToolkit {
 protected:
  ContactDialogTest() {
    m_tree.Enter();
    m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSections);
    ResetFileLocationsForTesting();
  }
  // The process keeps one contacts connection beyond the page's life. Letting go of it here makes
  // the next test open its own store.
  ~ContactDialogTest() override { ContactsAccess::ReleaseProcessReference(); }

  // With no contacts only the "#" line is written, which the dialog does not count as a contact.
  void WriteStore(const std::vector<ContactRecord>& contacts) {
    std::string text = "# contacts\n";
    for (const ContactRecord& contact : contacts) text += StoreLine(contact);
    ASSERT_TRUE(m_tree.WriteFile("Windows/Contacts.tsv", text));
  }
  void Open(ExtContactDlg& page) {
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  }
  static HWND List(ExtContactDlg& page) { return GetDlgItem(page.GetHwnd(), ExtContactDlg::kListId); }
  static int Count(ExtContactDlg& page) { return static_cast<int>(SendMessageW(List(page), LB_GETCOUNT, 0, 0)); }
  static int Selection(ExtContactDlg& page) {
    return static_cast<int>(SendMessageW(List(page), LB_GETCURSEL, 0, 0));
  }
  // The index must be an existing row: for others the list answers LB_ERR, -1, which the cast
  // would turn into a huge length. Callers check the count first.
  static std::u16string Row(ExtContactDlg& page, int index) {
    std::u16string text(static_cast<size_t>(SendMessageW(List(page), LB_GETTEXTLEN, index, 0)), u'\0');
    SendMessageW(List(page), LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return text;
  }
  static void Type(ExtContactDlg& page, const char16_t* text) {
    SetWindowTextW(GetDlgItem(page.GetHwnd(), ExtContactDlg::kSearchId), text);
    // SendMessageW returns only after the page has handled the change, so the list can be read
    // right after Type.
    SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(ExtContactDlg::kSearchId, EN_CHANGE), 0);
  }
  static void Key(ExtContactDlg& page, WPARAM key) { SendMessageW(page.GetHwnd(), WM_KEYDOWN, key, 0); }

  handheld::testing::DeviceTree m_tree{"contact_dialog"};
  // The page is handed pointers to the controller and the record. It is a local of the test body,
  // so it is gone before these members are.
  Controller m_controller;
  DestinationRecord m_record;
};

TEST_F(ContactDialogTest, TheListLoadsOnceAndTheSearchDecidesWhetherOkCanChoose) {
  WriteStore({Contact("Bock", "", "Bock", {{"Hauptstraße 9", "95463", "Bindlach"}, {"Ring 3", "", "Bayreuth"}}),
              Contact("Zum Bahnhof", "", "Zum Bahnhof", {{"Bahnhofstraße 20", "95463", "Bindlach"}}),
              Contact("Adler", "", "Adler", {{"Weg 1", "95444", "Bayreuth"}})});
  // The null server means there is no map to look a town up in.
  ExtContactDlg page(Onboard::IOnboardServerPtr(), &m_controller, &m_record, 420, &m_controller);
  Open(page);
  // Three contacts give four rows, because Bock has two addresses.
  ASSERT_EQ(Count(page), 4);
  EXPECT_EQ(Selection(page), 0);
  // Four lines (the test has no string table: no kind texts, no line prefixes).
  EXPECT_EQ(Row(page, 1), u"Bock, \n\nRing 3\n Bayreuth");

  // The search ignores case: "bahn" finds "Zum Bahnhof".
  Type(page, u"bahn");
  EXPECT_EQ(Count(page), 1);
  EXPECT_EQ(Row(page, 0), u"Zum Bahnhof, \nZum Bahnhof\nBahnhofstraße 20\n95463 Bindlach");
  EXPECT_TRUE(page.IsControlEnabled(ExtContactDlg::kOkId));
  Type(page, u"nowhere");
  EXPECT_EQ(Count(page), 0);
  EXPECT_FALSE(page.IsControlEnabled(ExtContactDlg::kOkId));
  Type(page, u"");
  EXPECT_EQ(Count(page), 4);
  EXPECT_TRUE(page.IsControlEnabled(ExtContactDlg::kOkId));

  // The letter jump looks at the names: Bock twice, then Zum Bahnhof, then Adler.
  struct Step {
    WPARAM key;
    int selection;
  };
  // The jump starts behind the selection and wraps: from row 0, B goes to 1, then past 2 and 3
  // back to 0. Q matches no name and Down is already on the last row, so both stay at 3.
  for (const Step& step : {Step{'B', 1}, Step{'B', 0}, Step{'A', 3}, Step{VK_DOWN, 3}, Step{'Q', 3}, Step{VK_UP, 2}}) {
    Key(page, step.key);
    EXPECT_EQ(Selection(page), step.selection) << step.key;
  }

  // A later visit shows the same records: the store is read once per dialog.
  WriteStore({});
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(Count(page), 4);
  EXPECT_EQ(m_controller.log, "");
}

TEST_F(ContactDialogTest, NoCityTellsTheUserAndReturnsToTheEntryPageWithTheRecordUnchanged) {
  WriteStore({Contact("Atlantis AG", "", "Poseidon", {{"Meeresgrund 1", "00000", "Atlantis"}})});
  ExtContactDlg page(Onboard::IOnboardServerPtr(), &m_controller, &m_record, 420, &m_controller);
  Open(page);
  // Switched off first, so that the check below can only pass if the lookup brings the panel up.
  SetInputPanel(false);
  SendMessageW(page.GetHwnd(), WM_COMMAND, ExtContactDlg::kOkId, 0);
  // The order matters: the user is told before the page changes.
  EXPECT_EQ(m_controller.log, "tell 1137;switch 13;");
  EXPECT_FALSE(m_record.city);
  EXPECT_FALSE(m_record.street);
  // The entry page is typed into next, a town found or not: its input panel comes up.
  EXPECT_TRUE(platform::ShellState().input_panel_on);

  // Leaving without a lookup brings up nothing.
  SetInputPanel(false);
  m_controller.log.clear();
  // The test controller only logs the switch, so the page still takes Cancel after Escape.
  Key(page, VK_ESCAPE);
  SendMessageW(page.GetHwnd(), WM_COMMAND, ExtContactDlg::kCancelId, 0);
  EXPECT_EQ(m_controller.log, "switch 13;switch 13;");
  EXPECT_FALSE(platform::ShellState().input_panel_on);
}

TEST_F(ContactDialogTest, AnEmptyStoreLeavesNothingToChoose) {
  WriteStore({});
  ExtContactDlg page(Onboard::IOnboardServerPtr(), &m_controller, &m_record, 420, &m_controller);
  Open(page);
  EXPECT_EQ(Count(page), 0);
  Type(page, u"a");
  EXPECT_FALSE(page.IsControlEnabled(ExtContactDlg::kOkId));
  // Enter with OK disabled leaves as Escape does.
  Key(page, VK_RETURN);
  // No "tell" in the log: Enter did not start a lookup.
  EXPECT_EQ(m_controller.log, "switch 13;");
}

}  // namespace
