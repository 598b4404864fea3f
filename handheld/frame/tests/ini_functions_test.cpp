// The uncached ini functions: line rules on reads, the shape of rewritten files, encodings, and what happens to a
// file that is missing or cannot be replaced.
#include "handheld/frame/ini_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "handheld/testing/device_tree.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// UTF-16LE with its mark, of ASCII text.
std::string Wide(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// A device root with the program folder "\prog" below it.
class IniFunctions : public ::testing::Test {
 protected:
  IniFunctions() { m_tree.Enter("prog"); }
  std::string Host(const std::string& name) const { return m_tree.Root() + "/prog/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Host(name), std::ios::binary);
    out << bytes;
  }
  std::string Bytes(const std::string& name) const { return platform::testing::ReadFileBytes(Host(name)); }

  handheld::testing::DeviceTree m_tree{"ini_functions"};
};

TEST_F(IniFunctions, MakeProgramPathPlacesBareNamesInTheProgramFolder) {
  EXPECT_EQ(MakeProgramPath(u"SPGPS.ini"), u"\\prog\\SPGPS.ini");
  EXPECT_EQ(MakeProgramPath(u"C:x.ini"), u"\\prog\\C:x.ini");
  EXPECT_EQ(MakeProgramPath(u"\\Windows\\x.ini"), u"\\Windows\\x.ini");
  EXPECT_EQ(MakeProgramPath(u"data/x.ini"), u"data/x.ini");
  // The name is found without regard to case: "spgps.ini" and "SPGPS.ini" are one file.
  Put("SPGPS.ini", "[GPS]\r\nAutoLog=1\r\n");
  EXPECT_EQ(IniReadInt(u"GPS", u"AutoLog", MakeProgramPath(u"spgps.ini"), 0), 1);
}

TEST_F(IniFunctions, ReadingAMissingFileCreatesItEmptyBelowTheDeviceRootOnly) {
  EXPECT_EQ(IniReadInt(u"Preferences", u"COMPORT", MakeProgramPath(u"TX.ini"), 1), 1);
  ASSERT_TRUE(std::filesystem::exists(Host("TX.ini")));
  EXPECT_EQ(Bytes("TX.ini"), "\xFF\xFE") << "an empty UTF-16 file";
  // Only settings files are made: a missing data file stays missing.
  std::u16string value;
  IniReadString(value, u"Screen", u"Size", MakeProgramPath(u"ScreenDescEngCE.dat"), u"d");
  EXPECT_EQ(value, u"d");
  EXPECT_FALSE(std::filesystem::exists(Host("ScreenDescEngCE.dat")));
  // Outside the device root nothing is created.
  platform::testing::TempFolder outside("ini_outside");
  platform::ScopedSetting program("program_folder", outside.Path());
  platform::ScopedSetting no_root("device_root", "");
  EXPECT_EQ(IniReadInt(u"Preferences", u"COMPORT", MakeProgramPath(u"TX.ini"), 4), 4);
  EXPECT_FALSE(std::filesystem::exists(outside.Path() + "/TX.ini"));
}

TEST_F(IniFunctions, ReadsFollowTheLineRules) {
  const std::string long_value(3000, 'v');
  Put("t.ini",
      "top=before any header\r\n"
      "[ Map ]\r\n"
      "a=b=c\r\n"
      "  spaced  =  value with spaces  \r\n"
      "tabs=x\t\t\r\n"
      "Speed=12abc\r\n"
      "letters=abc\r\n"
      "  ; x=1\r\n"
      ";hidden=1\r\n"
      "dup=first\r\n"
      "dup=second\r\n"
      "[broken\r\n"
      "after=broken\r\n"
      "[Other]\r\n"
      "long=" + long_value + "\r\n"
      "float= 2.5e3xyz\r\n"
      "[map]\r\n"
      "only=in the second Map\r\n"
      "[Last]\n"
      "unix=lf only");
  const std::u16string file = MakeProgramPath(u"t.ini");
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* want;  // null: missing, the default comes back
  } cases[] = {
      {u"Map", u"a", u"b=c"},
      {u"MAP", u"SPACED", u"value with spaces"},
      {u"Map", u"tabs", u"x\t\t"},
      {u"Map", u"; x", u"1"},
      {u"Map", u"hidden", nullptr},
      {u"Map", u";hidden", nullptr},
      {u"Map", u"dup", u"first"},
      {u"Map", u"after", nullptr},  // the line starting with '[' ends the section
      {u"Map", u"only", nullptr},   // only the first section of a name is read
      {u"Map", u"top", nullptr},
      {u"Other", u"float", u"2.5e3xyz"},
      {u"Last", u"unix", u"lf only"},
      {u"", u"a", nullptr},
      {u"Map", u"", nullptr},
      {u"Nowhere", u"a", nullptr},
  };
  for (const auto& c : cases) {
    std::u16string value;
    IniReadString(value, c.section, c.key, file, u"<default>");
    EXPECT_EQ(value, c.want != nullptr ? std::u16string(c.want) : u"<default>")
        << std::string(c.section, c.section + std::char_traits<char16_t>::length(c.section));
  }
  std::u16string value;
  IniReadString(value, u"Map", u"missing", file, nullptr);
  EXPECT_EQ(value, u"");
  IniReadString(value, u"Other", u"long", file, nullptr);
  EXPECT_EQ(value.size(), long_value.size()) << "long lines are read whole";
  EXPECT_EQ(IniReadInt(u"Map", u"Speed", file, 7), 12);
  EXPECT_EQ(IniReadInt(u"Map", u"letters", file, 7), 0);
  EXPECT_EQ(IniReadInt(u"Map", u"missing", file, 7), 7);
  EXPECT_FLOAT_EQ(IniReadFloat(u"Map", u"letters", file, 1.5f), 1.5f);
  EXPECT_FLOAT_EQ(IniReadFloat(u"Other", u"float", file, 1.5f), 2500.0f);
  EXPECT_DOUBLE_EQ(IniReadDouble(u"Map", u"missing", file, -3.0), -3.0);
}

