// The typed ini reads and writes of IniFile and its desktop front end PrivateProfile: defaults for missing keys,
// names without regard to case, numbers in the C locale, and the 8-bit and UTF-16 forms reading the same file.
#include "foundation/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/private_profile.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// Writes the same ini file anew before each test, so the keys added by the write test are not seen
// by the others. The file is reached through two names: m_path for the 8-bit calls of
// PrivateProfile and m_wide for the UTF-16 calls of IniFile.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body. Without this check an empty folder
    // name would turn the path into "/set.ini", outside any temporary folder.
    ASSERT_FALSE(m_folder.Path().empty());
    m_path = m_folder.Path() + "/set.ini";
    m_wide = platform::Cp1252ToUtf16(m_path);
    // The entries differ on purpose in form: blanks around '=', a hex number, an exponent with
    // blanks on both sides, an empty value and a value that is no number.
    const std::string text =
        "[General]\r\n"
        "Maps = 3\r\n"
        "Hex=0x1F\r\n"
        "Negative=-7\r\n"
        "Empty=\r\n"
        "Name=level 0.map\r\n"
        "Long=" + std::string(1000, 'x') + "\r\n"
        "[Map 0]\r\n"
        "x1=8.125\r\n"
        "y1= -49.5e0 \r\n"
        "Bad=abc\r\n"
        "Page size=8192\r\n";
    platform::testing::WriteFileBytes(m_path, std::vector<uint8_t>(text.begin(), text.end()));
  }

  platform::testing::TempFolder m_folder{"ini_file_test"};
  std::string m_path;
  std::u16string m_wide;
};

TEST_F(IniFileTest, IntegersWithDefaultsAndAnyCase) {
  struct Case {
    const char* section;
    const char* key;
    int expected;
  };
  // 42 is the default passed to each read, so it stands for "no number found": a missing section,
  // a missing key and a key with an empty value all give it. 0x1F is read as hex, 16 + 15 = 31.
  const Case cases[] = {
      {"General", "Maps", 3},       {"GENERAL", "maps", 3},    {"General", "Hex", 31},
      {"General", "Negative", -7},  {"General", "Empty", 42},  {"General", "Missing", 42},
      {"Nowhere", "Maps", 42},      {"map 0", "PAGE SIZE", 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(PrivateProfile::GetInt(c.section, c.key, m_path.c_str(), 42), c.expected);
    EXPECT_EQ(IniFile::ReadInt(platform::Cp1252ToUtf16(c.section).c_str(), platform::Cp1252ToUtf16(c.key).c_str(), m_wide.c_str(), 42),
              c.expected);
  }
  // A file that does not exist behaves like a missing key and gives the default.
  EXPECT_EQ(PrivateProfile::GetInt("General", "Maps", (m_folder.Path() + "/absent.ini").c_str(), -1), -1);
}

TEST_F(IniFileTest, DecimalsKeepTheDefaultUnlessANumberIsThere) {
  struct Case {
    const char* key;
    double expected;
  };
  // 2.5 is the default. All the numbers are exact binary fractions, so comparing doubles with ==
  // is sound here.
  const Case cases[] = {{"x1", 8.125}, {"y1", -49.5}, {"Bad", 2.5}, {"Missing", 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(PrivateProfile::GetDouble("Map 0", c.key, m_path.c_str(), 2.5), c.expected);
    EXPECT_EQ(IniFile::ReadDouble(u"MAP 0", platform::Cp1252ToUtf16(c.key).c_str(), m_wide.c_str(), 2.5), c.expected);
  }
}

TEST_F(IniFileTest, StringsWholeOrDefault) {
  EXPECT_EQ(PrivateProfile::GetString("General", "Name", m_path.c_str(), "none"), "level 0.map");
  EXPECT_EQ(PrivateProfile::GetString("General", "Missing", m_path.c_str(), "none"), "none");
  // An empty value counts as present for strings, so the default is not used, whereas the integer
  // read of the same key gives its default.
  EXPECT_EQ(PrivateProfile::GetString("General", "Empty", m_path.c_str(), "none"), "");
  // Longer than the first buffer the read tries.
  EXPECT_EQ(PrivateProfile::GetString("General", "Long", m_path.c_str(), ""), std::string(1000, 'x'));
  EXPECT_EQ(IniFile::ReadString(u"general", u"NAME", m_wide.c_str(), u""), u"level 0.map");
  EXPECT_EQ(IniFile::ReadString(u"general", u"Missing", m_wide.c_str(), u"none"), u"none");
}

// Values go in through both classes but are all read back through PrivateProfile, so the UTF-16
// writes must land in the file the 8-bit reads see. The sections Cache and Preferences are not in
// the starting text and have to be created by the write.
TEST_F(IniFileTest, WritesReadBackInTheirFormats) {
  ASSERT_TRUE(PrivateProfile::WriteInt("Cache", "Read 0", m_path.c_str(), -2048));
  ASSERT_TRUE(PrivateProfile::WriteDouble("Map 0", "x2", m_path.c_str(), 9.25));
  ASSERT_TRUE(PrivateProfile::WriteString("General", "O2SFsr", m_path.c_str(), "o2s.fsr"));
  ASSERT_TRUE(IniFile::WriteInt(u"Preferences", u"CacheMaxPercent", m_wide.c_str(), 30));
  ASSERT_TRUE(IniFile::WriteDouble(u"Map 0", u"y2", m_wide.c_str(), -0.5));

  EXPECT_EQ(PrivateProfile::GetString("Cache", "Read 0", m_path.c_str(), ""), "-2048");
  // Read as a string to pin the stored text: decimals are written with six digits after the point,
  // and a point whatever the locale.
  EXPECT_EQ(PrivateProfile::GetString("Map 0", "x2", m_path.c_str(), ""), "9.250000");
  EXPECT_EQ(PrivateProfile::GetString("Map 0", "y2", m_path.c_str(), ""), "-0.500000");
  EXPECT_EQ(PrivateProfile::GetString("General", "O2SFsr", m_path.c_str(), ""), "o2s.fsr");
  EXPECT_EQ(PrivateProfile::GetInt("Preferences", "CacheMaxPercent", m_path.c_str(), 0), 30);
  // Earlier keys survive the writes.
  EXPECT_EQ(PrivateProfile::GetInt("General", "Maps", m_path.c_str(), 0), 3);
  // A key with '=' is refused by the platform and reported.
  EXPECT_FALSE(PrivateProfile::WriteInt("General", "a=b", m_path.c_str(), 1));
}

}  // namespace
