// The settings rules both desktop frames share: the saved window rectangle, the language table, and the string
// and number values of the settings key with their limits.
#include <gtest/gtest.h>

#include <string>

#include "desktop/shell/desktop_frame.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

TEST(WindowRect, UsedOnlyWhenFourIntegersGiveAPositiveRectangleOnTheScreen) {
  const struct {
    const char* text;
    bool used;
    RECT rect;
  } cases[] = {
      {"100 50 700 850", true, {50, 100, 850, 700}},  // x 50, y 100, 800 x 600
      {"-10 -10 500 600", true, {-10, -10, 600, 500}},
      {"100 50 700", false, {}},
      {"100 50 700 850 9", false, {}},
      {"100 50 700 850x", false, {}},
      {"a b c d", false, {}},
      {"100 50 100 850", false, {}},   // no height
      {"100 850 700 50", false, {}},   // negative width
      {"2000 50 2600 850", false, {}}, // below the screen
      {"-700 -900 -100 -50", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RECT rect{20, 20, 900, 700};
    EXPECT_EQ(ParseWindowRect(c.text, 1280, 1024, rect), c.used);
    const RECT expected = c.used ? c.rect : RECT{20, 20, 900, 700};
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.right, expected.right);
    EXPECT_EQ(rect.bottom, expected.bottom);
  }
}

TEST(LanguageFiles, NumbersOutsideTheTableFallBackToGerman) {
  const struct {
    int language;
    int used;
    const char* library;
    const char* help;
  } cases[] = {{1, 1, "English.dll", "Loxbridge_ENG.chm"}, {2, 2, "German.dll", "Loxbridge_GER.chm"},
               {6, 6, "Dutch.dll", "Loxbridge_NLD.chm"},   {-1, -1, "Language.dll", "Loxbridge.chm"},
               {0, 2, "German.dll", "Loxbridge_GER.chm"},  {7, 2, "German.dll", "Loxbridge_GER.chm"},
               {-2, 2, "German.dll", "Loxbridge_GER.chm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const LanguageFiles files = LanguageFilesOf(c.language);
    EXPECT_EQ(files.language, c.used);
    EXPECT_STREQ(files.library, c.library);
    EXPECT_STREQ(files.help_file, c.help);
  }
}

// Strings of 499 bytes or more, values of another type and missing keys read as absent and leave the value as it
// was; a key that is only opened writes nothing when it is missing.
TEST(SettingsKey, ValuesOfTheWrongTypeOrTooLongCountAsAbsent) {
  platform::testing::TempFolder folder("desktop_frame_settings");
  platform::ScopedSetting hkcu("registry.hkcu", folder.Path() + "/hkcu.txt");
  constexpr char kKey[] = "Software\\Quorvil\\FrameTest";
  {
    const SettingsKey missing(kKey, false);
    EXPECT_FALSE(missing.IsOpen());
    std::string text = "kept";
    EXPECT_FALSE(missing.ReadString("Any", text));
    EXPECT_EQ(text, "kept");
  }
  {
    SettingsKey key(kKey, true);
    ASSERT_TRUE(key.IsOpen());
    key.WriteString("Short", "C:\\Karten");
    key.WriteString("Longest", std::string(498, 'a').c_str());
    key.WriteString("TooLong", std::string(499, 'a').c_str());
    key.WriteDword("Number", 7);
  }
  const SettingsKey key(kKey, false);
  ASSERT_TRUE(key.IsOpen());
  const struct {
    const char* name;
    bool read;
    size_t length;
  } strings[] = {{"Short", true, 9}, {"Longest", true, 498}, {"TooLong", false, 4}, {"Number", false, 4},
                 {"Missing", false, 4}};
  for (const auto& c : strings) {
    SCOPED_TRACE(c.name);
    std::string text = "kept";
    EXPECT_EQ(key.ReadString(c.name, text), c.read);
    EXPECT_EQ(text.size(), c.length);
  }
  DWORD number = 3;
  EXPECT_TRUE(key.ReadDword("Number", number));
  EXPECT_EQ(number, 7u);
  number = 3;
  EXPECT_FALSE(key.ReadDword("Short", number));
  EXPECT_EQ(number, 3u);
}

}  // namespace
