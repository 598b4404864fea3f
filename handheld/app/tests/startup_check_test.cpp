// The start-up check over a program folder holding the build's user-interface data, damaged one way per case.
#include "handheld/app/startup_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handheld/app/tests/wide_text.h"
#include "handheld/frame/file_locations.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/testing/device_tree.h"
#include "handheld/toolkit/picture_problems.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/host/host.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource_bundle.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

// The lengths passed to std::string matter: the bytes contain NULs, at which a plain literal would
// end.
TEST(IniFileDamage, NulsAndOddUtf16AreDamageValuesAreNot) {
  struct Case {
    std::string bytes;
    std::u16string damage;
  };
  const std::string mark("\xFF\xFE", 2);
  // Without a byte-order mark, a single NUL byte is damage. With one, only a zero 16-bit unit
  // counts: the bytes 5B 00 00 00 5D 00 are '[', NUL, ']'. The mark plus five bytes makes seven,
  // hence the odd count, and the last case repeats the NUL check with the big-endian mark.
  const Case cases[] = {
      {"", u""},
      {"[Perix]\r\nLanguage=abc\r\nCOMPORT=-5\r\n", u""},
      {std::string("[Perix]\r\nNo\0Warning=1\r\n", 22), u"NUL bytes"},
      {mark + std::string("[\0A\0]\0", 6), u""},
      {mark + std::string("[\0A\0]", 5), u"odd byte count"},
      {mark + std::string("[\0\0\0]\0", 6), u"NUL characters"},
      // A zero high byte alone is plain text (every ASCII character has one).
      {mark + std::string("A\0B\0", 4), u""},
      {std::string("\xFE\xFF\0A\0\0", 6), u"NUL characters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Utf16ToUtf8(IniFileDamage(c.bytes)), platform::Utf16ToUtf8(c.damage))
        << testing::PrintToString(c.bytes);
  }
}

// An empty list still gives the heading. Ten problems are listed in full with no closing line,
// while twelve give the same ten followed by a count of the other two.
TEST(DamageText, TenLinesThenHowManyMore) {
  std::vector<std::u16string> problems;
  EXPECT_EQ(DamageText(problems), u"Damaged program data:");
  for (int i = 1; i <= 10; ++i) problems.push_back(u"p" + platform::Utf8ToUtf16(std::to_string(i)));
  const std::u16string ten = DamageText(problems);
  EXPECT_EQ(ten, u"Damaged program data:\np1\np2\np3\np4\np5\np6\np7\np8\np9\np10");
  problems.push_back(u"p11");
  problems.push_back(u"p12");
  EXPECT_EQ(DamageText(problems), ten + u"\nand 2 more");
}

// Binary mode keeps CR LF pairs and NULs as they are. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so a later read sees the whole file;
// truncation keeps a shorter text from leaving the old tail behind.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The screen description (UTF-16LE with its mark, ASCII content) as 8-bit text and back.
// An odd byte count ending before `section` of a UTF-16 text with its byte-order mark (the whole text without it).
size_t CutBefore(const std::string& utf16, const std::string& section) {
  // The section name is spread to two bytes per character to match the stored text, without a mark
  // because it is sought in the middle.
  std::string wide;
  for (char c : section) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  const size_t at = utf16.find(wide);
  // After the two-byte mark each character starts at an even offset, so setting the lowest bit
  // keeps half of the section's '[': a match at 100 gives 101 bytes.
  return (at == std::string::npos ? utf16.size() : at) | 1;
}

// Starts behind the mark and keeps the low byte of each pair, so only ASCII survives the way
// through here and back through Widened. An unpaired last byte is dropped.
std::string Narrowed(const std::string& utf16) {
  std::string text;
  for (size_t i = 2; i + 1 < utf16.size(); i += 2) text.push_back(utf16[i]);
  return text;
}

// Seeded noise with NULs in it, as a damaged storage card gives.
std::string Noise(size_t size, unsigned seed) {
  // A linear congruential generator in wrapping unsigned arithmetic, so a seed gives the same
  // bytes on each run. About one byte in five is forced to NUL, which is what the findings for
  // noise rely on.
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>((seed >> 16) % 5 == 0 ? 0 : seed >> 8);
  }
  return bytes;
}

