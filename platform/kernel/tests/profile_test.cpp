// Private-profile (ini) functions: lookups and their cuts, enumeration lists, edits that keep every other line,
// encodings, atomic replacement, and the harmless empty file name.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/ini_text.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

// A double-zero-terminated list as its items.
template <typename Char>
std::vector<std::basic_string<Char>> SplitList(const Char* list) {
  // Each step skips one item and its zero: a\0bc\0\0 gives "a" and "bc". An empty item ends the
  // list, so a list that starts with zero has no items. The input must have its closing zero, or
  // the loop runs past the buffer.
  std::vector<std::basic_string<Char>> items;
  while (*list != 0) {
    items.emplace_back(list);
    list += items.back().size() + 1;
  }
  return items;
}

// Each test works in its own temporary folder. m_file names data.ini there, but SetUp does not
// create it, so a test starts from a missing file until it writes one, and it may point m_file
// elsewhere for later Get calls.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = m_temp.Path();
    ASSERT_FALSE(m_folder.empty());
    m_file = m_folder + "/data.ini";
  }
  void TearDown() override {
    // The fault outlives a test object, so it is cleared here too: a test that stops early would
    // otherwise make the writes of later tests fail.
    platform::SetReplaceFaultForTesting(std::nullopt);
  }

  std::string Get(const char* section, const char* key, const char* fallback, DWORD size = 256,
                  DWORD* returned = nullptr) {
    // Pre-filled with '#', so bytes the call failed to overwrite show up in the result and do not
    // pass for an empty value.
    std::vector<char> buffer(size + 1, '#');
    const DWORD count = GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, m_file.c_str());
    if (returned != nullptr) *returned = count;
    // Stops at the first zero, so of a name list only the first item comes back. Tests that look
    // at whole lists call the functions with a buffer of their own.
    return std::string(buffer.data());
  }

  // Counts the direct entries of the folder, which exposes a temporary file left over from a
  // rewrite.
  size_t FolderEntries() const {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()));
  }

  platform::testing::TempFolder m_temp{"profile_test"};
  std::string m_folder;
  std::string m_file;
};

// Holds the awkward cases together: a key before any header, a key given twice, the same section
// name twice in different case, quotes that match and quotes that do not, a comment, a line
// without '=', and blanks around names and values.
const char kFixture[] =
    "orphan=before any section\r\n"
    "[General]\r\n"
    "  Name  =  Value with blanks  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "; Commented=no\r\n"
    "NoEquals\r\n"
    "Empty=\r\n"
    "Long=abcdefgh\r\n"
    "Name=second of the same key\r\n"
    "[ Map 0 ]\r\n"
    "Page Size=4096\r\n"
    "[general]\r\n"
    "Name=second section of the same name\r\n"
    "[Numbers]\r\n"
    "Dec=  -42xyz\r\n"
    "Hex=0x1F\r\n"
    "Plus=+7\r\n"
    "Letters=abc\r\n"
    "Blank=\r\n";

