// The POI type tables of the installation folder as the place search lists them: every good record in file order,
// the table of the user-interface language, and an empty list (never a question) without the table or the key.
#include "desktop/shell/poi_types_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/blowfish.h"
#include "platform/host/headless_host.h"
#include "platform/kernel/settings.h"
#include "platform/mfc/afx.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/user/window_host.h"

namespace {

// The same eight characters stand in the PoiKey.ini that InstallKey writes. Tables are enciphered
// with this constant but Fill takes its key from the folder, so the two must change together.
constexpr PoiKey kKey = {'4', '7', '3', '0', '5', '8', '5', '2'};
constexpr int kListId = 1010;

// Keeps the raw parameters of each command before handing it to CWnd, so the tests can compare
// what the list tells its parent. The base call must stay, since normal command handling would
// otherwise end here.
class RecordingParent : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  BOOL OnCommand(WPARAM w_param, LPARAM l_param) override {
    commands.emplace_back(w_param, l_param);
    return CWnd::OnCommand(w_param, l_param);
  }
};

class PoiTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host must be in place before the first window is created, and TearDown takes it away
    // only after both windows are destroyed.
    platform::SetWindowHost(&m_host);
    platform::RegisterSystemControls();
    ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 230, 130), &m_parent, kListId));
  }
  void TearDown() override {
    m_list.DestroyWindow();
    m_parent.DestroyWindow();
    platform::SetWindowHost(nullptr);
  }

  void InstallKey() {
    ASSERT_TRUE(platform::testing::WriteFileBytes(Folder() / "PoiKey.ini", std::string_view("[Poi]\nKey=47305852\n")));
  }
  // Enciphers with the production writer, so a test that fills the list from the result checks
  // writer and reader against each other. A failed ASSERT in here leaves only this helper; the
  // calling test runs on.
  void WriteTable(const char* name, const std::vector<PoiRecord>& records) {
    const auto bytes = WritePoiTable(records, kKey);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(platform::testing::WriteFileBytes(Folder() / name, *bytes));
  }
  std::filesystem::path Folder() const { return std::filesystem::path(m_folder.Path()); }
  CString FolderText() const { return CString(m_folder.Path().c_str()); }
  // Reads the texts back from the control itself, so the order and number of the visible entries
  // are checked, not just the count Fill returns.
  std::vector<std::string> Entries() {
    std::vector<std::string> entries;
    for (int i = 0; i < m_list.GetCount(); ++i) {
      CString text;
      m_list.GetLBText(i, text);
      entries.emplace_back(static_cast<const char*>(text));
    }
    return entries;
  }

  platform::HeadlessHost m_host;
  CWinApp m_app{"PoiTypesTest"};
  platform::testing::TempFolder m_folder{"poi_types_test"};
  // Must be declared after m_folder, whose path its initialiser uses; members are built in
  // declaration order.
  platform::ScopedSetting m_program_folder{"program_folder", m_folder.Path()};
  RecordingParent m_parent;
  PoiCategoryList m_list;
};

// Hotel has -1 as its first number, which is a valid value and has to survive writing, reading and
// selection.
const std::vector<PoiRecord> kThree = {{"Tankstelle", 7311, 7311}, {"Parkplatz", 7369, 7370}, {"Hotel", -1, 7314}};