TEST_F(IniFunctions, WritesRewriteOnlyWhatTheyConcern) {
  const std::u16string file = MakeProgramPath(u"TX.ini");
  // A new or empty file is written as UTF-16LE with its mark and CR LF.
  EXPECT_EQ(IniWriteInt(u"Preferences", u"COMPORT", 3, file), 1);
  EXPECT_EQ(Bytes("TX.ini"), Wide("[Preferences]\r\nCOMPORT=3\r\n"));
  Put("TX.ini", "");
  EXPECT_EQ(IniWriteInt(u"Preferences", u"COMPORT", 3, file), 1);
  EXPECT_EQ(Bytes("TX.ini"), Wide("[Preferences]\r\nCOMPORT=3\r\n"));

  Put("TX.ini",
      "; settings\r\n"
      "[ Map ]\r\n"
      " a = 1 \r\n"
      "; note\r\n"
      "Key=old\r\n"
      "b = 2 \r\n"
      "KEY=second\r\n"
      "[Other]\r\n"
      "x=1\r\n");
  EXPECT_EQ(IniWriteString(u"map", u"key", u"new", file), 1);
  EXPECT_EQ(Bytes("TX.ini"),
            "; settings\r\n"
            "[map]\r\n"
            "a=1\r\n"
            "; note\r\n"
            "key=new\r\n"
            "b = 2 \r\n"
            "KEY=second\r\n"
            "[Other]\r\n"
            "x=1\r\n");
  // A key the section lacks goes after its last line; a missing section goes to the end.
  EXPECT_EQ(IniWriteString(u"Other", u"y", u"2", file), 1);
  EXPECT_EQ(IniWriteDouble(u"New", u"d", 1.25, file), 1);
  const std::string bytes = Bytes("TX.ini");
  EXPECT_EQ(bytes.substr(bytes.find("[Other]")), "[Other]\r\nx=1\r\ny=2\r\n[New]\r\nd=1.250000\r\n");

  // A last line without its line end does not run into the added section; LF files stay LF.
  Put("lf.ini", "[A]\nx=1");
  EXPECT_EQ(IniWriteString(u"B", u"y", u"2", MakeProgramPath(u"lf.ini")), 1);
  EXPECT_EQ(Bytes("lf.ini"), "[A]\nx=1\n[B]\ny=2\n");

  // Refused writes leave the file as it was.
  EXPECT_EQ(IniWriteString(u"", u"k", u"v", file), 0);
  EXPECT_EQ(IniWriteString(u"A", u"", u"v", file), 0);
  EXPECT_EQ(Bytes("TX.ini"), bytes);
}

