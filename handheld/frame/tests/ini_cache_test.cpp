// The ini cache (a cached file answers every read), and the writes of several keys or a whole section in one
// rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "handheld/frame/ini_functions.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

// Checks what the ini functions return and which bytes they leave on disk. Put writes a file by
// its host path, the functions under test reach it through the device path of MakeProgramPath, and
// Bytes or a read back gives the result. Two kinds of state outlive a call: the cache, one
// instance for the process, which the fixture clears after each test, and the rename fault, which
// a test sets and clears itself. Wide builds UTF-16LE bytes from ASCII text.
std::string Wide(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  // Braces make a string of two chars, so 'A' becomes 41 00; with parentheses the first argument
  // would be a repeat count.
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

class IniCacheTest : public ::testing::Test {
 protected:
  IniCacheTest() { m_tree.Enter("prog"); }
  // The cache is shared by the process, so a file loaded in one test would go on answering lookups
  // in later ones.
  ~IniCacheTest() override { frame::IniCache::Instance().ResetForTesting(); }
  std::string Host(const std::string& name) const { return m_tree.Root() + "/prog/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Host(name), std::ios::binary);
    out << bytes;
  }
  std::string Bytes(const std::string& name) const { return platform::testing::ReadFileBytes(Host(name)); }

  handheld::testing::DeviceTree m_tree{"ini_cache"};
};

TEST_F(IniCacheTest, ACachedFileAnswersEveryRead) {
  const std::string text =
      "before=dropped\r\n"
      "[Screen]\r\n"
      "Size = 240,320 \r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "tabs=x\t\r\n"
      "float=2.5\r\n"
      "[]\r\n"
      "nameless=dropped\r\n"
      "[screen]\r\n"
      "later=in a second Screen\r\n";
  Put("desc.dat", Wide(text));
  Put("plain.dat", text);  // the same text, never cached
  const std::u16string cached = MakeProgramPath(u"desc.dat");
  const std::u16string plain = MakeProgramPath(u"plain.dat");
  ASSERT_EQ(LoadIniCache(cached), 1);

  // Each row is read from the cached file and from its uncached twin. The "later" row shows how
  // sections differ: the cache joins [Screen] and [screen], while the file read uses the first
  // alone.
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* in_cache;
    const char16_t* in_file;  // null: the default
  } cases[] = {
      {u"Screen", u"Size", u"240,320", u"240,320"},
      {u"SCREEN", u"size", u"240,320", u"240,320"},
      {u"Screen", u"dup", u"second", u"first"},  // a later duplicate wins in the cache, the first in the file
      {u"Screen", u"tabs", u"x\t", u"x\t"},
      {u"Screen", u"later", u"in a second Screen", nullptr},
      {u"Screen", u"missing", u"", nullptr},
      {u"", u"before", u"", nullptr},
      {u"", u"nameless", u"", nullptr},
      {u"Nowhere", u"Size", u"", nullptr},
  };
  for (const auto& c : cases) {
    std::u16string value;
    // The cached file ignores the default: a missing key gives an empty string, not "<default>".
    IniReadString(value, c.section, c.key, cached, u"<default>");
    EXPECT_EQ(value, c.in_cache);
    IniReadString(value, c.section, c.key, plain, u"<default>");
    EXPECT_EQ(value, c.in_file != nullptr ? std::u16string(c.in_file) : u"<default>");
  }
  // A missing key reads 0, not the default; the decimal readers still need a number.
  EXPECT_EQ(IniReadInt(u"Screen", u"missing", cached, 7), 0);
  EXPECT_EQ(IniReadInt(u"Screen", u"missing", plain, 7), 7);
  EXPECT_DOUBLE_EQ(IniReadDouble(u"Screen", u"float", cached, 1.0), 2.5);
  EXPECT_DOUBLE_EQ(IniReadDouble(u"Screen", u"missing", cached, 1.0), 1.0);
  frame::IniFile accessor(cached, u"Screen");
  EXPECT_EQ(accessor.ReadInt(u"missing", 7), 0);

  // The path matches without regard to case; the file itself is not read again, even after a write.
  EXPECT_EQ(IniCacheLookup(MakeProgramPath(u"DESC.DAT"), u"Screen", u"Size"), u"240,320");
  // The write reaches the file and reports 1, yet the next lookup still gives the value loaded
  // earlier. Code that writes a cached file does not see its own change through the cache.
  EXPECT_EQ(IniWriteString(u"Screen", u"Size", u"1,1", cached), 1);
  EXPECT_EQ(IniCacheLookup(cached, u"Screen", u"Size"), u"240,320");
  EXPECT_EQ(IniCacheLookup(plain, u"Screen", u"Size"), std::nullopt);
}

