// The destination list page without a map: the list read up to its first empty key, the search, Delete and Rename
// rewriting the keys the list shows, and the labels a rename writes into a descriptor.
#include "handheld/navigation/destination_list_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/tests/hosted_toolkit.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/user/user.h"

namespace {

// The page's screen description, written by the fixture before a page is made. Unlike the contact
// dialog's, it has places for Delete and Rename.
constexpr char kSections[] =
    "[AddressPage]\r\nSize=240,320\r\nStatus=0,0,240,20\r\nTitle=8,22,232,36\r\nSearch=8,40,60,56\r\n"
    "SearchField=64,40,232,56\r\nItems=8,60,232,230\r\nDelete=8,234,80,260,2\r\nRename=84,234,156,260,2\r\n"
    "OK=8,264,116,290,2\r\nCancel=124,264,232,290,2\r\nRealGPS=8,296,88,314\r\nRealLOGO=150,296,230,316\r\n";

std::u16string U(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

// Builds the descriptor with the program's own function, so the tests follow its format. Town and
// position are the same for each entry; only the name, the label and the picked mark tell entries
// apart.
std::u16string Place(const std::string& name, const std::string& label = "", bool picked = false) {
  return BuildDestinationString(11.5f, 49.9f, U("Bindlach"), U(name), u"", u"", u"", u"", u"", picked, U(label));
}

// Answers the rename dialog with a fixed text (nothing: cancelled) and counts the questions.
class FixedAnswer : public AddressPageQuestions {
 public:
  // Notes the label the page offers before answering, so a cancelled question is counted as well.
  std::optional<std::u16string> AskLabel(HWND, const std::u16string& label) override {
    asked.push_back(label);
    return answer;
  }
  std::optional<std::u16string> answer;
  std::vector<std::u16string> asked;
};

class AddressPageTest : public toolkit_test::HostedToolkit {
 protected:
  AddressPageTest() {
    m_tree.Enter();
    m_tree.WriteFile("Travonix/ScreenDescGerCE.dat", kSections);
    ResetFileLocationsForTesting();
    // The ini cache belongs to the process, so contents read by an earlier test have to be
    // dropped.
    frame::IniCache::Instance().ResetForTesting();
  }

  // The section [Personal] of Personal.ini with exactly these keys.
  void WriteList(const std::vector<std::pair<std::string, std::u16string>>& keys) {
    std::string text = "[Personal]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + platform::Utf16ToUtf8(value) + "\r\n";
    // A neighbouring section that the page's rewriting of [Personal] must leave alone.
    text += "[Other]\r\nkeep=1\r\n";
    std::u16string wide = U(text);
    // The file is written as UTF-16 with its byte order mark, low byte first: "ß" (U+00DF) becomes
    // DF 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : wide) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    ASSERT_TRUE(m_tree.WriteFile("Travonix/Personal.ini", bytes));
    // The file was written past the cache. Without the reset a second WriteList in one test could
    // be answered with the first one's keys.
    frame::IniCache::Instance().ResetForTesting();
  }
  // Reads the file itself and not through the ini functions, so that even a rewrite with equal
  // values but other bytes is noticed.
  std::string FileBytes() {
    std::ifstream in(m_tree.Host("Travonix/Personal.ini"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::u16string Key(const char16_t* key) {
    std::u16string value;
    // The default tells a key that is missing from one that is there with an empty value.
    IniReadString(value, u"Personal", key, PersonalIniPath(), u"<missing>");
    return value;
  }

  void Open(AddressPage& page) {
    ShowPage(page, true);
    SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  }
  static HWND List(AddressPage& page) { return GetDlgItem(page.GetHwnd(), AddressPage::kListId); }
  static int Count(AddressPage& page) { return static_cast<int>(SendMessageW(List(page), LB_GETCOUNT, 0, 0)); }
  static int Selection(AddressPage& page) { return static_cast<int>(SendMessageW(List(page), LB_GETCURSEL, 0, 0)); }
  static std::u16string Item(AddressPage& page, int index) {
    const LRESULT length = SendMessageW(List(page), LB_GETTEXTLEN, index, 0);
    // A row that does not exist has the length LB_ERR, which is negative; it must not reach the
    // cast below.
    if (length < 0) return u"<none>";
    // One character more for the terminator LB_GETTEXT writes, cut off again by the resize.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(List(page), LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
  }
  static void Type(AddressPage& page, const char16_t* text) {
    SetWindowTextW(GetDlgItem(page.GetHwnd(), AddressPage::kSearchId), text);
    SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(AddressPage::kSearchId, EN_CHANGE), 0);
  }
  static void Command(AddressPage& page, int id) { SendMessageW(page.GetHwnd(), WM_COMMAND, id, 0); }
  static bool Enabled(AddressPage& page, int id) { return page.IsControlEnabled(id); }

  // The page gets pointers to the fixture's picked destination and answer, so a test can change
  // the answer while the page is open.
  std::unique_ptr<AddressPage> Personal() {
    return std::make_unique<AddressPage>(Onboard::IOnboardServerPtr(), &m_picked, u"Personal",
                                         AddressPage::kPersonalTitle, 420, PersonalIniPath(), &m_answer);
  }

  handheld::testing::DeviceTree m_tree{"address_page"};
  FixedAnswer m_answer;
  MapDestination m_picked;
};

TEST(RelabelDescriptor, ReplacesOrInsertsTheLabelFieldOnly) {
  struct Case {
    const char16_t* value;
    const char16_t* label;
    const char16_t* expected;  // null: no label field to work on
  };
  // Kind 1 has its label as the fourth field, which is replaced; kind 2 has none, so one is
  // inserted and the kind becomes 1. Bars and line breaks in the new label become blanks ("a|b\nc"
  // gives "a b c"), since a bar would add a field. "2|1|2|x" has no bar after its fourth field and
  // is refused.
  const Case cases[] = {
      {u"1|11.5|49.9|Home|Bindlach|Hauptstraße 12| | | | |", u"Büro", u"1|11.5|49.9|Büro|Bindlach|Hauptstraße 12| | | | |"},
      // Without a label: inserted after y, kind 1, name and street kept.
      {u"2|11.5|49.9|Bindlach|Hauptstraße 12| | | | |", u"Praxis",
       u"1|11.5|49.9|Praxis|Bindlach|Hauptstraße 12| | | | |"},
      {u"1|1|2|old|", u"a|b\nc", u"1|1|2|a b c|"},
      {u"2|1|2|x", u"L", nullptr},
      {u"", u"L", nullptr},
      {u"not a descriptor", u"L", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::u16string> result = RelabelDescriptor(c.value, c.label);
    if (c.expected == nullptr) {
      EXPECT_FALSE(result) << platform::Utf16ToUtf8(c.value);
    } else {
      EXPECT_EQ(result.value_or(u"<none>"), c.expected) << platform::Utf16ToUtf8(c.value);
    }
  }
}

TEST_F(AddressPageTest, TheListEndsAtTheFirstMissingKeyAndLabelsAddALine) {
  // Key 2 is left out, so reading stops after key 1 and "Lost" under key 3 is not listed.
  WriteList({{"0", Place("Hauptstraße 12", "Zuhause")}, {"1", Place("Bahnhofstraße 20")}, {"3", Place("Lost")}});
  std::unique_ptr<AddressPage> page = Personal();
  Open(*page);
  ASSERT_EQ(Count(*page), 2);
  EXPECT_EQ(Selection(*page), 0);
  // Searching backwards from position 0 can only match at the start, so this checks that the label
  // is the first line.
  EXPECT_EQ(Item(*page, 0).rfind(u"Zuhause\n", 0), 0u);
  EXPECT_NE(Item(*page, 1).find(u"Bahnhofstraße"), std::u16string::npos);
  // The line count holds for the whole list: one labelled entry is enough, though the second has
  // no label.
  EXPECT_EQ(page->LinesPerEntry(), 3);
  for (int id : {AddressPage::kDeleteId, AddressPage::kOkId, AddressPage::kRenameId}) EXPECT_TRUE(Enabled(*page, id));
}

TEST_F(AddressPageTest, AnEmptyListDisablesTheChoiceAndEnterCloses) {
  WriteList({});
  std::unique_ptr<AddressPage> page = Personal();
  Open(*page);
  EXPECT_EQ(Count(*page), 0);
  for (int id : {AddressPage::kDeleteId, AddressPage::kOkId, AddressPage::kRenameId}) EXPECT_FALSE(Enabled(*page, id));
  // Enter is sent before the modal run, which gets no other input to end it.
  SendMessageW(page->GetHwnd(), WM_KEYDOWN, VK_RETURN, 0);
  RunPageModal(*page);
  EXPECT_FALSE(page->City());
  EXPECT_FALSE(IsWindowVisible(page->GetHwnd()));
}

TEST_F(AddressPageTest, DeleteRemovesTheEntryShownAndShiftsTheKeys) {
  struct Case {
    const char* what;
    const char16_t* search;
    // A row of the list, not a key: under a search the two differ.
    int select;                              // the entry shown to delete
    std::vector<std::u16string> remaining;   // the street texts left in the file, in key order
    int selection_after;
  };
  // Deleting row 1 of three moves C from key 2 to key 1, and row 1 stays selected. Deleting the
  // last row moves the selection up to 1. Under "B-WEG" row 0 is key 1; once it is deleted nothing
  // matches, so the list is empty and the selection is -1.
  const Case cases[] = {
      {"the second of three", u"", 1, {u"A-Weg 1", u"C-Weg 3"}, 1},
      {"the last", u"", 2, {u"A-Weg 1", u"B-Weg 2"}, 1},
      // The search hides key 0: the first entry shown is key 1.
      {"the first shown under a search", u"B-WEG", 0, {u"A-Weg 1", u"C-Weg 3"}, -1},
  };
  for (const Case& c : cases) {
    // Written anew for each case, because the deletion before changed the file.
    WriteList({{"0", Place("A-Weg 1")}, {"1", Place("B-Weg 2")}, {"2", Place("C-Weg 3")}});
    std::unique_ptr<AddressPage> page = Personal();
    Open(*page);
    Type(*page, c.search);
    SendMessageW(List(*page), LB_SETCURSEL, c.select, 0);
    Command(*page, AddressPage::kDeleteId);
    // Read from the file and not from the page, to check what was stored and in which key order.
    const std::vector<std::u16string> values = ReadDestinationList(PersonalIniPath(), u"Personal");
    ASSERT_EQ(values.size(), c.remaining.size()) << c.what;
    for (size_t i = 0; i < values.size(); ++i) {
      ParsedDestination parsed;
      ParseDestinationString(values[i], parsed);
      EXPECT_EQ(parsed.second, c.remaining[i]) << c.what;
    }
    // Empty and not "<missing>": the key freed at the end is kept with an empty value, and that is
    // where the next reading stops.
    EXPECT_EQ(Key(u"2"), u"") << c.what;
    // The list shows what the file holds under the search still typed, and the selection stays in place.
    EXPECT_EQ(static_cast<size_t>(Count(*page)), c.search[0] == 0 ? values.size() : 0u) << c.what;
    EXPECT_EQ(Selection(*page), c.selection_after) << c.what;
    std::u16string keep;
    IniReadString(keep, u"Other", u"keep", PersonalIniPath(), u"");
    EXPECT_EQ(keep, u"1") << c.what;
  }
  // The only entry: key 0 empty, no selection, nothing left to choose.
  WriteList({{"0", Place("A-Weg 1")}});
  std::unique_ptr<AddressPage> page = Personal();
  Open(*page);
  // No row is chosen first, as opening the page has selected row 0.
  Command(*page, AddressPage::kDeleteId);
  EXPECT_EQ(Key(u"0"), u"");
  EXPECT_EQ(Count(*page), 0);
  EXPECT_EQ(Selection(*page), -1);
  EXPECT_FALSE(Enabled(*page, AddressPage::kOkId));
}

TEST_F(AddressPageTest, RenameWritesTheLabelOfTheEntryShownAndNothingForTheSameText) {
  WriteList({{"0", Place("A-Weg 1", "Zuhause")}, {"1", Place("B-Weg 2")}});
  std::unique_ptr<AddressPage> page = Personal();
  Open(*page);

  // The same text, and a cancel: the file is left byte for byte.
  const std::string before = FileBytes();
  m_answer.answer = u"Zuhause";
  Command(*page, AddressPage::kRenameId);
  // An empty optional stands for a cancelled dialog.
  m_answer.answer.reset();
  Command(*page, AddressPage::kRenameId);
  EXPECT_EQ(FileBytes(), before);
  // Both questions offered the present label, so the first answer really was the same text.
  ASSERT_EQ(m_answer.asked, (std::vector<std::u16string>{u"Zuhause", u"Zuhause"}));

  // Under a search that shows key 1 first: that entry is renamed, becomes labelled and the search is cleared.
  Type(*page, u"B-WEG");
  m_answer.answer = u"Praxis";
  Command(*page, AddressPage::kRenameId);
  // The entry has no label yet, so the dialog starts empty.
  EXPECT_EQ(m_answer.asked.back(), u"");
  // Key 0 was hidden by the search and row 0 was key 1; a rename by row number would have changed
  // this entry.
  EXPECT_EQ(Key(u"0"), Place("A-Weg 1", "Zuhause"));
  EXPECT_EQ(Key(u"1"), Place("B-Weg 2", "Praxis"));
  // Both entries are back, which shows that the search was cleared.
  EXPECT_EQ(Count(*page), 2);
  EXPECT_EQ(Item(*page, 1).rfind(u"Praxis\n", 0), 0u);

  // Other lists offer no renaming.
  AddressPage recent(Onboard::IOnboardServerPtr(), &m_picked, u"Recent", AddressPage::kRecentTitle, 420, {},
                     &m_answer);
  Open(recent);
  EXPECT_EQ(GetDlgItem(recent.GetHwnd(), AddressPage::kRenameId), nullptr);
}

TEST_F(AddressPageTest, DamagedValuesAreListedAndARenameWithoutALabelFieldWritesNothing) {
  // A label of 600 characters, to show that a long field is neither cut nor in the way of a
  // rename.
  const std::u16string long_value = u"1|11|50|" + std::u16string(600, u'x') + u"|Bindlach|Weg 1|";
  // None of the four values is empty, so none ends the list, however little can be read from it.
  // 1e999 is beyond the range of a double.
  WriteList({{"0", u"not a descriptor"},
             {"1", u"1|nan|1e999|only three"},
             {"2", long_value},
             {"3", u"|||||||||||||||||||||||||"}});
  std::unique_ptr<AddressPage> page = Personal();
  Open(*page);
  ASSERT_EQ(Count(*page), 4);
  const std::string before = FileBytes();
  m_answer.answer = u"Neu";
  // Neither value has a bar after a fourth field, so there is no label to replace and the answer
  // "Neu" must not reach the file.
  for (int entry : {0, 1}) {
    SendMessageW(List(*page), LB_SETCURSEL, entry, 0);
    Command(*page, AddressPage::kRenameId);
  }
  EXPECT_EQ(FileBytes(), before);
  SendMessageW(List(*page), LB_SETCURSEL, 2, 0);
  Command(*page, AddressPage::kRenameId);
  // Only the long label was exchanged; the fields around it are as they were.
  EXPECT_EQ(Key(u"2"), u"1|11|50|Neu|Bindlach|Weg 1|");
  // Choosing without a map closes with no result, whatever the value holds.
  SendMessageW(List(*page), LB_SETCURSEL, 1, 0);
  Command(*page, AddressPage::kOkId);
  RunPageModal(*page);
  EXPECT_FALSE(page->City());
}

TEST_F(AddressPageTest, AMissingOrUnreadableListFileGivesAnEmptyList) {
  // The first path names no file; the second is the folder the fixture wrote its description into,
  // which exists but cannot be read as a list.
  for (const char16_t* file : {u"\\Travonix\\Missing.ini", u"\\Travonix"}) {
    AddressPage page(Onboard::IOnboardServerPtr(), &m_picked, u"MapSpecific", AddressPage::kMapSpecificTitle, 420,
                     file, &m_answer);
    Open(page);
    EXPECT_EQ(Count(page), 0);
    EXPECT_FALSE(Enabled(page, AddressPage::kOkId));
    // Sent although nothing is selected: the page must cope with the command by itself.
    Command(page, AddressPage::kDeleteId);
    EXPECT_EQ(Count(page), 0);
  }
}

TEST_F(AddressPageTest, APickedEntryAddsItsMarkerLineAndWithoutAMapAChoiceGivesNoResult) {
  WriteList({{"0", Place("Zum Bahnhof", "", true)}});
  std::unique_ptr<AddressPage> page = Personal();
  Open(*page);
  EXPECT_EQ(page->LinesPerEntry(), 4);
  const std::u16string item = Item(*page, 0);
  // Two line breaks make three lines, one fewer than the four the page allows for each entry.
  EXPECT_EQ(std::count(item.begin(), item.end(), u'\n'), 2);
  // Without a map the choice still ends the page, but leaves neither a town nor a point for the
  // caller.
  Command(*page, AddressPage::kOkId);
  RunPageModal(*page);
  EXPECT_FALSE(page->City());
  EXPECT_FALSE(page->Point());
  EXPECT_EQ(page->GetTitleId(), 420);
}

}  // namespace