TEST_F(PoiTypesTest, EveryRecordOfTheLanguagesTableIsListedAndTheFirstSelected) {
  InstallKey();
  WriteTable("German_Poitypes.bin", kThree);
  EXPECT_EQ(m_list.Fill(2, FolderText()), 3);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Tankstelle", "Parkplatz", "Hotel"}));
  ASSERT_NE(m_list.Selection(), nullptr);
  EXPECT_EQ(m_list.Selection()->first, 7311);
  EXPECT_EQ(m_list.GetCurSel(), 0);

  // A new choice is stored and told to the parent as command 9 with the list's window.
  m_list.SetCurSel(2);
  // Emptied just before the message, so that only commands caused by it are looked at below.
  m_parent.commands.clear();
  // Setting the selection from code sends no notification, so the one a user's choice would cause
  // is sent by hand.
  m_parent.SendMessage(WM_COMMAND, MAKEWPARAM(kListId, CBN_SELENDOK), reinterpret_cast<LPARAM>(m_list.m_hWnd));
  ASSERT_NE(m_list.Selection(), nullptr);
  EXPECT_EQ(m_list.Selection()->first, -1);
  EXPECT_EQ(m_list.Selection()->second, 7314);
  ASSERT_FALSE(m_parent.commands.empty());
  // The parent records the CBN_SELENDOK message first; the list's own command follows it and is
  // therefore the last one.
  EXPECT_EQ(m_parent.commands.back(),
            (std::pair<WPARAM, LPARAM>{PoiCategoryList::kSelectionChanged, reinterpret_cast<LPARAM>(m_list.m_hWnd)}));

  // Filling again replaces the list.
  WriteTable("German_Poitypes.bin", {{"Bahnhof", 1, 2}});
  EXPECT_EQ(m_list.Fill(2, FolderText()), 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Bahnhof"});
}

TEST_F(PoiTypesTest, EachLanguageReadsItsOwnFile) {
  InstallKey();
  const struct {
    int language;
    const char* file;
  } cases[] = {{1, "English_Poitypes.bin"}, {2, "German_Poitypes.bin"}, {3, "French_Poitypes.bin"},
               {4, "Spanish_Poitypes.bin"}, {5, "Italian_Poitypes.bin"}, {6, "Dutch_Poitypes.bin"},
               {0, "poitypes.bin"},         {7, "poitypes.bin"},         {-1, "poitypes.bin"}};
  // Each table holds one record named after its own file, so the entry shown tells which file was
  // read. All tables exist before the first Fill, so a wrong choice cannot pass as a missing file.
  for (const auto& c : cases) WriteTable(c.file, {{c.file, 1, 1}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(m_list.Fill(c.language, FolderText()), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{c.file});
  }
}

TEST_F(PoiTypesTest, WithoutTableOrKeyTheListIsEmpty) {
  // No table at all.
  InstallKey();
  EXPECT_EQ(m_list.Fill(2, FolderText()), 0);
  EXPECT_EQ(m_list.GetCount(), 0);
  EXPECT_EQ(m_list.Selection(), nullptr);
  EXPECT_NE(m_list.FillError().find("German_Poitypes.bin"), std::string::npos);

  // A table but no key: nothing can be deciphered, and nothing waits for the user.
  WriteTable("German_Poitypes.bin", kThree);
  // The table stays in the folder, so the empty list and the error text can only come from the
  // missing key.
  std::filesystem::remove(Folder() / "PoiKey.ini");
  EXPECT_EQ(m_list.Fill(2, FolderText()), 0);
  EXPECT_EQ(m_list.Selection(), nullptr);
  EXPECT_NE(m_list.FillError().find("no key"), std::string::npos);
}

// Plain table bytes enciphered as the writer does (zero padding to whole blocks).
std::vector<uint8_t> Encipher(const std::string& plain) {
  std::vector<uint8_t> bytes(plain.begin(), plain.end());
  // Blowfish works on blocks of 8 bytes: 41 bytes become (41 + 7) / 8 * 8 = 48, while 0 stays 0.
  bytes.resize((bytes.size() + 7) / 8 * 8, 0);
  Blowfish(kKey.data(), kKey.size()).EncryptInPlace(bytes.data(), bytes.size(), Blowfish::kElectronicCodeBook);
  return bytes;
}

TEST(PoiTypeTableReader, KeepsGoodRecordsAndStopsAtAnEmptyPiece) {
  struct Case {
    const char* what;
    std::string plain;
    std::vector<std::string> names;
  };
  // E is kept although empty fields lie between its numbers. In the case without a final
  // separator, 11 bytes are padded to 16, so B must be read correctly with five zero bytes behind
  // it.
  const Case cases[] = {
      {"bad pieces are skipped", "A|1|2#B|x|2#C|-2|0#D|1#E||3|||4|#", {"A", "E"}},
      {"an empty piece ends the list", "A|1|2##B|3|4#", {"A"}},
      {"a last piece without separator counts", "A|1|2#B|3|4", {"A", "B"}},
      {"the last record is kept", "A|1|2#B|3|4#C|5|6#", {"A", "B", "C"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (const PoiRecord& record : PoiTypeTableReader::Decode(Encipher(c.plain), kKey).records) {
      names.push_back(record.name);
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST(PoiTypeTableReader, CutOrOversizedFilesGiveWhatCanBeRead) {
  platform::testing::TempFolder folder("poi_types_reader");
  const std::filesystem::path path = std::filesystem::path(folder.Path()) / "types.bin";
  // Cut inside its fourth block: the first record survives, the damaged one does not.
  std::vector<uint8_t> bytes = Encipher("Tankstelle|7311|7311#Parkplatz|7369|7370#");
  // 27 bytes are three whole blocks and 3 bytes of the fourth. In electronic code book mode each
  // block deciphers by itself, so the first 24 bytes stay readable: the 21 of the Tankstelle
  // record and "Par" of the next.
  bytes.resize(27);
  ASSERT_TRUE(platform::testing::WriteFileBytes(path, bytes));
  PoiTypeTableReader cut(path.string());
  cut.SetKey(kKey);
  ASSERT_TRUE(cut.Load());
  PoiRecord record;
  ASSERT_TRUE(cut.Next(record));
  EXPECT_EQ(record, (PoiRecord{"Tankstelle", 7311, 7311}));
  EXPECT_FALSE(cut.Next(record));

  // One byte over the limit is the smallest file that must be refused. The error text is checked
  // too, because these bytes are not an enciphered table and the size has to be the reason given.
  ASSERT_TRUE(platform::testing::WriteFileBytes(
      path, std::vector<uint8_t>(PoiTypeTableReader::kMaxFileBytes + 1, static_cast<uint8_t>('#'))));
  PoiTypeTableReader large(path.string());
  large.SetKey(kKey);
  EXPECT_FALSE(large.Load());
  EXPECT_EQ(large.RecordCount(), 0u);
  EXPECT_NE(large.Error().find("larger than"), std::string::npos);
}

}  // namespace
