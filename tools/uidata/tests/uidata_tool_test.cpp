// bin/uidata and the readers of its sources: refusals with the file and line named, the program's rectangle
// rules, the same bytes from the same sources, and nothing written when a source is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "tools/uidata/ui_build.h"
#include "tools/uidata/ui_sources.h"

namespace {

namespace fs = std::filesystem;

// Table-driven: each row hands one reader a text held in memory, and `t.txt` is only the name that
// must come back in the error. A row passes when the reader returns false and the error begins
// with the expected message.
TEST(UiSources, RefusalsNameFileAndLine) {
  struct Case {
    const char* reader;
    const char* text;
    // Only the start of the error is given, so wording after it may change freely, but the file
    // name and the line number, where there is one, are fixed.
    const char* message;
  };
  const Case cases[] = {
      {"strings", "1\tTravonix\n420\tNavigation\n1\tOther\n", "t.txt:3: string 1 has a second text (line 1)"},
      {"strings", "1\tA\\tB\n", "t.txt:1: string 1: a backslash"},
      {"strings", "70000\tToo big\n", "t.txt:1: expected a string id"},
      {"strings", "5 no tab\n", "t.txt:1: expected a string id"},
      {"strings", "5\t\n", "t.txt:1: string 5 has no text"},
      {"strings", "5\t\xC3\x28\n", "t.txt: not UTF-8"},
      {"screen", "Size=1,2\n[A]\n", "t.txt:1: key before the first section"},
      {"screen", "[A]\nOK=1\n[B]\n[a]\n", "t.txt:4: section [a] given twice"},
      {"screen", "[A]\nOK=1\nok = 2\n", "t.txt:3: key ok given twice in [A]"},
      {"screen", "[A]\nNo equals sign\n", "t.txt:2: neither a section"},
      {"screen", "[A]\nMsg=K\xC3\xA4rte\n", "t.txt:2: only ASCII"},
      {"screen", "[A]\n=5\n", "t.txt:2: pair without a key"},
      {"accelerators", "225 F25 420\n", "t.txt:1: unknown key F25"},
      {"accelerators", "225 F2 420\n225 F2 430\n", "t.txt:2: key F2 given twice in table 225"},
      {"accelerators", "225 F2\n", "t.txt:1: expected a table id"},
      {"pictures", "sprite 1\n", "t.txt:1: unknown picture kind sprite"},
      {"pictures", "button 1 64\n", "t.txt:1: button takes 3 argument(s)"},
  };
  for (const Case& c : cases) {
    std::string error;
    bool read = true;
    const std::string reader = c.reader;
    if (reader == "strings") {
      std::map<WORD, std::u16string> out;
      read = uidata::ReadStrings(c.text, "t.txt", out, error);
    } else if (reader == "screen") {
      uidata::ScreenDescription out;
      read = uidata::ReadScreenDescription(c.text, "t.txt", out, error);
    } else if (reader == "accelerators") {
      std::map<WORD, std::vector<ACCEL>> out;
      read = uidata::ReadAccelerators(c.text, "t.txt", out, error);
    } else {
      // Any reader name other than the three tested above ends up here, so a new kind of row needs
      // its own branch.
      std::vector<uidata::PictureLine> out;
      read = uidata::ReadPictureList(c.text, "t.txt", out, error);
    }
    EXPECT_FALSE(read) << c.text;
    // `rfind` with position 0 can match only at the very start, which makes this a prefix test; a
    // message found later in the error does not count.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(UiSources, ReadsWhatTheProgramReads) {
  uidata::ScreenDescription screen;
  std::string error;
  // The sample mixes CRLF line ends, comment lines starting with a semicolon, and spaces around
  // the section name, key and value. These must all disappear from what is stored.
  ASSERT_TRUE(uidata::ReadScreenDescription(
      "; c\r\n[ Screen ]\r\n  RealQuit =  67,200,173,244 \r\n;x=1\r\nTab=1\t\r\n[Dlg]\r\nOK=1,2,3,4,4\r\n", "t.dat",
      screen, error))
      << error;
  // ASSERT rather than EXPECT here and on the next line, because the checks below dereference what
  // `Find` returns.
  ASSERT_EQ(screen.sections.size(), 2u);
  ASSERT_NE(screen.Find("SCREEN"), nullptr);
  EXPECT_EQ(*screen.Find("screen")->Find("realquit"), "67,200,173,244");
  EXPECT_EQ(*screen.Find("Screen")->Find("Tab"), "1\t");  // tabs are not trimmed
  EXPECT_EQ(screen.Find("Screen")->Find("x"), nullptr);

  std::map<WORD, std::u16string> strings;
  // The literal is split before `d` because a hex escape takes every hex digit that follows, and
  // `d` is one. The doubled backslashes put a backslash and an `n` into the text, which the reader
  // turns into a line break, while two backslashes become one.
  ASSERT_TRUE(uidata::ReadStrings("# c\n\n1\tTravonix\n594\tNo map\\nCopy one \\\\ now\n1213\tS\xC3\xBC" "d\n",
                                  "t.txt", strings, error))
      << error;
  EXPECT_EQ(strings.at(594), u"No map\nCopy one \\ now");
  EXPECT_EQ(strings.at(1213), u"S\u00fcd");

  std::map<WORD, std::vector<ACCEL>> tables;
  // Fields may be separated by a space or a tab. The last line reads as table 7, key 9, command 2.
  ASSERT_TRUE(uidata::ReadAccelerators("225 F10 460\n225\tCtrl+Shift+A 1\n7 9 2\n", "t.txt", tables, error)) << error;
  ASSERT_EQ(tables.at(225).size(), 2u);
  // The function key codes are consecutive, so F10 is nine after F1.
  EXPECT_EQ(tables.at(225)[0].key, VK_F1 + 9);
  EXPECT_EQ(tables.at(225)[0].cmd, 460);
  EXPECT_EQ(tables.at(225)[1].fVirt, FVIRTKEY | FCONTROL | FSHIFT);
  // A digit key is stored as its character code, not as the number 9.
  EXPECT_EQ(tables.at(7)[0].key, '9');
}

TEST(UiSources, RectanglesAndKindsFollowTheProgramsNumberRules) {
  struct Case {
    const char* value;
    int left, top, right, bottom;
    int kind;
    // Tells a missing fifth field from an empty one: both give kind 0, but only the empty one has
    // a style.
    bool has_style;
  };
  // A single style bit selects the kind: 2 gives 2, 4 gives 3. 264 is 256 + 8, so the low byte
  // leaves 8 and kind 4. Numbers are read leniently: `7x` is 7, `abc` is 0, and missing fields are
  // 0.
  const Case cases[] = {
      {"10,20,110,50", 10, 20, 110, 50, 0, false},
      {"10,20,110,50,", 10, 20, 110, 50, 0, true},  // an empty style reads as 0
      {"10,20,110,50,2", 10, 20, 110, 50, 2, true},
      {"10,20,110,50,4", 10, 20, 110, 50, 3, true},
      {"10,20,110,50,3", 10, 20, 110, 50, 0, true},  // two bits: a picture button
      {"10,20,110,50,264", 10, 20, 110, 50, 4, true},  // only the low byte counts
      {" 7x, -3 ,abc,12", 7, -3, 0, 12, 0, false},
      {"5", 5, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const uidata::ControlRect rect = uidata::ParseControlRect(c.value);
    EXPECT_EQ(rect.left, c.left) << c.value;
    EXPECT_EQ(rect.top, c.top) << c.value;
    EXPECT_EQ(rect.right, c.right) << c.value;
    EXPECT_EQ(rect.bottom, c.bottom) << c.value;
    EXPECT_EQ(rect.style.has_value(), c.has_style) << c.value;
    EXPECT_EQ(uidata::ControlKind(rect), c.kind) << c.value;
  }
}

// Runs the built program through the shell and returns what it printed, with error output merged
// in so that tests can search its messages. The shell splits `arguments`, so callers put paths in
// single quotes. `status` is left untouched if the pipe cannot be opened.
std::string RunUidata(const std::string& arguments, int& status) {
  const std::string command = std::string(UIDATA) + " " + arguments + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int raw = ::pclose(pipe);
  // `pclose` returns a wait status, not the exit code itself. A program ended by a signal has no
  // exit code and is reported as -1.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// Maps each regular file's path, relative to `folder`, to its whole content. Relative paths let
// two output folders be compared name by name; directories themselves are not recorded.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

TEST(UidataTool, SameSourcesGiveTheSameBytes) {
  platform::testing::TempFolder folder("uidata_twice");
  // With an empty path the outputs below would land directly under the root folder.
  ASSERT_FALSE(folder.Path().empty());
  int status = -1;
  for (const char* name : {"/one", "/two"}) {
    const std::string output = RunUidata("--data '" UI_DATA_SOURCE "' --out '" + folder.Path() + name + "'", status);
    ASSERT_EQ(status, 0) << output;
  }
  const std::map<std::string, std::string> one = FolderBytes(folder.Path() + "/one");
  const std::map<std::string, std::string> two = FolderBytes(folder.Path() + "/two");
  // Equal results alone would not show that the expected files were written at all, so a few are
  // looked up by name.
  for (const char* file : {"LangEngCE.res", "LangGerCE.res", "ScreenDescEngCE.dat", "ScreenDescGerCE.dat",
                           "Bitmaps/MainBack.2bp", "Bitmaps/Splash.bmp"}) {
    EXPECT_EQ(one.count(file), 1u) << file;
  }
  // Equal counts, together with every name from `one` being found in `two`, mean that both runs
  // wrote the same set of files.
  EXPECT_EQ(one.size(), two.size());
  for (const auto& [name, bytes] : one) {
    const auto other = two.find(name);
    ASSERT_NE(other, two.end()) << name;
    // Compared inside EXPECT_TRUE so that a failure prints the file name instead of the binary
    // contents.
    EXPECT_TRUE(other->second == bytes) << name << " differs between two runs";
  }
}

TEST(UidataTool, AWrongSourceNamesItsLineAndWritesNothing) {
  platform::testing::TempFolder folder("uidata_wrong");
  ASSERT_FALSE(folder.Path().empty());
  const std::string data = folder.Path() + "/data";
  // The test spoils a copy, so the real sources stay unchanged. Without options, `fs::copy` takes
  // the folder's own files but not its subfolders.
  fs::copy(UI_DATA_SOURCE, data);
  {
    // The inner block closes the stream, so the added line is on disk before the program starts.
    std::ofstream append(data + "/strings-ger.txt", std::ios::app);
    append << "420\tNoch einmal\n";
  }
  int status = -1;
  const std::string out = folder.Path() + "/out";
  std::string output = RunUidata("--data '" + data + "' --out '" + out + "'", status);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("uidata: strings-ger.txt:"), std::string::npos) << output;
  EXPECT_NE(output.find("string 420 has a second text"), std::string::npos) << output;
  // Not even the output folder may exist after a refusal.
  EXPECT_FALSE(fs::exists(out));

  // Leaving out `--out` is a usage error with exit code 2, distinct from 1 for a wrong source.
  output = RunUidata("--data '" + data + "'", status);
  EXPECT_EQ(status, 2) << output;
}

// Replaces the first occurrence of `from` in the file; the test fails when it is not there.
void Patch(const std::string& path, const std::string& from, const std::string& to) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find(from);
  // A failed ASSERT leaves only this function; the calling test carries on with the unpatched file
  // but is already marked as failed.
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  text.replace(at, from.size(), to);
  // The temporary stream closes at the end of the statement, so the new text is complete before
  // anything reads the file again.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(UidataTool, FaultsBetweenTheSourcesAreNamed) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* message;
  };
  // Each row makes one edit that sets a source at odds with another or with the drawing rules.
  // Messages such as `pictures.txt:32` depend on the present line numbers of the real source, so
  // adding lines above those entries means updating them here. In the `Continue` row the bottom
  // moves from 84 to 86 in the German file only, so the languages no longer agree.
  const Case cases[] = {
      {"ScreenDescGerCE.dat", "H-DOPVAL=", "HDOPVAL=",
       "ScreenDescGerCE.dat: no key H-DOPVAL in [GpsDlg] (ScreenDescEngCE.dat has it)"},
      {"ScreenDescEngCE.dat", "[NavWithoutGPSDlg]", "[NavWithoutGpsDialog]", "ScreenDescGerCE.dat: no section"},
      {"strings-ger.txt", "440\tOptionen", "440\tVoreinstellungen des Systems", "the label of picture 440 is"},
      {"pictures.txt", "button 1 64 24", "button 1 64 24\nbutton 1 64 24", "pictures.txt:32: picture 1 is drawn twice"},
      {"pictures.txt", "menu 420 RealNavig", "menu 420 RealNavigation", "pictures.txt:20: no key RealNavigation"},
      {"ScreenDescGerCE.dat", "Continue=10,58,210,84,2", "Continue=10,58,210,86,2",
       "[StopNavigDlg] differs between the languages"},
      // The map window's pictures: a step beyond the twelve arrows, a second face drawn over the north button's.
      {"pictures.txt", "arrow 939 11", "arrow 939 12", "arrow step 12 is not from 0 to 11"},
      {"pictures.txt", "skin 894 33 30 N", "skin 894 33 30 N\nskin 895 33 30 H", "picture 895 is drawn twice"},
      {"pictures.txt", "skin 898 33 30 +", "skin 898 33 30 WIDE", "the label of picture 898 is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh folder for each row keeps one patch from leaking into the next.
    platform::testing::TempFolder folder("uidata_fault");
    ASSERT_FALSE(folder.Path().empty());
    const std::string data = folder.Path() + "/data";
    fs::copy(UI_DATA_SOURCE, data);
    Patch(data + "/" + c.file, c.from, c.to);
    std::string error;
    // Calls the builder directly instead of starting the program, so the error arrives as a
    // string.
    EXPECT_FALSE(uidata::MakeUiData(data, folder.Path() + "/out", error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder.Path() + "/out"));
  }
}

}  // namespace