TEST_F(Profile, StringLookups) {
  WriteFileBytes(m_file, kFixture);
  struct Case {
    const char* section;
    const char* key;
    const char* fallback;
    DWORD size;
    const char* expected;
    DWORD returned;
  };
  // The size includes the terminator, while the returned count does not: "abcdefgh" fits whole in
  // 9, becomes "abcd" with count 4 in 5, and leaves just the zero in 1. The default is treated
  // likewise: it loses its trailing blanks, and "a long default" in 7 becomes "a long". A value
  // loses its quotes only when both ends match, so "abc' keeps its mark. Of repeated keys or
  // sections the first one wins.
  const Case cases[] = {
      {"General", "Name", "d", 256, "Value with blanks", 17},
      {"GENERAL", "nAME", "d", 256, "Value with blanks", 17},
      {"general", "Quoted", "d", 256, "  spaced  ", 10},
      {"General", "Single", "d", 256, "x", 1},
      {"General", "Mismatch", "d", 256, "\"abc'", 5},
      {"General", "Empty", "d", 256, "", 0},
      {"General", "Long", "d", 5, "abcd", 4},
      {"General", "Long", "d", 1, "", 0},
      {"General", "Long", "d", 9, "abcdefgh", 8},
      {"map 0", "PAGE SIZE", "d", 256, "4096", 4},
      {"General", "Missing", "fallback  ", 256, "fallback", 8},
      {"General", "Missing", nullptr, 256, "", 0},
      {"General", "Missing", "a long default", 7, "a long", 6},
      {"General", "; Commented", "d", 256, "d", 1},
      {"General", "NoEquals", "d", 256, "d", 1},
      {"General", "orphan", "d", 256, "d", 1},
      {"Nowhere", "Name", "d", 256, "d", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    DWORD returned = 0;
    EXPECT_EQ(Get(c.section, c.key, c.fallback, c.size, &returned), c.expected);
    EXPECT_EQ(returned, c.returned);
  }
  char buffer[16];
  m_file = m_folder + "/missing.ini";
  // A missing file acts like a missing key: the default is copied without its trailing blank,
  // which leaves 4 characters.
  EXPECT_EQ(GetPrivateProfileStringA("General", "Name", "dflt ", buffer, sizeof buffer, m_file.c_str()), 4u);
  EXPECT_STREQ(buffer, "dflt");
}

TEST_F(Profile, IntegerLookups) {
  WriteFileBytes(m_file, kFixture);
  struct Case {
    const char* key;
    INT fallback;
    INT expected;
  };
  // Leading blanks and a sign are accepted, and reading stops at the first character that is no
  // digit, so -42xyz gives -42. 0x1F is read as hexadecimal, 16 + 15 = 31. A value without digits
  // counts as 0, whereas an empty value or a missing key gives the fallback.
  const Case cases[] = {
      {"Dec", 5, -42}, {"Hex", 5, 31}, {"Plus", 5, 7}, {"Letters", 5, 0}, {"Blank", 5, 5}, {"Missing", 512, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The function returns an unsigned number, so the cast is needed to see -42 again.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("numbers", c.key, c.fallback, m_file.c_str())), c.expected);
  }
  // Widens the path one byte at a time, which is correct only while it is plain ASCII.
  EXPECT_EQ(GetPrivateProfileIntW(u"NUMBERS", u"hex", 0, (std::u16string(m_file.begin(), m_file.end())).c_str()), 31u);
}

TEST_F(Profile, SectionAndKeyListsAndTheirCut) {
  WriteFileBytes(m_file, kFixture);
  char buffer[1024];
  // A null section asks for the section names, and the key is then ignored. Both spellings of the
  // repeated section are listed, since the list follows the header lines and does not merge them.
  DWORD count = GetPrivateProfileStringA(nullptr, "ignored", "d", buffer, sizeof buffer, m_file.c_str());
  EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"General", "Map 0", "general", "Numbers"}));
  EXPECT_EQ(count, 30u);  // "General\0Map 0\0general\0Numbers\0" without the list's final zero.
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof buffer, m_file.c_str()), 30u);

  // A null key lists the keys of the first matching section. Name appears twice because duplicates
  // are kept, while the comment and the line without '=' are left out.
  GetPrivateProfileStringA("general", nullptr, "d", buffer, sizeof buffer, m_file.c_str());
  EXPECT_EQ(SplitList(buffer),
            (std::vector<std::string>{"Name", "Quoted", "Single", "Mismatch", "Empty", "Long", "Name"}));

  // Cut at size-2 and still double-zero terminated: "General\0Ma\0\0".
  char small[12];
  std::fill(std::begin(small), std::end(small), '#');
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, small, sizeof small, m_file.c_str()), 10u);
  // The whole array is compared, with an explicit length because of the zeros inside. Seven
  // letters, a zero and "Ma" make the 10 characters reported, and the two closing zeros fill the
  // remaining places.
  EXPECT_EQ(std::string(small, sizeof small), std::string("General\0Ma\0\0", 12));

  // "Page Size=4096" has 14 characters, and its zero makes 15; the zero that closes the list is
  // not counted.
  EXPECT_EQ(GetPrivateProfileSectionA("MAP 0", buffer, sizeof buffer, m_file.c_str()), 15u);
  EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"Page Size=4096"}));

  m_file = m_folder + "/missing.ini";
  // Both bytes are spoilt first, to show that an empty list still gets two zeros. The default "d"
  // is not used when a list is asked for.
  buffer[0] = buffer[1] = '#';
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buffer, sizeof buffer, m_file.c_str()), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0);
}