TEST_F(IniCacheTest, AFileThatCannotBeReadIsNotCachedNorCreated) {
  const std::u16string missing = MakeProgramPath(u"ScreenDescEngCE.dat");
  EXPECT_EQ(LoadIniCache(missing), 0);
  EXPECT_EQ(LoadIniCache(u""), 0);
  EXPECT_EQ(IniCacheLookup(missing, u"Screen", u"Size"), std::nullopt);
  // The failed loads must leave no empty entry behind; one would answer 0 here, as empty.dat does
  // below.
  EXPECT_EQ(IniReadInt(u"Screen", u"Size", missing, 7), 7) << "a miss goes to the file";
  EXPECT_FALSE(std::filesystem::exists(Host("ScreenDescEngCE.dat")));
  // An empty file caches as empty: every read answers empty.
  Put("empty.dat", "");
  ASSERT_EQ(LoadIniCache(MakeProgramPath(u"empty.dat")), 1);
  EXPECT_EQ(IniReadInt(u"Screen", u"Size", MakeProgramPath(u"empty.dat"), 7), 0);
}

// Three readers make 200 lookups each while this thread loads another file 50 times. Loading b
// must not drop or disturb a: a lookup that finds nothing, or another value, fails the test.
TEST_F(IniCacheTest, ReadsOnOtherThreadsWhileTheCacheIsLoaded) {
  Put("a.dat", "[S]\r\nk=1\r\n");
  Put("b.dat", "[S]\r\nk=2\r\n");
  const std::u16string a = MakeProgramPath(u"a.dat");
  const std::u16string b = MakeProgramPath(u"b.dat");
  ASSERT_EQ(LoadIniCache(a), 1);
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&a] {
      for (int i = 0; i < 200; ++i) EXPECT_EQ(IniCacheLookup(a, u"S", u"k"), u"1");
    });
  }
  for (int i = 0; i < 50; ++i) ASSERT_EQ(LoadIniCache(b), 1);
  // Join before a leaves scope, since the readers hold it by reference.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(IniCacheLookup(b, u"S", u"k"), u"2");
}

TEST_F(IniCacheTest, SeveralKeysInOneRewrite) {
  Put("TX.ini",
      "; settings\r\n"
      "[Perix]\r\n"
      "NoWarning = 0 \r\n"
      "; kept\r\n"
      "Other=x\r\n"
      "[Preferences]\r\n"
      "COMPORT=1\r\n");
  const std::u16string file = MakeProgramPath(u"TX.ini");
  // VolValue is new and COMPORT exists, so the result does not follow the order given here:
  // COMPORT changes in its place and VolValue goes below it.
  const std::vector<IniEntry> entries = {
      {u"Perix", u"NoWarning", u"1"}, {u"Preferences", u"VolValue", u"50"}, {u"Preferences", u"COMPORT", u"3"}};
  // One rewrite: the second rename fails, so a write made key by key would be caught here.
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kRename, 1);
  // Uses the one rename that the fault lets through. The write on the next line then meets the
  // failure, which proves that no second rename took place here.
  EXPECT_EQ(IniWriteKeys(file, entries), 1);
  EXPECT_EQ(IniWriteString(u"Perix", u"Probe", u"1", file), 0) << "the fault was still pending";
  platform::SetReplaceFaultForTesting(std::nullopt);
  // A rewritten line loses the blanks around its key and value, "NoWarning = 0 " becoming
  // "NoWarning=1"; comments and keys not named stay as they were.
  EXPECT_EQ(Bytes("TX.ini"),
            "; settings\r\n"
            "[Perix]\r\n"
            "NoWarning=1\r\n"
            "; kept\r\n"
            "Other=x\r\n"
            "[Preferences]\r\n"
            "COMPORT=3\r\n"
            "VolValue=50\r\n");

  // A failed rewrite, or any entry refused, leaves the file as it was.
  const std::string before = Bytes("TX.ini");
  platform::SetReplaceFaultForTesting(platform::ReplaceStep::kRename);
  EXPECT_EQ(IniWriteKeys(file, {{u"Perix", u"NoWarning", u"0"}}), 0);
  platform::SetReplaceFaultForTesting(std::nullopt);
  // The first entry alone would turn NoWarning from 1 to 0. The set is taken or refused as a
  // whole, so an empty section name, or the empty key below, blocks it too.
  EXPECT_EQ(IniWriteKeys(file, {{u"Perix", u"NoWarning", u"0"}, {u"", u"k", u"v"}}), 0);
  EXPECT_EQ(IniWriteKeys(file, {{u"Perix", u"NoWarning", u"0"}, {u"S", u"", u"v"}}), 0);
  EXPECT_EQ(Bytes("TX.ini"), before);

  // A new file is UTF-16LE with its mark and CR LF; none is made outside the device root.
  EXPECT_EQ(IniWriteKeys(MakeProgramPath(u"new.ini"), {{u"A", u"k", u"v"}, {u"B", u"k", u"w"}}), 1);
  EXPECT_EQ(Bytes("new.ini"), Wide("[A]\r\nk=v\r\n[B]\r\nk=w\r\n"));
  platform::testing::TempFolder outside("ini_keys_outside");
  platform::ScopedSetting program("program_folder", outside.Path());
  platform::ScopedSetting no_root("device_root", "");
  // Made after the settings change, because MakeProgramPath uses the program folder in force at
  // the call.
  const std::u16string outside_file = MakeProgramPath(u"x.ini");
  EXPECT_EQ(IniWriteKeys(outside_file, {{u"A", u"k", u"v"}}), 0);
  EXPECT_EQ(IniReplaceSection(outside_file, u"A", {{u"k", u"v"}}), 0);
  EXPECT_EQ(IniWriteString(u"A", u"k", u"v", outside_file), 0);
  EXPECT_FALSE(std::filesystem::exists(outside.Path() + "/x.ini"));
}