TEST_F(IniFunctions, EncodingIsKeptAndAFailedWriteLeavesTheOldFile) {
  // UTF-16LE with its mark stays UTF-16; a Windows-1252 file stays 8-bit.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[S]\r\nname=")) utf16 += std::string{c, '\0'};
  utf16 += std::string("\x14\x20", 2);  // U+2014, not in Windows-1252
  utf16 += std::string("\r\0\n\0", 4);
  Put("wide.ini", utf16);
  const std::u16string wide = MakeProgramPath(u"wide.ini");
  std::u16string value;
  IniReadString(value, u"S", u"name", wide, nullptr);
  EXPECT_EQ(value, u"\u2014");
  ASSERT_EQ(IniWriteString(u"S", u"other", u"\u00e4", wide), 1);
  const std::string written = Bytes("wide.ini");
  EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
  IniReadString(value, u"S", u"other", wide, nullptr);
  EXPECT_EQ(value, u"\u00e4");
  IniReadString(value, u"S", u"name", wide, nullptr);
  EXPECT_EQ(value, u"\u2014");

  Put("narrow.ini", "[S]\r\nname=\xe4\r\n");
  const std::u16string narrow = MakeProgramPath(u"narrow.ini");
  IniReadString(value, u"S", u"name", narrow, nullptr);
  EXPECT_EQ(value, u"\u00e4");
  ASSERT_EQ(IniWriteString(u"S", u"x", u"\u00f6", narrow), 1);
  EXPECT_EQ(Bytes("narrow.ini"), "[S]\r\nname=\xe4\r\nx=\xf6\r\n");

  // A rename that fails leaves the old file whole and no temporary file behind.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kRename);
  EXPECT_EQ(IniWriteString(u"S", u"x", u"lost", narrow), 0);
  platform::SetReplaceFaultForTesting(std::nullopt);
  EXPECT_EQ(Bytes("narrow.ini"), "[S]\r\nname=\xe4\r\nx=\xf6\r\n");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_tree.Root() + "/prog")) {
    files += entry.is_regular_file();
  }
  EXPECT_EQ(files, 2u);
}

TEST_F(IniFunctions, AccessorReadsOneSectionAndFollowsItsFile) {
  Put("a.ini", "[S]\r\nk=1\r\n[T]\r\nk=2\r\n");
  frame::IniFile ini(MakeProgramPath(u"a.ini"), u"S");
  EXPECT_EQ(ini.ReadInt(u"k", 0), 1);
  ini.SetSection(u"T");
  EXPECT_EQ(ini.ReadInt(u"k", 0), 2);
  EXPECT_TRUE(ini.WriteInt(u"k", 5));
  EXPECT_EQ(ini.ReadInt(u"k", 0), 5) << "a write is seen by the next read";
  ini.SetFile(u"");
  EXPECT_FALSE(ini.Open());
  EXPECT_EQ(ini.ReadString(u"k", u"d"), u"d");
}

}  // namespace