// Edits change only the lines they concern; comments, order, spelling and line ends stay.
TEST_F(Profile, EditsKeepEveryOtherLine) {
  WriteFileBytes(m_file,
           "; settings\r\n"
           "[MapSpecific]\r\n"
           "Zoom=3\r\n"
           "; keep me\r\n"
           "Center = 7,8\r\n"
           "\r\n"
           "[DB]\r\n"
           "FileName=old.txt\r\n");
  // Section and key match without regard to case, and the file keeps its own spelling: the line
  // becomes Zoom=4, not ZOOM=4.
  EXPECT_TRUE(WritePrivateProfileStringA("mapspecific", "ZOOM", "4", m_file.c_str()));
  // A new key goes behind the last line of its section that has text, so Rotate lands after Center
  // and the blank line before [DB] stays where it was.
  EXPECT_TRUE(WritePrivateProfileStringA("MapSpecific", "Rotate", "1", m_file.c_str()));
  // A section that does not exist yet is added at the end of the file, header first.
  EXPECT_TRUE(WritePrivateProfileStringA("Sounds", "Path", "C:\\sounds", m_file.c_str()));
  // A null value deletes the key. The header stays even though the section is now empty, and
  // deleting a key that is not there, as the next call does, still succeeds.
  EXPECT_TRUE(WritePrivateProfileStringA("db", "FileName", nullptr, m_file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("db", "NotThere", nullptr, m_file.c_str()));
  const std::string kept_head =
            "; settings\r\n"
            "[MapSpecific]\r\n"
            "Zoom=4\r\n"
            "; keep me\r\n"
            "Center = 7,8\r\n"
            "Rotate=1\r\n"
            "\r\n";
  EXPECT_EQ(ReadFileBytes(m_file), kept_head +
            "[DB]\r\n"
            "[Sounds]\r\n"
            "Path=C:\\sounds\r\n");
  // A null key removes the section together with its header.
  EXPECT_TRUE(WritePrivateProfileStringA("DB", nullptr, nullptr, m_file.c_str()));
  // Replaces everything below the header, so Path is gone afterwards. The literal writes the zero
  // after B=2, and its implicit terminator closes the list.
  EXPECT_TRUE(WritePrivateProfileSectionA("Sounds", "A=1\0B=2\0", m_file.c_str()));
  EXPECT_EQ(ReadFileBytes(m_file), kept_head +
            "[Sounds]\r\n"
            "A=1\r\n"
            "B=2\r\n");
  // The blanks around '=' are still in the file, since no edit touched that line; reading trims
  // them.
  EXPECT_EQ(Get("MAPSPECIFIC", "center", "d"), "7,8");
}

TEST_F(Profile, NewFileIsCp1252WithCrLfAndLfFilesStayLf) {
  EXPECT_TRUE(WritePrivateProfileStringA("Map 0", "Page size", "4096", m_file.c_str()));
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it.
  EXPECT_TRUE(WritePrivateProfileStringA("map 0", "Name", "Stra\xDF" "e", m_file.c_str()));
  EXPECT_EQ(ReadFileBytes(m_file), "[Map 0]\r\nPage size=4096\r\nName=Stra\xDF" "e\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("MAP 0", "Page Size", 0, m_file.c_str()), 4096u);

  const std::string lf = m_folder + "/lf.ini";
  // The first line end decides the style of an added line. The old last line has no end of its own
  // and must get one first, or the result would be x=1y=2.
  WriteFileBytes(lf, "[A]\nx=1");  // No line end after the last line.
  EXPECT_TRUE(WritePrivateProfileStringA("A", "y", "2", lf.c_str()));
  EXPECT_EQ(ReadFileBytes(lf), "[A]\nx=1\ny=2\n");
}

TEST_F(Profile, WideAndEightBitFunctionsShareLatin1Text) {
  const std::u16string wide_file(m_file.begin(), m_file.end());
  EXPECT_TRUE(WritePrivateProfileStringW(u"Städte", u"Größe", u"Zürich", wide_file.c_str()));
  // The file holds one byte per letter: ä is E4, ö F6, ß DF and ü FC.
  EXPECT_EQ(ReadFileBytes(m_file), "[St\xE4" "dte]\r\nGr\xF6\xDF" "e=Z\xFC" "rich\r\n");
  // Case folding covers accented letters as well: C4 finds E4, and D6 finds F6. DF is the same
  // byte in both spellings.
  EXPECT_EQ(Get("ST\xC4" "DTE", "GR\xD6\xDF" "E", "d"), "Z\xFC" "rich");
  EXPECT_TRUE(WritePrivateProfileStringA("St\xE4" "dte", "Caf\xE9", "Cr\xE8" "me", m_file.c_str()));
  char16_t buffer[32];
  EXPECT_EQ(GetPrivateProfileStringW(u"städte", u"CAFÉ", u"", buffer, 32, wide_file.c_str()), 5u);
  EXPECT_EQ(std::u16string(buffer), u"Crème");
  // A character 1252 lacks cannot be stored in a 1252 file.
  EXPECT_TRUE(WritePrivateProfileStringW(u"Städte", u"Greek", u"Ω", wide_file.c_str()));
  // The write reports success although the letter is lost: a question mark is stored in its place.
  EXPECT_EQ(Get("St\xE4" "dte", "Greek", "d"), "?");
}

TEST_F(Profile, Utf16FilesAreReadAndStayUtf16) {
  const std::u16string text = u"[Sprache]\r\nName=Français Ω\r\n";
  // FF FE is the byte order mark of little-endian UTF-16, so the loop below appends the low byte
  // of each unit before the high one.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  WriteFileBytes(m_file, bytes);
  const std::u16string wide_file(m_file.begin(), m_file.end());
  char16_t buffer[32];
  // The count is in characters, not bytes: eight for the first word, the blank and the Greek
  // letter make 10.
  EXPECT_EQ(GetPrivateProfileStringW(u"SPRACHE", u"name", u"", buffer, 32, wide_file.c_str()), 10u);
  EXPECT_EQ(std::u16string(buffer), u"Français Ω");
  // The 8-bit function converts on reading: ç exists in 1252 as E7, while the Greek letter does
  // not and comes out as a question mark. The file itself keeps it.
  EXPECT_EQ(Get("Sprache", "Name", "d"), "Fran\xE7" "ais ?");

  EXPECT_TRUE(WritePrivateProfileStringW(u"Sprache", u"Code", u"ß", wide_file.c_str()));
  const std::string after = ReadFileBytes(m_file);
  ASSERT_GE(after.size(), 2u);
  // The old bytes, mark included, must be an unchanged prefix: the new key is appended behind
  // them. Reading it back below then shows that the added line is UTF-16 too.
  EXPECT_EQ(after.substr(0, bytes.size()), bytes);
  EXPECT_EQ(GetPrivateProfileStringW(u"Sprache", u"Code", u"", buffer, 32, wide_file.c_str()), 1u);
  EXPECT_EQ(std::u16string(buffer), u"ß");
}

TEST_F(Profile, AFailedWriteLeavesTheOldFile) {
  const std::string original = "[DB]\r\nFileName=keep.txt\r\n";
  WriteFileBytes(m_file, original);
  // The rewrite is made to fail at each of these steps in turn. Whichever step it is, the call
  // must return FALSE with an error set, and the old content must still be there.
  for (auto step : {platform::ReplaceStep::kCreate, platform::ReplaceStep::kWrite, platform::ReplaceStep::kSync,
                    platform::ReplaceStep::kRename}) {
    SCOPED_TRACE(static_cast<int>(step));
    platform::SetReplaceFaultForTesting(step);
    EXPECT_FALSE(WritePrivateProfileStringA("DB", "FileName", "lost.txt", m_file.c_str()));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    // Cleared inside the loop because the ordinary write at the end of the test has to succeed.
    platform::SetReplaceFaultForTesting(std::nullopt);
    EXPECT_EQ(ReadFileBytes(m_file), original);
    EXPECT_EQ(FolderEntries(), 1u);  // No temporary file left behind.
  }
  // A folder that cannot be written is refused by the host, not only by the seam (root writes anywhere).
  if (geteuid() != 0) {
    // Without write permission on the folder the existing file can still be read, but no new file
    // can be created beside it.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WritePrivateProfileStringA("DB", "FileName", "lost.txt", m_file.c_str()));
    // Given back before the test ends, since an entry cannot be removed from a folder without
    // write permission.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFileBytes(m_file), original);
  }
  EXPECT_TRUE(WritePrivateProfileStringA("DB", "FileName", "new.txt", m_file.c_str()));
  EXPECT_EQ(Get("DB", "FileName", "d"), "new.txt");
}

TEST_F(Profile, RewriteKeepsPermissionsLinksAndReadOnlyFiles) {
  WriteFileBytes(m_file, "[A]\r\nx=1\r\n");
  // An unusual mode, 0640, chosen because a rewrite puts a new file in place: without copying the
  // mode across, the new file would get whatever the process creates by default.
  std::filesystem::permissions(m_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  EXPECT_TRUE(WritePrivateProfileStringA("A", "x", "2", m_file.c_str()));
  EXPECT_EQ(std::filesystem::status(m_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  // A read-only file is not replaced, although its folder would allow it.
  std::filesystem::permissions(m_file, std::filesystem::perms::owner_read);
  EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "3", m_file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFileBytes(m_file), "[A]\r\nx=2\r\n");
  // A link is read through but never written through: the rewrite replaces the link by a file, and the file it
  // named stays as it was.
  const std::string link = m_folder + "/link.ini";
  // Writable again, so the refusal just tested plays no part in the write through the link.
  std::filesystem::permissions(m_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(m_file, link);
  EXPECT_TRUE(WritePrivateProfileStringA("A", "y", "4", link.c_str()));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  // The new file starts from the text the link led to, x=2, and adds y=4 to it, while the file
  // behind the link still has x=2 alone.
  EXPECT_EQ(ReadFileBytes(link), "[A]\r\nx=2\r\ny=4\r\n");
  EXPECT_EQ(ReadFileBytes(m_file), "[A]\r\nx=2\r\n");
  // The folder of the name does not exist, and a write must not create it as a side effect.
  const std::string nowhere = m_folder + "/missing/data.ini";
  EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "1", nowhere.c_str()));
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/missing"));
}

// A name that holds no readable file reads as a missing file (the caller's defaults) and is never replaced: a
// folder once made the stream reader throw out of every lookup, a FIFO would block the reader, and a huge file would
// be read whole into memory.
TEST_F(Profile, ANameWithoutAReadableFileReadsAsMissing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas below capture nothing and get the path
    // as their argument.
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a file of 17 MB",
       [](const std::string& path) {
         // Valid text comes first, and the file is then stretched to 17 MB. A reader that took it
         // in would find huge.txt, so getting the default back shows that it was refused for its
         // size.
         WriteFileBytes(path, "[DB]\r\nFileName=huge.txt\r\n");
         std::filesystem::resize_file(path, 17u * 1024 * 1024);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the previous row made, be it folder, FIFO or file, and does nothing when the
    // name does not exist.
    std::filesystem::remove_all(m_file);
    c.make(m_file);
    EXPECT_EQ(Get("DB", "FileName", "dflt"), "dflt");
    EXPECT_EQ(Get(nullptr, nullptr, ""), "");  // no sections
    EXPECT_EQ(GetPrivateProfileIntA("DB", "Size", 77, m_file.c_str()), 77u);
    EXPECT_EQ(GetPrivateProfileIntW(u"DB", u"Size", 78, std::u16string(m_file.begin(), m_file.end()).c_str()), 78u);
    EXPECT_FALSE(WritePrivateProfileStringA("DB", "FileName", "x", m_file.c_str()));
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    // After the refused write a folder must still be a folder, and the other two must not have
    // turned into one.
    EXPECT_EQ(std::filesystem::is_directory(m_file), std::string(c.what) == "a folder");
    EXPECT_EQ(FolderEntries(), 1u);
  }
}

TEST_F(Profile, EmptyFileNameTouchesNothing) {
  const std::string cwd = std::filesystem::current_path().string();
  // The working folder becomes the empty temporary one, so a file created by mistake from an empty
  // or relative name would be counted at the end.
  std::filesystem::current_path(m_folder);
  char buffer[16];
  // The cast gives both items the same type; a braced list of nullptr and a string literal has no
  // common type to deduce.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(GetPrivateProfileStringA("DB", "FileName", "dflt", buffer, sizeof buffer, name), 4u);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GetPrivateProfileIntA("DB", "Size", 77, name), 77u);
    EXPECT_FALSE(WritePrivateProfileStringA("DB", "FileName", "x", name));
    EXPECT_FALSE(WritePrivateProfileSectionA("DB", "x=1\0", name));
  }
  EXPECT_FALSE(WritePrivateProfileStringW(u"DB", u"FileName", u"x", u""));
  // Restored before the fixture removes the temporary folder, and so that later tests do not start
  // in a folder that is gone.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(FolderEntries(), 0u);
}

TEST_F(Profile, TextThatWouldNotReadBackIsRefused) {
  WriteFileBytes(m_file, "[A]\r\nx=1\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each text would be read back as something else. The first value would add a section [B] of its
  // own, the key x=y would return as key x with the value y=1, and a ']' would end the header
  // early. Line breaks in a key or a section name split the line.
  const Case cases[] = {
      {"A", "x", "1\r\n[B]\r\ny=2"}, {"A", "x\ny", "1"}, {"A", "x=y", "1"}, {"A]B", "x", "1"}, {"A\rB", "x", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, m_file.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // One comparison after all rows is enough: had a refused call changed the file, the difference
  // would still be there.
  EXPECT_EQ(ReadFileBytes(m_file), "[A]\r\nx=1\r\n");
}

// The parsed file is kept only while nothing can have changed it unseen: an edit in place of the same size right
// after a read, a write through the functions, a replacement and an edit of a file old enough to be kept are all
// read back. An old unchanged file is parsed once.
TEST_F(Profile, KeptParseNeverHidesAnEdit) {
  WriteFileBytes(m_file, "[A]\r\nk=1\r\n");
  EXPECT_EQ(Get("A", "k", ""), "1");
  WriteFileBytes(m_file, "[A]\r\nk=2\r\n");  // same size, same inode, maybe the same time stamps
  EXPECT_EQ(Get("A", "k", ""), "2");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "3", m_file.c_str()));
  EXPECT_EQ(Get("A", "k", ""), "3");

  const std::string old_file = m_folder + "/old.ini";
  WriteFileBytes(old_file, "[A]\r\nk=4\r\n");
  sleep(4);  // past the age from which a file is kept
  const std::shared_ptr<const platform::IniText> first = platform::ReadProfileFile(old_file.c_str());
  ASSERT_NE(first, nullptr);
  // Compares pointers, not content: the second call must return the very same parse. Holding the
  // first one also keeps its address in use, so a fresh parse could not get the same address by
  // chance.
  EXPECT_EQ(platform::ReadProfileFile(old_file.c_str()), first);
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, old_file.c_str()), 4u);
  // Same length and same file as before, so only its time stamps can reveal the change; the sleep
  // has moved the clock on since the first write.
  WriteFileBytes(old_file, "[A]\r\nk=5\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, old_file.c_str()), 5u);
  const std::string replacement = m_folder + "/new.ini";
  WriteFileBytes(replacement, "[A]\r\nk=6\r\n");
  // Puts a different file under the old name, again of the same length, so a matching name and
  // size must not be enough to reuse the kept parse.
  std::filesystem::rename(replacement, old_file);
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, old_file.c_str()), 6u);
}

