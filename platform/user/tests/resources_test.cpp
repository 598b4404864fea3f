// LoadString, LoadAccelerators, LoadIcon and LoadCursor over the resources of a language bundle.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/pictures.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"
#include "recording_window.h"

namespace {

using platform::BundleResource;

// A 2x2 picture as a resource DIB: a BMP file without its 14-byte file header.
std::vector<uint8_t> SmallDib() {
  const uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::vector<uint8_t> file;
  EXPECT_TRUE(platform::EncodeBmp(pixels, 2, 2, 24, file));
  // A resource stores the picture from its info header on, so the file header is cut away.
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

// Fixture that writes an English and a German bundle into a temporary folder and loads both as
// modules. The English one has texts, accelerators, an icon and a cursor; the German one has a
// single text.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    // Win32 groups strings in blocks of 16 ids. Ids 1 and 15 share the first block, which leaves
    // id 2 as an empty slot, and 320 opens a block of its own.
    std::vector<BundleResource> english = platform::StringTableResources(
        {{1, u"Navigation"}, {320, u"Cancel"}, {1138, u"GPS \u00e9t\u00e9 \u20ac\u4e2d"}, {15, u"fifteen"}});
    english.push_back({RT_ACCELERATOR, WORD{225},
                       platform::EncodeAcceleratorResource({{FVIRTKEY, VK_F1, 1001}, {FVIRTKEY, VK_RETURN, 1002}})});
    english.push_back({RT_ICON, WORD{1}, SmallDib()});
    english.push_back({RT_CURSOR, "Hand", SmallDib()});
    ASSERT_TRUE(platform::WriteResourceBundle(m_folder.Path() + "/LangEngCE.res", english));
    // Holds id 320 and nothing else, so any other request to this module has to miss.
    ASSERT_TRUE(platform::WriteResourceBundle(m_folder.Path() + "/LangGerCE.res",
                                              platform::StringTableResources({{320, u"Abbrechen"}})));
    // Asked for by its .dll name although only a .res file was written to the program folder.
    m_english = LoadLibraryW(u"LangEngCE.dll");
    m_german = LoadLibraryW(u"LangGerCE.dll");
    ASSERT_NE(m_english, nullptr);
    ASSERT_NE(m_german, nullptr);
  }
  void TearDown() override {
    FreeLibrary(m_english);
    FreeLibrary(m_german);
  }

  // Must stay declared before m_program_folder, whose initialiser reads its path. Members are
  // destroyed in reverse order, so the setting also goes before the folder.
  platform::testing::TempFolder m_folder{"resources_test"};
  platform::ScopedSetting m_program_folder{"program_folder", m_folder.Path()};
  HMODULE m_english = nullptr;
  HMODULE m_german = nullptr;
};

TEST_F(ResourcesTest, LoadStringWCopiesCutsAndReportsMissingIds) {
  struct Case {
    UINT id;
    int size;
    int expected_length;
    std::u16string expected;
  };
  // The size counts the terminator. "Navigation" has 10 characters, so a size of 11 holds it all,
  // 10 cuts it to 9, and 1 leaves room for the terminator alone.
  const Case cases[] = {
      {1, 64, 10, u"Navigation"},
      {1, 11, 10, u"Navigation"},
      {1, 10, 9, u"Navigatio"},
      {1, 1, 0, u""},
      {320, 9, 6, u"Cancel"},
      {15, 64, 7, u"fifteen"},
      {1138, 9, 8, u"GPS \u00e9t\u00e9 "},
      {2, 64, 0, u""},       // Empty slot of an existing block.
      {5000, 64, 0, u""},    // No such block.
      {70000, 64, 0, u""},   // Beyond the 16-bit ids.
  };
  for (const Case& c : cases) {
    WCHAR buffer[64];
    // Filled with a visible character, so an empty result proves that LoadStringW wrote the
    // terminator itself.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(LoadStringW(m_english, c.id, buffer, c.size), c.expected_length) << c.id << "/" << c.size;
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.id << "/" << c.size;
  }
  const WCHAR* text = nullptr;
  // With size 0 nothing is copied: the argument receives a pointer to the text in the resource.
  // That text need not end in a terminator, so the string below is built from the returned length.
  EXPECT_EQ(LoadStringW(m_english, 320, reinterpret_cast<LPWSTR>(&text), 0), 6);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 6), u"Cancel");
  // Id 321 is the slot after 320 in the same block. A miss must also reset the pointer, which
  // still holds the earlier text.
  EXPECT_EQ(LoadStringW(m_english, 321, reinterpret_cast<LPWSTR>(&text), 0), 0);
  EXPECT_EQ(text, nullptr);
}