// A string-table block (16 counted UTF-16 strings) with its `index`-th string emptied.
std::vector<uint8_t> WithoutString(const std::vector<uint8_t>& block, size_t index) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (size_t i = 0; i < 16 && at + 2 <= block.size(); ++i) {
    const size_t length = block[at] | block[at + 1] << 8;
    // The count is in 16-bit units, so a string of length 5 takes 2 + 10 = 12 bytes. The limit
    // keeps a count that runs past the block from reading beyond it.
    const size_t end = std::min(block.size(), at + 2 + 2 * length);
    if (i == index) {
      // A zero count stays in place of the string, because strings are found by position and
      // dropping the slot would shift the ones after it.
      out.insert(out.end(), {0, 0});
    } else {
      out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(at),
                 block.begin() + static_cast<std::ptrdiff_t>(end));
    }
    at = end;
  }
  return out;
}

// Gives each test a device tree with the build's data and three ini files in its program folder.
// Check() may be called repeatedly on whatever the folder then holds, since it first discards what
// the previous call loaded.
class StartupCheck : public ::testing::Test {
 protected:
  StartupCheck() : m_tree("startup_check") {
    platform::SetSetting("host", "headless");
    platform::StartHost();
    m_tree.Enter();
    m_program = m_tree.Host(handheld::testing::kProgramFolder);
    fs::copy(UI_DATA_DIR, m_program, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Two ini files are written as 8-bit text and one as UTF-16, so the undamaged run covers both
    // forms.
    WriteAll(m_program / "NavServer.ini", "[Properties]\r\nLanguage=1\r\n");
    WriteAll(m_program / "TX.ini", "[Perix]\r\nNoWarning=0\r\n");
    WriteAll(m_program / "SPGPS.ini", Widened("[SerialPort Detection]\r\nDefaults=4800\r\n"));
  }
  ~StartupCheck() override {
    // The bundle and caches are let go while the device tree and the host are still there.
    Reset();
    m_tree.Leave();
    platform::StopHost();
  }

  // Clears state kept outside the fixture, so that a check sees the files as they are now. The
  // instance is set to null after FreeLibrary so that a second Reset does not free the same bundle
  // again.
  void Reset() {
    if (HINSTANCE bundle = ResourceInstance()) FreeLibrary(bundle);
    SetResourceInstance(nullptr);
    ResetFileLocationsForTesting();
    frame::IniCache::Instance().ResetForTesting();
    ResetPictureProblems();
  }

  // Loads the bundle and the screen description as the program does, and checks.
  StartupFindings Check() {
    Reset();
    // The library is asked for by its .dll name, while the data lies in LangEngCE.res, the file
    // that the bundle cases replace.
    SetResourceInstance(LoadLibraryW(u"LangEngCE.dll"));
    LoadIniCache(ScreenDescriptionFile());
    return CheckProgramData();
  }

  handheld::testing::DeviceTree m_tree;
  // The folder as the host sees it; findings name the same files by device path, such as
  // \Travonix\TX.ini.
  fs::path m_program;
};

// Untouched data must pass first, or the findings of the damage cases would prove nothing. Each
// case then damages a fresh copy of the folder, runs the check and looks for its expected lines.
TEST_F(StartupCheck, ShippedDataPassesAndEachDamageIsNamed) {
  const StartupFindings clean = Check();
  EXPECT_TRUE(clean.problems.empty()) << platform::Utf16ToUtf8(DamageText(clean.problems));
  EXPECT_FALSE(clean.fatal);

  const fs::path screen = m_program / "ScreenDescEngCE.dat";
  const std::string pristine = Narrowed(ReadAll(screen));
  // Each edit starts from the undamaged text, so edits do not add up, and replaces the first match
  // only. A `from` that is not found fails the test, so a case cannot pass unnoticed on undamaged
  // data.
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string text = pristine;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    WriteAll(screen, Widened(text));
  };
  // These are read before the loop, because the cases delete and overwrite the files.
  const std::string utf16 = ReadAll(screen);
  const std::string emf = ReadAll(m_program / "Bitmaps/Version.emf");
  const std::string bundle = ReadAll(m_program / "LangEngCE.res");
  struct Case {
    const char* name;
    std::function<void()> damage;
    // True below where both screen descriptions are gone or [Screen] lacks Size or RealQuit.
    // Damage to dialogs, the logo key, pictures, the bundle or the ini files is named but not
    // fatal.
    bool fatal;
    std::vector<std::u16string> expected;  // lines the findings must hold
    bool only = false;                     // and no other line
  };
  const std::vector<Case> cases = {
      // The English one alone missing falls back to the German one; both missing leave nothing to show.
      {"screen descriptions deleted",
       [&] {
         fs::remove(screen);
         fs::remove(m_program / "ScreenDescGerCE.dat");
       },
       true, {u"\\Travonix\\ScreenDescGerCE.dat: missing or unreadable"}},
      {"screen description of random bytes", [&] { WriteAll(screen, Noise(4000, 7)); }, true,
       {u"[Screen] Size missing or zero", u"[Screen] RealQuit missing or empty",
        u"\\Travonix\\ScreenDescEngCE.dat: NUL bytes"}},
      // Cut (to an odd length) inside the dialogs: [Screen] survives, the last dialog checked does not.
      {"screen description cut short", [&] { WriteAll(screen, utf16.substr(0, CutBefore(utf16, "[NavWithoutGPSDlg]"))); },
       false,
       {u"\\Travonix\\ScreenDescEngCE.dat: odd byte count", u"[NavWithoutGPSDlg] Size missing or zero"}},
      {"a section removed", [&] { edit("[GpsDlg]", "[GpsDialog]"); }, false, {u"[GpsDlg] Size missing or zero"}},
      {"[Screen] Size 0,0", [&] { edit("Size=240,320", "Size=0,0"); }, true, {u"[Screen] Size missing or zero"}},
      {"RealQuit removed", [&] { edit("RealQuit=", "RealQuiet="); }, true, {u"[Screen] RealQuit missing or empty"}},
      {"a logo key removed", [&] { edit("RealLOGO=", "RealLogoBox="); }, false,
       {u"[Screen] RealLOGO missing or empty"}},
      {"a picture deleted", [&] { fs::remove(m_program / "Bitmaps/DlgGps.bmp"); }, false,
       {u"\\Travonix\\Bitmaps\\DlgGps.bmp"}},
      {"a picture cut to 20 bytes",
       [&] { WriteAll(m_program / "Bitmaps/Splash.bmp", ReadAll(m_program / "Bitmaps/Splash.bmp").substr(0, 20)); },
       false, {u"\\Travonix\\Bitmaps\\Splash.bmp"}},
      {"a metafile without signature",
       [&] {
         std::string bytes = emf;
         // Offset 40 is where the signature of a metafile header starts, behind the record type,
         // the record size and two rectangles (4 + 4 + 16 + 16 bytes).
         bytes[40] = 'X';
         WriteAll(m_program / "Bitmaps/Version.emf", bytes);
       },
       false, {u"\\Travonix\\Bitmaps\\Version.emf"}},
      {"a bundle lacking ids",
       [&] {
         // The new bundle holds string 1 alone, so many ids are missing and the expected lines are
         // just a sample. A failed ASSERT here leaves the lambda, not the test.
         ASSERT_TRUE(platform::WriteResourceBundle((m_program / "LangEngCE.res").string(),
                                                   platform::StringTableResources({{1, u"Travonix"}})));
       },
       false, {u"bitmap resource 585", u"bitmap resource 1184", u"string 320", u"string 1252"}},
      // The rest of the bundle still serves: only the two missing ids are named.
      {"a bundle lacking one string and one bitmap",
       [&] {
         std::string error;
         auto resources = platform::DecodeResourceBundle(reinterpret_cast<const uint8_t*>(bundle.data()),
                                                         bundle.size(), error);
         ASSERT_TRUE(resources) << error;
         std::vector<platform::BundleResource> kept;
         for (platform::BundleResource& resource : *resources) {
           if (resource.type.id == 2 && resource.name.id == 1184) continue;  // RT_BITMAP: the logo
           // String tables are stored in blocks of 16, numbered from 1: string 1185 is in block
           // 1185 / 16 + 1 = 75, at position 1185 % 16 = 1.
           if (resource.type.id == 6 && resource.name.id == 1185 / 16 + 1) {  // RT_STRING block of 1185
             resource.bytes = WithoutString(resource.bytes, 1185 % 16);
           }
           kept.push_back(std::move(resource));
         }
         ASSERT_TRUE(platform::WriteResourceBundle((m_program / "LangEngCE.res").string(), kept));
       },
       false, {u"bitmap resource 1184", u"string 1185"}, true},
      {"TX.ini random bytes", [&] { WriteAll(m_program / "TX.ini", Noise(3000, 11)); }, false,
       {u"\\Travonix\\TX.ini: NUL bytes"}},
      {"SPGPS.ini with a NUL character",
       [&] { WriteAll(m_program / "SPGPS.ini", Widened(std::string("[A]\r\nB=\0\r\n", 10))); }, false,
       {u"\\Travonix\\SPGPS.ini: NUL characters"}},
      {"NavServer.ini odd", [&] { WriteAll(m_program / "NavServer.ini", Widened("[Properties]\r\nLanguage=1") + "x"); },
       false, {u"\\Travonix\\NavServer.ini: odd byte count"}},
  };
  // Despite its name the copy holds the whole program folder, taken before the first damage.
  const std::string bitmaps_copy = m_tree.Folder() + "/pristine";
  fs::copy(m_program, bitmaps_copy, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets go of the loaded bundle and cached data before the folder they came from is removed.
    Reset();
    fs::remove_all(m_program);
    fs::copy(bitmaps_copy, m_program, fs::copy_options::recursive);
    c.damage();
    const StartupFindings findings = Check();
    const std::string text = platform::Utf16ToUtf8(DamageText(findings.problems));
    // Empties the list of picture problems that the check may have filled; otherwise the test for
    // repeated reports below would find those old entries.
    TakePictureProblems();
    EXPECT_EQ(findings.fatal, c.fatal) << text;
    if (c.only) {
      EXPECT_NE(ResourceInstance(), nullptr);
      // Equal counts, together with the search for each of the distinct expected lines, rule out
      // further findings.
      EXPECT_EQ(findings.problems.size(), c.expected.size()) << text;
    }
    // The search goes through the findings themselves, since the joined text stops after ten
    // lines.
    for (const std::u16string& line : c.expected) {
      EXPECT_NE(std::find(findings.problems.begin(), findings.problems.end(), line), findings.problems.end())
          << platform::Utf16ToUtf8(line) << " not in\n" << text;
    }
    // A picture named at start-up is not reported again by a later paint.
    for (const std::u16string& line : findings.problems) {
      // rfind with position 0 tests for a prefix, so only findings about picture files are
      // reported again.
      if (line.rfind(u"\\Travonix\\Bitmaps\\", 0) == 0) {
        ReportPictureProblem(line);
        EXPECT_TRUE(TakePictureProblems().empty()) << platform::Utf16ToUtf8(line);
      }
    }
  }
}

}  // namespace