// A section is named by a header line only (leading blanks allowed) and runs to the next header: a '[' in a
// value or a comment neither starts nor ends one.
TEST(IniTextLookup, SectionsAreFoundByTheirHeaderLinesOnly) {
  // Traced by line: x stands before any header, the indented [A] holds k=1, and the tabbed [ B ]
  // is trimmed to B and holds k=2, v and w. Neither the value [A] nor the comment ;[A] ends B, so
  // w=3 still belongs to it.
  const platform::IniText text =
      platform::IniText::Decode("x=[Not]\r\n  [A]\r\nk=1\r\n\t[ B ]\r\nk=2\r\nv=[A]\r\n;[A]\r\nw=3\r\n[C]\r\n");
  EXPECT_EQ(text.Value(u"A", u"k"), std::u16string(u"1"));
  EXPECT_EQ(text.Value(u"b", u"k"), std::u16string(u"2"));
  EXPECT_EQ(text.Value(u"B", u"v"), std::u16string(u"[A]"));
  EXPECT_EQ(text.Value(u"B", u"w"), std::u16string(u"3"));
  EXPECT_EQ(text.Value(u"Not", u"x"), std::nullopt);
  // C is the last header and has no lines, so a lookup there must not fall back to the k of an
  // earlier section.
  EXPECT_EQ(text.Value(u"C", u"k"), std::nullopt);
}

TEST(SystemProfile, ReadsLayerSettingsWithTheCallersDefault) {
  EXPECT_EQ(GetProfileIntA("Cache", "Memory manager", 512), 512u);
  // The setting's name is built from "profile", the section and the key, joined by dots and in
  // lower case; the calls below find it in either case. Before it exists, the caller's 512 comes
  // back.
  platform::ScopedSetting memory("profile.cache.memory manager", "1024");
  EXPECT_EQ(GetProfileIntA("Cache", "Memory manager", 512), 1024u);
  EXPECT_EQ(GetProfileIntA("CACHE", "MEMORY MANAGER", 512), 1024u);
  char buffer[8];
  EXPECT_EQ(GetProfileStringA("Cache", "Memory manager", "x", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "1024");
  // The trailing blanks of the default are dropped here as well, as in the functions that read a
  // named file, which leaves 4 characters.
  EXPECT_EQ(GetProfileStringA("Cache", "Other", "dflt  ", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "dflt");
}

}  // namespace