TEST_F(ResourcesTest, LoadStringAConvertsAndCuts) {
  char buffer[16];
  // Each character becomes one byte: the euro sign turns into 0x80, and the Chinese character,
  // which the code page lacks, into a question mark.
  EXPECT_EQ(LoadStringA(m_english, 1138, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "GPS \xE9t\xE9 \x80?");
  EXPECT_EQ(LoadStringA(m_english, 1, buffer, 4), 3);
  EXPECT_STREQ(buffer, "Nav");
  EXPECT_EQ(LoadStringA(m_english, 3, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ResourcesTest, TheSameIdFromTwoLanguageBundlesGivesTwoTexts) {
  WCHAR english[32];
  WCHAR german[32];
  EXPECT_EQ(LoadStringW(m_english, 320, english, 32), 6);
  EXPECT_EQ(LoadStringW(m_german, 320, german, 32), 9);
  EXPECT_EQ(std::u16string(english), u"Cancel");
  EXPECT_EQ(std::u16string(german), u"Abbrechen");
  // The German bundle has no id 1, and the text is not taken from the English module instead.
  EXPECT_EQ(LoadStringW(m_german, 1, german, 32), 0);
}

TEST_F(ResourcesTest, AcceleratorsFromAResourceTranslateAKey) {
  HACCEL table = LoadAcceleratorsW(m_english, MAKEINTRESOURCE(225));
  ASSERT_NE(table, nullptr);
  ACCEL entries[4];
  // The return value is the number of entries copied, 2, although the array has room for 4.
  ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 2);
  EXPECT_EQ(entries[1].key, VK_RETURN);
  EXPECT_EQ(entries[1].cmd, 1002);
  EXPECT_EQ(entries[1].fVirt, FVIRTKEY);

  HWND hwnd = usertest::MakeTopLevel(0, 0, 100, 100);
  usertest::Pump();
  usertest::ClearLog();
  MSG key{hwnd, WM_KEYDOWN, VK_F1, 0, 0, {}};
  EXPECT_TRUE(TranslateAcceleratorW(hwnd, table, &key));
  ASSERT_EQ(usertest::MessagesOf(hwnd, {WM_COMMAND}).size(), 1u);
  // The low word is the command of the F1 entry and the high word 1 marks an accelerator.
  // Log().back() relies on WM_COMMAND being the last message received, and the check above makes
  // sure the log is not empty.
  EXPECT_EQ(usertest::Log().back().w_param, MAKEWPARAM(1001, 1));
  DestroyWindow(hwnd);
  DestroyAcceleratorTable(table);

  EXPECT_EQ(LoadAcceleratorsW(m_german, MAKEINTRESOURCE(225)), nullptr);
  EXPECT_EQ(LoadAcceleratorsA(m_english, MAKEINTRESOURCEA(226)), nullptr);
}

TEST_F(ResourcesTest, IconsAndCursorsComeFromTheModuleOrTheSystem) {
  HICON icon = LoadIconW(m_english, MAKEINTRESOURCEW(1));
  ASSERT_NE(icon, nullptr);
  BITMAP info{};
  // Icon handles here can be queried and deleted like bitmaps, which the casts depend on.
  ASSERT_NE(GetObjectW(reinterpret_cast<HBITMAP>(icon), sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  DeleteObject(reinterpret_cast<HBITMAP>(icon));
  // Stored as "Hand" and asked for as "hand": resource names ignore case.
  HCURSOR hand = LoadCursorA(m_english, "hand");
  ASSERT_NE(hand, nullptr);
  DeleteObject(reinterpret_cast<HBITMAP>(hand));

  // The system icon comes back as the same handle whether the module is null or one without such
  // an icon. It is shared, so it is not deleted here.
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(kIdiApplication)), LoadIconA(m_german, IDI_APPLICATION));
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), LoadCursorW(m_english, MAKEINTRESOURCEW(kIdcArrow)));
  EXPECT_EQ(LoadIconW(m_english, u"NoSuchIcon"), nullptr);
}

}  // namespace