TEST_F(IniCacheTest, ReplacingASectionLeavesNoOldKey) {
  const std::u16string file = MakeProgramPath(u"Routenpunkte.ini");
  Put("Routenpunkte.ini",
      "[Head]\n"
      "n=1\n"
      "[ Points ]\n"
      "p0=old\n"
      "; a comment of the old list\n"
      "p1=old\n"
      "\n"
      "[Tail]\n"
      "t=1\n"
      "[Points]\n"
      "p9=a later section of that name\n");
  // The header takes the caller's spelling, so "[ Points ]" becomes "[points]". The old body goes
  // up to the next header, its comment and blank line included.
  EXPECT_EQ(IniReplaceSection(file, u"points", {{u"p0", u"a"}, {u"x", u"b"}}), 1);
  EXPECT_EQ(Bytes("Routenpunkte.ini"),
            "[Head]\n"
            "n=1\n"
            "[points]\n"
            "p0=a\n"
            "x=b\n"
            "[Tail]\n"
            "t=1\n"
            "[Points]\n"
            "p9=a later section of that name\n");
  std::u16string value;
  IniReadString(value, u"Points", u"p1", file, u"gone");
  EXPECT_EQ(value, u"gone");

  // A missing section goes to the end; no pairs leave the header alone; UTF-16 files stay UTF-16.
  Put("w.ini", Wide("[A]\r\nk=1"));
  const std::u16string wide = MakeProgramPath(u"w.ini");
  // The file ends in "k=1" without a line end, so one must be added before [B]. The next call then
  // removes k but keeps the header [A].
  EXPECT_EQ(IniReplaceSection(wide, u"B", {{u"k", u"\u00e4"}}), 1);
  EXPECT_EQ(IniReplaceSection(wide, u"A", {}), 1);
  // The length 6 is given because the literal holds NUL bytes, at which the string would otherwise
  // end: E4 00, 0D 00, 0A 00.
  EXPECT_EQ(Bytes("w.ini"), Wide("[A]\r\n[B]\r\nk=") + std::string("\xe4\0\r\0\n\0", 6));
  IniReadString(value, u"B", u"k", wide, nullptr);
  EXPECT_EQ(value, u"\u00e4");
  EXPECT_EQ(IniReadInt(u"A", u"k", wide, 7), 7);

  // Refusals leave the file whole.
  const std::string before = Bytes("Routenpunkte.ini");
  EXPECT_EQ(IniReplaceSection(file, u"", {{u"k", u"v"}}), 0);
  EXPECT_EQ(IniReplaceSection(file, u"Points", {{u"k", u"v"}, {u"", u"v"}}), 0);
  EXPECT_EQ(Bytes("Routenpunkte.ini"), before);
}

TEST_F(IniCacheTest, EightBitAndBigEndianFilesKeepTheirEncoding) {
  Put("old.ini", "[S]\r\nname=\xe4\r\n");
  EXPECT_EQ(IniWriteKeys(MakeProgramPath(u"old.ini"), {{u"S", u"x", u"\u00f6"}}), 1);
  EXPECT_EQ(Bytes("old.ini"), "[S]\r\nname=\xe4\r\nx=\xf6\r\n");
  // A character Windows-1252 lacks is not lost: the file becomes UTF-16.
  EXPECT_EQ(IniWriteKeys(MakeProgramPath(u"old.ini"), {{u"S", u"y", u"\u0416"}}), 1);
  EXPECT_EQ(Bytes("old.ini").substr(0, 2), "\xFF\xFE");
  std::u16string value;
  IniReadString(value, u"S", u"y", MakeProgramPath(u"old.ini"), nullptr);
  EXPECT_EQ(value, u"\u0416");
  // The E4 byte was decoded as U+00E4 and written anew in UTF-16, so the older value survives the
  // change of encoding.
  IniReadString(value, u"S", u"name", MakeProgramPath(u"old.ini"), nullptr);
  EXPECT_EQ(value, u"\u00e4");
  std::string big = "\xFE\xFF";
  for (char c : std::string("[S]\r\nk=1\r\n")) big += std::string{'\0', c};
  Put("big.ini", big);
  const std::u16string file = MakeProgramPath(u"big.ini");
  EXPECT_EQ(IniReadInt(u"S", u"k", file, 0), 1);
  EXPECT_EQ(IniWriteKeys(file, {{u"S", u"k", u"2"}}), 1);
  // The rewrite must keep the FE FF mark and the high byte first, not fall back to the
  // little-endian form of new files.
  EXPECT_EQ(Bytes("big.ini").substr(0, 4), std::string("\xFE\xFF\0[", 4));
  EXPECT_EQ(IniReadInt(u"S", u"k", file, 0), 2);
}

}  // namespace
